// The whole won game on two machines: a hand flying pilot 1 on the host and
// pilot 2 on the guest, both pilots' energy topped up between frames (which
// no key can do) on both machines alike, from the first briefing to the
// final boss's fall. Both end in the same state, and the merged stream,
// replayed alone with the same top-ups, ends there too.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>

#include "frontend/briefings.hpp"
#include "game/game.hpp"
#include "game/program.hpp"
#include "host/dumps.hpp"
#include "net/enet_transport.hpp"
#include "net/handshake.hpp"
#include "net/lockstep.hpp"
#include "support/autopilot.hpp"
#include "support/scratch_drive.hpp"

namespace korvalix::testing {
namespace {

using namespace net;

// A pilot's hand: fire at every frame's poll, and between frames Esc and the
// space bar in turn for the banners and briefings, one answer in flight at a
// time (the keys arrive a few ticks after they are pressed).
class PatientHand final : public KeySource {
public:
    explicit PatientHand(const Game& game) : game_(game) {}
    void feed(Keyboard& keyboard, SyncCause cause) override {
        if (cause == SyncCause::scanOut || cause == SyncCause::timedWait) return;
        if (game_.framesBegun != lastFrame_) {
            lastFrame_ = game_.framesBegun;
            keyboard.deliver(keys::space);
            return;
        }
        const auto tick = game_.machine.clock.now() / cost::scanOut;
        if (tick < nextAnswer_) return;
        nextAnswer_ = tick + 12;
        keyboard.deliver(escNext_ ? keys::esc : keys::space);
        escNext_ = !escNext_;
    }

private:
    const Game& game_;
    long lastFrame_ = 0;
    int64_t nextAnswer_ = 0;
    bool escNext_ = false;
};

// The game as the menu leaves a two-pilot game: names typed, the
// installation folder current, the seed sown.
void setUpTwoPilots(Game& game) {
    GameState& state = game.state;
    game.files().chdir("C:\\KORVALIX");
    state.soundDisabled = 1;
    state.baseName = "korvalix";
    state.installPath = "C:\\KORVALIX";
    game.machine.rnd.randomize(1993);
    game.fixedSeed = 1993;
    game.screen().setMode(ScreenMode::graphics);
    state.playerCount = 2;
    state.pilots[0].name = "Ann";
    state.pilots[1].name = "Bob";
}

FrameObserver keepBothPilotsFlying(Game& game) {
    return [&game](FrameOutcome) {
        for (Pilot& pilot : game.state.pilots)
            if (pilot.energy < 3000) pilot.energy = 3000;
        return game.framesBegun < wonGameFrameLimit;
    };
}

struct Ending {
    FrameOutcome outcome = FrameOutcome::nextFrame;
    std::string state;
    std::vector<ScriptToken> recorded;
};

Ending fly(Game& game) {
    game.keyboard().startRecording();
    briefMission(game);
    Ending ending;
    ending.outcome = playMissions(game, keepBothPilotsFlying(game));
    ending.state = stateJson(game);
    ending.recorded = game.keyboard().recorded();
    return ending;
}

TEST(NetplayWholeGame, TwoMachinesWinTheWholeGameAlike) {
    std::string problem;
    auto hostLink = EnetTransport::listen(0, problem);
    ASSERT_TRUE(hostLink) << problem;
    const uint16_t port = hostLink->port();
    ScratchDrive hostDrive, guestDrive;
    Ending hostEnd, guestEnd;

    std::thread hosting([&] {
        Game game{hostDrive.path()};
        setUpTwoPilots(game);
        SessionPlan plan;
        plan.offer.build = "test";
        auto lockstep = std::make_unique<Lockstep>(game, *hostLink, std::move(plan),
                                                   std::make_unique<PatientHand>(game), LockstepHooks{});
        Lockstep& session = *lockstep;
        game.keyboard().useSource(std::move(lockstep));
        if (session.waitForGuest({})) hostEnd = fly(game);
    });
    auto guestLink = EnetTransport::connect("127.0.0.1", port, 10000, problem);
    ASSERT_TRUE(guestLink) << problem;
    std::optional<Joined> joined = joinSession(*guestLink, "test", false, 10000, problem);
    ASSERT_TRUE(joined) << problem;
    {
        Game game{guestDrive.path()};
        setUpTwoPilots(game);
        game.keyboard().useSource(std::make_unique<Lockstep>(game, *guestLink, std::move(joined->plan),
                                                             std::make_unique<PatientHand>(game), LockstepHooks{}));
        guestEnd = fly(game);
    }
    hosting.join();

    ASSERT_EQ(hostEnd.outcome, FrameOutcome::backToMenu);
    EXPECT_EQ(guestEnd.outcome, FrameOutcome::backToMenu);
    EXPECT_NE(hostEnd.state.find("\"waveNumber\": 30"), std::string::npos) << "the game was won";
    EXPECT_EQ(hostEnd.state, guestEnd.state);

    // Alone, the recorded stream plays the same won game.
    ScratchDrive replayDrive;
    Game replay{replayDrive.path()};
    setUpTwoPilots(replay);
    replay.keyboard().useScript(hostEnd.recorded);
    const Ending replayed = fly(replay);
    EXPECT_EQ(replayed.outcome, FrameOutcome::backToMenu);
    EXPECT_EQ(replayed.state, hostEnd.state);
}

}  // namespace
}  // namespace korvalix::testing

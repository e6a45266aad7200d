// Networked games over loopback with random keys and random faults (key
// packets lost, a line whose delay wanders so that packets overtake one
// another, a guest who leaves mid-game): the two machines never disagree,
// and where both play to the end they end alike.
//   KORVALIX_NET_SOAK_GAMES=N   games to play (1000 by default; bench/soak.sh ci plays fewer)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "frontend/briefings.hpp"
#include "game/game.hpp"
#include "game/program.hpp"
#include "host/dumps.hpp"
#include "net/enet_transport.hpp"
#include "net/handshake.hpp"
#include "net/lockstep.hpp"
#include "platform/failure.hpp"
#include "support/scratch_drive.hpp"
#include "udp_delay_line.hpp"

namespace korvalix {
namespace {

using namespace net;

// Loses some of the keys' packets, as a bad line does (the reliable
// messages are the transport's to keep).
class LossyTransport final : public Transport {
public:
    LossyTransport(Transport& inner, double loss, uint64_t seed) : inner_(inner), loss_(loss), random_(seed) {}
    void send(PeerId peer, const Bytes& bytes, bool reliable) override {
        if (!reliable && std::uniform_real_distribution<double>(0, 1)(random_) < loss_) return;
        inner_.send(peer, bytes, reliable);
    }
    std::optional<NetEvent> next(int timeoutMs) override { return inner_.next(timeoutMs); }
    void drop(PeerId peer) override { inner_.drop(peer); }
    uint64_t bytesSent() const override { return inner_.bytesSent(); }

private:
    Transport& inner_;
    double loss_;
    std::mt19937_64 random_;
};

// Random keys at every frame's poll, and Esc or space now and then for the
// screens between (one answer in flight at a time).
class RandomHand final : public KeySource {
public:
    RandomHand(const Game& game, uint64_t seed) : game_(game), random_(seed) {}
    void feed(Keyboard& keyboard, SyncCause cause) override {
        static const KeyString keys[] = {keys::left, keys::right, keys::up, keys::down, keys::space, keys::enter,
                                         keys::del, keys::insert, "a", "d", "w", "s", "q", "e", keys::tab, "+", "-"};
        if (cause == SyncCause::scanOut || cause == SyncCause::timedWait) return;
        if (game_.framesBegun != lastFrame_) {
            lastFrame_ = game_.framesBegun;
            if (random_() % 2) keyboard.deliver(keys[random_() % std::size(keys)]);
            return;
        }
        const auto tick = game_.machine.clock.now() / cost::scanOut;
        if (tick < nextAnswer_) return;
        nextAnswer_ = tick + 12;
        keyboard.deliver(random_() % 2 ? keys::esc : keys::space);
    }

private:
    const Game& game_;
    std::mt19937_64 random_;
    long lastFrame_ = 0;
    int64_t nextAnswer_ = 0;
};

void setUpTwoPilots(Game& game, double seed) {
    GameState& state = game.state;
    game.files().chdir("C:\\KORVALIX");
    state.soundDisabled = 1;
    state.baseName = "korvalix";
    state.installPath = "C:\\KORVALIX";
    game.machine.rnd.randomize(seed);
    game.fixedSeed = seed;
    game.screen().setMode(ScreenMode::graphics);
    state.playerCount = 2;
    state.pilots[0].name = "Ann";
    state.pilots[1].name = "Bob";
}

struct Side {
    std::string state;
    bool desync = false;
    bool left = false;
    bool parted = false;  // the session took the other for gone without being told
};

// What the session says of the other side: a silence it took for leaving.
LockstepHooks watching(Side& side) {
    LockstepHooks hooks;
    hooks.note = [&side](const std::string& line) {
        if (line.find("went silent") != std::string::npos) side.parted = true;
    };
    return hooks;
}

struct Leave {};

// Plays until `frames` frames (or the game's end); a guest given `leaveAt`
// walks out there.
void fly(Game& game, long frames, long leaveAt, Side& side) {
    try {
        briefMission(game);
        playMissions(game, [&](FrameOutcome) {
            for (Pilot& pilot : game.state.pilots)
                if (pilot.energy < 3000) pilot.energy = 3000;
            if (game.framesBegun == leaveAt) throw Leave{};
            return game.framesBegun < frames;
        });
    } catch (const ProgramEnd& end) {
        side.desync = end.status == 1;
    } catch (const Leave&) {
        side.left = true;
    }
    side.state = stateJson(game);
}

struct SoakFigures {
    long games = 0, desyncs = 0, differing = 0, left = 0, parted = 0, failures = 0;
    long wandering = 0, overtaken = 0;  // games on a line whose delay wanders; packets overtaken there
};

void playOne(uint64_t seed, SoakFigures& figures) {
    std::mt19937_64 random(seed);
    const double loss = std::uniform_real_distribution<double>(0, 0.2)(random);
    const long frames = 300 + long(random() % 1500);
    const long leaveAt = random() % 5 == 0 ? long(100 + random() % 200) : -1;
    // Half the games cross a line of 0.2 to 1.5 ms whose delay wanders by up
    // to as much again: every packet takes its own time, and many overtake
    // another (a machine running free sends one every few tenths of a
    // millisecond). Short delays keep a game quick: the lockstep paces both
    // machines to the line, and a soak plays many games.
    std::optional<bench::LineFaults> line;
    if (random() % 2) {
        const double delay = std::uniform_real_distribution<double>(0.2, 1.5)(random);
        line = bench::LineFaults{delay, std::uniform_real_distribution<double>(0, delay)(random)};
    }
    std::string problem;
    auto hostLink = EnetTransport::listen(0, problem);
    if (!hostLink) {
        ++figures.failures;
        return;
    }
    std::optional<bench::UdpDelayLine> badLine;
    if (line) badLine.emplace(hostLink->port(), *line, seed * 11);
    const uint16_t port = badLine ? badLine->port() : hostLink->port();
    testing::ScratchDrive hostDrive, guestDrive;
    Side host, guest;
    std::thread hosting([&] {
        LossyTransport lossy(*hostLink, loss, seed * 2 + 1);
        Game game{hostDrive.path()};
        setUpTwoPilots(game, double(seed % 100000));
        SessionPlan plan;
        plan.offer.build = "soak";
        auto lockstep = std::make_unique<Lockstep>(game, lossy, std::move(plan),
                                                   std::make_unique<RandomHand>(game, seed * 3), watching(host));
        Lockstep& session = *lockstep;
        game.keyboard().useSource(std::move(lockstep));
        if (session.waitForGuest({})) fly(game, frames, -1, host);
    });
    {
        auto guestLink = EnetTransport::connect("127.0.0.1", port, 10000, problem);
        std::optional<Joined> joined;
        if (guestLink) joined = joinSession(*guestLink, "soak", false, 10000, problem);
        if (joined) {
            LossyTransport lossy(*guestLink, loss, seed * 5 + 1);
            Game game{guestDrive.path()};
            setUpTwoPilots(game, double(seed % 100000));
            game.keyboard().useSource(std::make_unique<Lockstep>(game, lossy, std::move(joined->plan),
                                                                 std::make_unique<RandomHand>(game, seed * 7),
                                                                 watching(guest)));
            fly(game, frames, leaveAt, guest);
        } else {
            ++figures.failures;
            std::fprintf(stderr, "net soak: game %llu: %s\n", static_cast<unsigned long long>(seed), problem.c_str());
        }
    }
    hosting.join();
    ++figures.games;
    if (badLine) {
        ++figures.wandering;
        figures.overtaken += badLine->overtaken();
    }
    figures.desyncs += host.desync + guest.desync;
    figures.left += guest.left;
    const bool parted = host.parted || guest.parted;
    figures.parted += parted;
    if (!guest.left && !parted && !guest.state.empty() && host.state != guest.state) {
        ++figures.differing;
        std::fprintf(stderr, "net soak: game %llu (loss %.2f, line %.1f +- %.1f ms, %ld frames) ended apart\n",
                     static_cast<unsigned long long>(seed), loss, line ? line->delayMs : 0.0,
                     line ? line->jitterMs : 0.0, frames);
    }
}

void BM_Soak_Net(benchmark::State& bench) {
    long games = 1000;
    if (const char* text = std::getenv("KORVALIX_NET_SOAK_GAMES")) games = std::atol(text);
    SoakFigures figures;
    for (auto _ : bench)
        for (long i = 0; i < games; ++i) playOne(uint64_t(i + 1), figures);
    bench.counters["games"] = double(figures.games);
    bench.counters["desyncs"] = double(figures.desyncs);
    const bool good = figures.desyncs == 0 && figures.differing == 0 && figures.failures == 0;
    std::printf("soak: %ld networked games (%ld with a guest who left, %ld on a wandering line where %ld packets "
                "overtook another, %ld where a machine went silent so long that the other played on alone), %ld "
                "desyncs, %ld ending apart, %ld that could not start: %s\n",
                figures.games, figures.left, figures.wandering, figures.overtaken, figures.parted, figures.desyncs,
                figures.differing, figures.failures, good ? "no failure" : "FAILED");
}
BENCHMARK(BM_Soak_Net)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace korvalix

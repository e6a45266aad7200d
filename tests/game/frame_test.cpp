// The frame's order: what one step changes, the later steps of the same frame see.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/frame.hpp"
#include "game/game_fixture.hpp"
#include "game/scenery.hpp"
#include "support/scratch_drive.hpp"

namespace korvalix {
namespace {

// A test game in mid-mission: the scenery at its start places.
struct PlayingGame : testing::TestGame {
    using TestGame::TestGame;
    // Runs only for a game made without arguments. One built through the inherited constructor
    // with a player count would not get its scenery placed.
    PlayingGame() { resetScenery(game); }
};
using TestGame = PlayingGame;

void feed(Game& game, std::initializer_list<KeyString> keys) {
    std::vector<ScriptToken> tokens;
    // One token per key, even for a two-byte key such as Down, so its bytes arrive together.
    for (const KeyString& key : keys) tokens.push_back({key});
    game.keyboard().useScript(std::move(tokens));
}

TEST(Frame, AKeyPolledInStepSevenActsInTheSameFrame) {
    TestGame t;
    feed(t.game, {keys::left});
    EXPECT_EQ(runFrame(t.game), FrameOutcome::nextFrame);
    EXPECT_EQ(t.pilot(1).steering, 1);
    EXPECT_EQ(t.pilot(1).x, 99);  // read in step 8, moved in step 14
    EXPECT_EQ(t.state().frameKey, keys::left);
}

TEST(Frame, FireReadThisFrameLaunchesThisFrame) {
    TestGame t;
    feed(t.game, {keys::space});
    runFrame(t.game);
    EXPECT_EQ(t.pilot(1).missiles[0].state, 2);
    // The request is raised and used up within the one frame, so it cannot launch a second missile
    // in the next.
    EXPECT_EQ(t.pilot(1).fireRequest, 0);
}

TEST(Frame, ArrowKeysNeverMatchTheLetterKeys) {
    TestGame t;
    // Down is a zero byte and "P": it steers and does not pause.
    feed(t.game, {keys::down, "x"});
    runFrame(t.game);
    EXPECT_EQ(t.pilot(1).steering, 4);
    // No byte may stay behind, or a later poll could take the P of Down for a letter key.
    EXPECT_EQ(t.game.machine.keyboard.waiting(), 0u);
}

TEST(Frame, TheKeyThatEndsAPauseIsTheNextFramesKey) {
    TestGame t;
    feed(t.game, {"p", keys::none, keys::none, keys::right});
    runFrame(t.game);
    EXPECT_EQ(t.pilot(1).steering, 0);  // paused until Right arrived, which stays queued
    // The second frame polls the Right that ended the pause and steers with it.
    runFrame(t.game);
    EXPECT_EQ(t.state().frameKey, keys::right);
    EXPECT_EQ(t.pilot(1).steering, 2);
}

TEST(Frame, SpeedKeysClampInTheSameFrame) {
    struct Case {
        int16_t speed;
        KeyString key;
        int16_t after;
    } cases[] = {{0, "+", 0}, {5000, "+", 4500}, {5000, "-", 5500}, {32000, "-", 32000}, {40, "+", 0}};
    // The value is a delay, so plus takes 500 off and minus adds 500. 40 - 500 would be negative
    // and stops at 0; 32000 is the upper stop, which keeps the sum within int16_t.
    for (const Case& c : cases) {
        TestGame t;
        t.state().gameSpeed = c.speed;
        feed(t.game, {c.key});
        runFrame(t.game);
        EXPECT_EQ(t.state().gameSpeed, c.after) << c.speed << " " << c.key;
    }
}

TEST(Frame, TheDelayIsFiftyPassesOfGameSpeed) {
    auto frameTime = [](int16_t speed) {
        TestGame t;
        t.state().gameSpeed = speed;
        feed(t.game, {keys::none});
        cost::Picos before = t.game.machine.clock.now();
        runFrame(t.game);
        return t.game.machine.clock.now() - before;
    };
    // Subtracting a frame at speed 0 cancels everything but the delay loop. The clock counts
    // modelled costs, so the difference can be compared exactly.
    EXPECT_EQ(frameTime(1000) - frameTime(0), 50 * 1000 * cost::emptyLoopIteration);
}

TEST(Frame, EscSavesTheSpeedAndSkipsTheRestOfTheFrame) {
    testing::ScratchDrive drive(testing::ScratchDrive::Start::empty);
    drive.put("KORVALIX/speed.cfg", " 5000 \r\n");
    TestGame t;
    // Esc writes the speed file, so this game runs on the scratch drive and borrows only its state
    // and sprites from t.
    Game game(drive.path());
    resetScenery(game);
    game.state = t.state();
    game.sprites = t.game.sprites;
    game.screen().setMode(ScreenMode::graphics);
    game.files().chdir("C:\\KORVALIX");
    game.state.gameSpeed = 4500;
    // A missile in flight and a steering pilot would both move if any later step of the frame ran.
    game.state.pilots[0].missiles[0] = {2, 120, 90};
    game.state.pilots[0].steering = 1;
    feed(game, {keys::esc});
    EXPECT_EQ(runFrame(game), FrameOutcome::backToMenu);
    EXPECT_EQ(game.state.pilots[0].missiles[0].x, 120);  // no missile flew
    EXPECT_EQ(game.state.pilots[0].x, 100);              // nobody moved
    EXPECT_EQ(drive.get("KORVALIX/speed.cfg"), " 4500 \r\n");
}

}  // namespace
}  // namespace korvalix

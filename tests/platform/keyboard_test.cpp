#include <gtest/gtest.h>

#include <memory>

#include "platform/clock.hpp"
#include "platform/failure.hpp"
#include "platform/keyboard.hpp"

namespace korvalix {
namespace {

std::vector<ScriptToken> script(std::initializer_list<KeyString> keys) {
    std::vector<ScriptToken> tokens;
    for (const KeyString& key : keys) tokens.push_back({key});
    return tokens;
}

TEST(Keyboard, AFullQueueDropsTheKeyThatArrives) {
    Clock clock;
    Keyboard keyboard(clock);
    for (int i = 0; i < 20; ++i) keyboard.push(KeyString(1, char('a' + i)));
    EXPECT_EQ(keyboard.waiting(), 16u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(keyboard.pollKey(), KeyString(1, char('a' + i)));
    EXPECT_EQ(keyboard.pollKey(), keys::none);
}

TEST(Keyboard, ScriptGivesOneTokenPerPollAndEndsTheProgram) {
    Clock clock;
    Keyboard keyboard(clock);
    keyboard.useScript(script({"a", keys::none, keys::left}));
    EXPECT_EQ(keyboard.pollKey(), "a");
    EXPECT_EQ(keyboard.pollKey(), keys::none);
    EXPECT_EQ(keyboard.pollKey(), keys::left);
    EXPECT_THROW(keyboard.pollKey(), ProgramEnd);
}

TEST(Keyboard, AWaitTakesIdlesUntilAKeyWhichStaysQueued) {
    Clock clock;
    Keyboard keyboard(clock);
    keyboard.useScript(script({keys::none, keys::none, "p", "q"}));
    keyboard.sleep();
    EXPECT_EQ(clock.now(), 2 * cost::waitPollInterval);  // each idle stands for 1/70 s
    EXPECT_EQ(keyboard.pollKey(), "p");
    EXPECT_EQ(keyboard.pollKey(), "q");
}

TEST(Keyboard, ATimedWaitTakesNoTokenAndLastsItsTime) {
    Clock clock;
    Keyboard keyboard(clock);
    keyboard.useScript(script({"x"}));
    keyboard.sleep(2);
    EXPECT_EQ(clock.now(), 2 * cost::second);
    EXPECT_EQ(keyboard.pollKey(), "x");
    EXPECT_THROW(keyboard.sleep(1), ProgramEnd);  // the script is used up
}

TEST(Keyboard, ATimedWaitEndsAtOnceWhenAKeyIsQueued) {
    Clock clock;
    Keyboard keyboard(clock);
    keyboard.push("k");
    keyboard.sleep(1);
    EXPECT_EQ(clock.now(), 0);
}

// A live game, keys arriving at chosen polls and waits, recorded; the
// recording replayed gives the same keys at the same polls.
TEST(Keyboard, RecordingReplaysWhatWasPolled) {
    auto play = [](Keyboard& keyboard, const std::function<void(int)>& arrive) {
        std::vector<KeyString> seen;
        for (int step = 0; step < 12; ++step) {
            arrive(step);
            if (step == 5) {
                keyboard.sleep();  // a pause: ended by the key of step 5..
                seen.push_back("<wait>");
            }
            seen.push_back(keyboard.pollKey());
        }
        return seen;
    };
    // The host delivers the key of step 5 only after three steps of the wait.
    struct LateHost final : LiveKeys {
        void feed(Keyboard& keyboard, SyncCause) override {
            if (pending && ++syncsSincePending == 3) {
                keyboard.push(keys::space);
                pending = false;
            }
        }
        bool pending = false;
        int syncsSincePending = 0;
    };
    Clock liveClock;
    Keyboard live(liveClock);
    auto late = std::make_unique<LateHost>();
    LateHost& host = *late;
    live.useSource(std::move(late));
    live.startRecording();
    auto liveSeen = play(live, [&](int step) {
        if (step == 1) live.push(keys::left);
        if (step == 3) {
            live.push("a");
            live.push("b");
        }
        if (step == 5) host.pending = true;
    });

    Clock replayClock;
    Keyboard replay(replayClock);
    replay.useScript(live.recorded());
    auto replaySeen = play(replay, [](int) {});
    EXPECT_EQ(replaySeen, liveSeen);
    EXPECT_EQ(replayClock.now(), liveClock.now());
}

}  // namespace
}  // namespace korvalix

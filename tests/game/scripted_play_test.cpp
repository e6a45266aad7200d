// The play as the program runs it: a headless game starts a mission, the
// pilot fires two volleys, and the state dumped after every number of frames
// shows the missiles, the score and the scenery where the rules put them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/program_run.hpp"
#include "support/scratch_drive.hpp"
#include "support/state_json.hpp"

namespace {

using korvalix::Options;
using korvalix::testing::Json;
using korvalix::testing::parseJson;
using korvalix::testing::ProgramRun;
using korvalix::testing::runHeadless;
using korvalix::testing::ScratchDrive;

// Through the menu to the first mission: one player named "Ace", then the
// briefing; every token after that is the key of one frame.
const std::string toTheFirstMission = "left*3 enter space \"Ace\" enter space\n";

class ScriptedPlay : public ::testing::Test {
protected:
    static void SetUpTestSuite() { drive = std::make_unique<ScratchDrive>(); }
    static void TearDownTestSuite() { drive.reset(); }

    // The state after `frames` whole frames of these keys: the program ends
    // at the next frame's poll, so that frame's drawing steps have run too.
    static Json stateAfter(const std::vector<std::string>& frameKeys, int frames) {
        std::string script = toTheFirstMission;
        for (int frame = 0; frame < frames; ++frame) script += frameKeys.at(frame) + " ";
        Options options;
        options.seed = 1;
        const ProgramRun run = runHeadless(*drive, script, options);
        EXPECT_EQ(run.status, 0) << run.errors;
        Json dump = parseJson(run.state);
        EXPECT_EQ(dump["frames"].integer(), frames + 1);
        return dump;
    }

    static inline std::unique_ptr<ScratchDrive> drive;
};

struct Missile {
    int state, x, y;
};

Missile missileOf(const Json& state, int number) {
    const Json& m = state["pilots"][static_cast<std::size_t>((number - 1) / 3)]["missiles"][(number - 1) % 3];
    return {m["state"].integer(), m["x"].integer(), m["y"].integer()};
}

// The enemies' hit boxes reach 25, 50 or 80 below their corner by group.
bool insideAGroup(const Json& state, int x, int y) {
    for (int group = 1; group <= 20; ++group) {
        const Json& g = state["enemyGroups"][static_cast<std::size_t>(group - 1)];
        const int depth = group <= 8 ? 25 : group <= 19 ? 50 : 80;
        const int gx = g["x"].integer(), gy = g["y"].integer();
        if (g["enabled"].integer() == 1 && gx < x && x < gx + 50 && gy - 5 < y && y < gy + depth) return true;
    }
    return false;
}

TEST_F(ScriptedPlay, MissilesScoreAndSceneryFrameForFrame) {
    // Space in frames 1 to 3 launches a volley; one more request in frame 4
    // finds all three flying and is lost. Then the helicopter climbs to the
    // top row, and a second volley starts from there in frame 90.
    std::vector<std::string> keys = {"space", "space", "space", "space", "up"};
    while (keys.size() < 89) keys.push_back("idle");
    keys.push_back("space");
    keys.push_back("space");
    keys.push_back("space");
    while (keys.size() < 150) keys.push_back("idle");
    const int lastFrame = static_cast<int>(keys.size());

    struct SceneryStart {
        float x, y, step;
    };
    const SceneryStart scenery[5] = {{200, 120, -2}, {250, 30, -2}, {100, 140, -4}, {50, 90, -2}, {80, 80, -3}};

    Json before = stateAfter(keys, 0)["state"];
    EXPECT_EQ(before["score"].integer(), 0);
    int launched = 0, hits = 0, leftTheScreen = 0;
    for (int frames = 1; frames <= lastFrame; ++frames) {
        const Json after = stateAfter(keys, frames)["state"];
        const std::string when = "after " + std::to_string(frames) + " frames";

        // The scenery has scrolled once more than the frames played; the
        // wrap happens in the frame an object passes below column 4.
        for (int i = 0; i < 5; ++i) {
            float x = scenery[i].x;
            bool wrapped = false;
            for (int step = 0; step <= frames; ++step) {
                x += scenery[i].step;
                if (x < 4) x = 270, wrapped = true;
            }
            const Json& object = after["scenery"][static_cast<std::size_t>(i)];
            EXPECT_EQ(object["x"].number, x) << "object " << i + 1 << " " << when;
            if (!wrapped) { EXPECT_EQ(object["y"].number, scenery[i].y) << "object " << i + 1 << " " << when; }
        }

        int scored = 0;
        for (int m = 1; m <= 3; ++m) {
            const Missile was = missileOf(before, m), is = missileOf(after, m);
            if (was.state == 0 && is.state == 2) {
                // Launched at the helicopter's nose before it moved, and flown once.
                ++launched;
                const Json& pilot = before["pilots"][0];
                EXPECT_EQ(is.x, pilot["x"].integer() + 15 + 4) << "missile " << m << " " << when;
                EXPECT_EQ(is.y, pilot["y"].integer() + 16) << "missile " << m << " " << when;
            } else if (was.state == 2) {
                EXPECT_EQ(is.x, was.x + 4) << "missile " << m << " " << when;
                EXPECT_EQ(is.y, was.y);
                // Tested against the groups where they stood when the missiles flew.
                const bool hit = insideAGroup(before, is.x, is.y);
                if (hit) ++scored, ++hits;
                if (!hit && is.x > 295) ++leftTheScreen;
                EXPECT_EQ(is.state, hit || is.x > 295 ? 0 : 2) << "missile " << m << " at " << is.x << " " << when;
            } else {
                EXPECT_EQ(is.state, 0) << "missile " << m << " " << when;
            }
        }
        EXPECT_EQ(after["score"].integer(), before["score"].integer() + scored) << when;
        if (frames <= 4) { EXPECT_EQ(launched, frames < 4 ? frames : 3) << "the fourth request is lost"; }
        before = after;
    }
    EXPECT_EQ(launched, 6);
    EXPECT_GT(hits, 0);
    EXPECT_GT(leftTheScreen, 0);
    EXPECT_EQ(hits + leftTheScreen, 6) << "every missile ended by a hit or at the right edge";
    EXPECT_EQ(before["score"].integer(), hits);
}

}  // namespace

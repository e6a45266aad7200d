/*
 * Checks a helicopter's frame step by step: its pilot's key, the move, the clamp, the picture with
 * its rotor, the shield ring, the explosion and the parachute. A test builds a TestGame, sets
 * fields of a pilot or of the shared state, calls the step under test and reads back fields,
 * pixels or the port log. The steps hand values on through the game state: readPilotKeys leaves
 * the steering that moveHelicopter uses, and both helicopters advance one rotorPhase. Pixel checks
 * rely on colour 3 where nothing is drawn, and on starting corners of (100, 80) for pilot 1 and
 * (100, 120) for pilot 2.
 */
#include "game/helicopters.hpp"

#include <gtest/gtest.h>

#include "game/game_fixture.hpp"

namespace korvalix {
namespace {

using testing::TestGame;

TEST(Helicopters, RotorTurnsOncePerHelicopterDrawn) {
    // Pilot 1 alone sees 1, 2, 0, ...; with two helicopters the shared counter
    // moves twice a frame, so each goes backwards and pilot 2 is one ahead.
    struct Case {
        int players;
        // Phase expected right after each pilot's update, one entry per frame. With one player the
        // two lists are equal, because the update for pilot 2 must leave the counter alone.
        std::vector<int> pilot1, pilot2;
    };
    const Case cases[] = {
        {1, {1, 2, 0, 1, 2, 0}, {1, 2, 0, 1, 2, 0}},
        {2, {1, 0, 2, 1, 0, 2}, {2, 1, 0, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        // A new game per case puts the phase back to 0. With two players the calls then give 1, 2,
        // 0, 1, 2, 0, which pilot 1 sees as 1, 0, 2 and pilot 2 as 2, 1, 0.
        TestGame t(c.players);
        for (std::size_t frame = 0; frame < c.pilot1.size(); ++frame) {
            updateHelicopter(t.game, 1);
            EXPECT_EQ(t.state().rotorPhase, c.pilot1[frame]) << c.players << " players, frame " << frame;
            updateHelicopter(t.game, 2);
            EXPECT_EQ(t.state().rotorPhase, c.pilot2[frame]) << c.players << " players, frame " << frame;
        }
    }
}

TEST(Helicopters, NoEnergyNoRotor) {
    TestGame t(2);
    t.pilot(1).energy = 0;
    // Marked as a wreck beforehand, so that the update does not go through the explosion, which is
    // tested separately below.
    t.pilot(1).destroyed = 1;
    updateHelicopter(t.game, 1);
    EXPECT_EQ(t.state().rotorPhase, 0);
}

TEST(Helicopters, ExplodesOnceTheFrameAfterEnergyRunsOut) {
    TestGame t(1);
    t.pilot(1).x = 120;
    t.pilot(1).y = 40;
    t.pilot(1).energy = -5;
    updateHelicopter(t.game, 1);
    EXPECT_EQ(t.pilot(1).destroyed, 1);
    // The blast is reported through the shared probe, at 20 columns and 10 rows from the
    // helicopter's corner: 120 + 20 and 40 + 10.
    EXPECT_EQ(t.state().probe.x, 140);
    EXPECT_EQ(t.state().probe.y, 50);
    EXPECT_EQ(t.state().probe.damage, 4);
    EXPECT_EQ(t.portLog, testing::effectPorts({4}));

    t.portLog.clear();
    // Emptied so that a damage of 4 left by the first update cannot pass for a second explosion.
    // Energy stays at -5, so only the destroyed flag can hold the second one back.
    t.state().probe = {};
    updateHelicopter(t.game, 1);
    EXPECT_EQ(t.state().probe.damage, 0) << "a wreck explodes only once";
    EXPECT_TRUE(t.portLog.empty());
}

TEST(Helicopters, ParachuteFallsToRow160) {
    // The parachute is put once per frame from the ejection row down to 159.
    struct Case {
        int16_t y;
        // Updates in which the parachute's row changes: 160 minus the ejection row, so 158 from
        // row 2 and none from row 160.
        int frames;
    };
    for (const Case c : {Case{160, 0}, Case{2, 158}, Case{159, 1}}) {
        TestGame t(1);
        t.pilot(1).x = 60;
        t.pilot(1).y = c.y;
        t.pilot(1).steering = 2;
        t.pilot(1).ejectState = 1;
        int frames = 0;
        // More updates than the longest fall of 158 needs, so the checks after the loop also prove
        // that a landed parachute stays at row 160.
        for (int i = 0; i < 300; ++i) {
            // Before the first update parachuteY does not yet hold the ejection row, so the
            // helicopter's own row is the starting value. Otherwise taking over the position would
            // count as a frame of falling, and the case of row 160 would give 1 instead of 0.
            const int16_t before = i == 0 ? c.y : t.pilot(1).parachuteY;
            updateHelicopter(t.game, 1);
            if (t.pilot(1).parachuteY != before) ++frames;
        }
        EXPECT_EQ(t.pilot(1).ejectState, 2);
        EXPECT_EQ(t.pilot(1).steering, 0) << "the abandoned helicopter hovers";
        EXPECT_EQ(t.pilot(1).parachuteX, 60);
        EXPECT_EQ(frames, c.frames) << "ejected at y " << c.y;
        EXPECT_EQ(t.pilot(1).parachuteY, 160);
    }
}

TEST(Helicopters, PilotKeys) {
    // Every comparison is against the whole key string: an arrow is never a letter.
    struct Case {
        int pilot;
        KeyString key;
        // Expected values after the call. A steering of 9 means the key did not touch it, while 0
        // is a real order to hover.
        int16_t steering, ejectState, fireRequest;
    };
    const Case cases[] = {
        {1, keys::left, 1, 0, 0},   {1, keys::right, 2, 0, 0},  {1, keys::up, 3, 0, 0},
        {1, keys::down, 4, 0, 0},   {1, keys::del, 0, 0, 0},    {1, keys::insert, 9, 1, 0},
        {1, keys::space, 9, 0, 1},  {1, keys::enter, 9, 0, 1},  {1, "K", 9, 0, 0},
        {1, "a", 9, 0, 0},          {1, keys::tab, 9, 0, 0},
        {2, "a", 1, 0, 0},          {2, "A", 1, 0, 0},          {2, "d", 2, 0, 0},
        {2, "D", 2, 0, 0},          {2, "w", 3, 0, 0},          {2, "W", 3, 0, 0},
        {2, "s", 4, 0, 0},          {2, "S", 4, 0, 0},          {2, "q", 0, 0, 0},
        {2, "Q", 0, 0, 0},          {2, "e", 9, 1, 0},          {2, "E", 9, 1, 0},
        {2, keys::tab, 9, 0, 1},    {2, keys::left, 9, 0, 0},   {2, keys::space, 9, 0, 0},
        {2, {'\0', 'D'}, 9, 0, 0},
    };
    for (const Case& c : cases) {
        TestGame t(2);
        // No key sets 9, so it tells "not written" from the 0 that the Delete and Q keys write.
        for (int p = 1; p <= 2; ++p) t.pilot(p).steering = 9;  // marks "left alone"
        t.state().frameKey = c.key;
        readPilotKeys(t.game, c.pilot);
        const Pilot& p = t.pilot(c.pilot);
        // Size and last character code identify the key in a failure message, since a key may hold
        // characters that do not print. The last case is one: two characters ending in D, which
        // must not steer pilot 2 as a plain D does.
        const std::string what = "pilot " + std::to_string(c.pilot) + " key of " + std::to_string(c.key.size()) +
                                 " chars ending " + std::to_string(static_cast<int>(c.key.back()));
        EXPECT_EQ(p.steering, c.steering) << what;
        EXPECT_EQ(p.ejectState, c.ejectState) << what;
        EXPECT_EQ(p.fireRequest, c.fireRequest) << what;
        // 3 minus the pilot's number gives the other pilot, 2 for 1 and 1 for 2. Only the named
        // pilot may react to a call, even though frameKey is shared by both.
        const Pilot& other = t.pilot(3 - c.pilot);
        EXPECT_EQ(other.steering, 9) << what;
        EXPECT_EQ(other.ejectState + other.fireRequest, 0) << what;
    }
}

TEST(Helicopters, SteeringLastsAndTheClampsHold) {
    // Steered left once, the helicopter runs to x 2 and stays pressed there.
    TestGame t(1);
    t.state().frameKey = keys::left;
    readPilotKeys(t.game, 1);
    // From here on no key is down, so any further movement comes from the steering kept in the
    // pilot.
    t.state().frameKey = keys::none;
    // The way from x 100 to x 2 takes 98 frames at one column each. The other 52 press against the
    // limit and would show a helicopter slipping past it.
    for (int frame = 0; frame < 150; ++frame) {
        readPilotKeys(t.game, 1);
        moveHelicopter(t.game, 1);
        clampHelicopter(t.game, 1);
    }
    EXPECT_EQ(t.pilot(1).x, 2);
    EXPECT_EQ(t.pilot(1).y, 80);
    // The clamp corrects the position only. The order to go left stays in force until another key
    // replaces it.
    EXPECT_EQ(t.pilot(1).steering, 1);

    struct Case {
        int16_t steering, x, y, movedX, movedY;
    };
    // Steering 0 hovers and 1 to 4 go left, right, up and down by one pixel. The later rows start
    // on a limit, x 2 or 250 and y 2 or 160, and must end where they began.
    const Case moves[] = {
        {0, 100, 80, 100, 80}, {1, 100, 80, 99, 80},  {2, 100, 80, 101, 80}, {3, 100, 80, 100, 79},
        {4, 100, 80, 100, 81}, {2, 250, 80, 250, 80}, {4, 100, 160, 100, 160}, {3, 100, 2, 100, 2},
        {1, 2, 2, 2, 2},
    };
    // One game serves all rows, as each sets steering and position afresh. Pilot 2 is used
    // although the game has one player, so these two steps must not depend on the number of
    // players.
    for (const Case& c : moves) {
        Pilot& p = t.pilot(2);
        p.steering = c.steering;
        p.x = c.x;
        p.y = c.y;
        moveHelicopter(t.game, 2);
        // Checked only together with the move: a step right from 250 has to be back at 250 once
        // both calls are done.
        clampHelicopter(t.game, 2);
        EXPECT_EQ(p.x, c.movedX) << "steering " << c.steering << " from " << c.x << "," << c.y;
        EXPECT_EQ(p.y, c.movedY) << "steering " << c.steering << " from " << c.x << "," << c.y;
    }
}

TEST(Helicopters, ShieldTimerCountsDownWithTheRing) {
    struct Case {
        int16_t before, after;
    };
    // Drawing also does the counting, so a frame without the call would not shorten the shield.
    // The count stops at 0, and a negative timer is brought up to 0 instead of running further
    // down.
    for (const Case c : {Case{2111, 2110}, Case{1, 0}, Case{0, 0}, Case{-7, 0}}) {
        TestGame t(1);
        t.pilot(1).shieldTimer = c.before;
        drawShieldRing(t.game, 1);
        EXPECT_EQ(t.pilot(1).shieldTimer, c.after) << "from " << c.before;
    }
}

TEST(Helicopters, PictureByEnergy) {
    struct Case {
        int16_t energy;
        // Member pointer into the sprite catalogue, so a row can name a picture before any game
        // and its sprites exist.
        SpriteBlock SpriteCatalogue::*picture;  // null: nothing drawn
    };
    // Rows sit on both sides of each threshold: intact from 1000, damaged from 500, critical from
    // 1, nothing below that.
    const Case cases[] = {
        {3000, &SpriteCatalogue::heliIntact},   {1000, &SpriteCatalogue::heliIntact},
        {999, &SpriteCatalogue::heliDamaged},   {500, &SpriteCatalogue::heliDamaged},
        {499, &SpriteCatalogue::heliCritical},  {1, &SpriteCatalogue::heliCritical},
        {0, nullptr},
    };
    for (const Case& c : cases) {
        TestGame t(1);
        t.pilot(1).energy = c.energy;
        // With no energy left the helicopter has to be a wreck already, or the update could turn
        // to the explosion instead of simply drawing nothing.
        t.pilot(1).destroyed = c.energy < 1;
        updateHelicopter(t.game, 1);
        if (c.picture)
            EXPECT_TRUE(testing::shownAt(t.screen(), t.sprites().*c.picture, 100, 80)) << "energy " << c.energy;
        else
            EXPECT_EQ(testing::countColour(t.screen(), 0, 0, 319, 199, 3), 320 * 200) << "energy " << c.energy;
    }
}

TEST(Helicopters, RotorLineByPhase) {
    // The rotor is a line in colour 0 across the left or the right half, or none.
    struct Case {
        int16_t phaseBefore;
        int from, to;  // columns relative to the helicopter; from > to: no line
    };
    // Phase 0 draws columns 9 to 28, which are 109 to 128 on the screen, and phase 1 draws 128 to
    // 147. Both are 20 pixels long and share the middle column. Phase 2 shows no line, and its
    // bounds 1 and 0 are only the mark for that.
    for (const Case c : {Case{0, 9, 28}, Case{1, 28, 47}, Case{2, 1, 0}}) {
        TestGame t(1);
        t.state().rotorPhase = c.phaseBefore;
        updateHelicopter(t.game, 1);
        // Row 86 is the rotor's, 6 below the helicopter's top at 80. The count spans the picture's
        // full width, so a line that is too long fails as well as one that is missing.
        const int drawn = testing::countColour(t.screen(), 100, 86, 148, 86, 0);
        EXPECT_EQ(drawn, c.from > c.to ? 0 : c.to - c.from + 1) << "phase before " << c.phaseBefore;
        if (c.from <= c.to) {
            EXPECT_EQ(t.screen().pixel(100 + c.from, 86), 0);
            EXPECT_EQ(t.screen().pixel(100 + c.to, 86), 0);
        }
    }
}

TEST(Helicopters, PilotTwoUnseenInAOnePlayerGame) {
    TestGame t(1);
    updateHelicopter(t.game, 2);
    EXPECT_EQ(t.screen().pixel(100, 120), 3);
    EXPECT_EQ(t.state().rotorPhase, 0);
    TestGame two(2);
    updateHelicopter(two.game, 2);
    EXPECT_TRUE(testing::shownAt(two.screen(), two.sprites().heliIntact, 100, 120));
}

TEST(Helicopters, ParachuteDrawnUntilItLandsThenWiped) {
    TestGame t(1);
    // As a wreck the helicopter itself is not drawn, which leaves the parachute alone on the
    // screen.
    t.pilot(1).destroyed = 1;
    t.pilot(1).energy = 0;
    t.pilot(1).x = 70;
    t.pilot(1).y = 150;
    t.pilot(1).ejectState = 1;
    const int colour = testing::colourOf(t.sprites().parachute);
    updateHelicopter(t.game, 1);
    EXPECT_TRUE(testing::shownAt(t.screen(), t.sprites().parachute, 70, 150));
    // Eight more updates after the one at row 150, one row each, bring the last drawn position to
    // 158.
    for (int frame = 0; frame < 8; ++frame) updateHelicopter(t.game, 1);
    EXPECT_TRUE(testing::shownAt(t.screen(), t.sprites().parachute, 70, 158));
    updateHelicopter(t.game, 1);  // drawn at 159 and landed
    EXPECT_EQ(t.screen().pixel(70, 159), colour);
    // The wiping box is one column narrower than the picture, whose right
    // column is sky on the sheet.
    EXPECT_EQ(testing::countColour(t.screen(), 70, 160, 93, 199, 3), 24 * 40);
    // Column 94 lies just outside the wiped box and keeps the picture drawn at row 159. That
    // picture is 40 rows high and ends at row 198, so 39 of its rows lie at 160 or below.
    EXPECT_EQ(testing::countColour(t.screen(), 94, 160, 94, 199, colour), 39);
    updateHelicopter(t.game, 1);
    EXPECT_EQ(testing::countColour(t.screen(), 70, 160, 93, 199, 3), 24 * 40) << "a landed parachute stays gone";

    TestGame low(1);
    low.pilot(1).y = 160;
    low.pilot(1).ejectState = 1;
    updateHelicopter(low.game, 1);
    EXPECT_EQ(testing::countColour(low.screen(), 0, 0, 319, 199, colour), 0) << "ejected at 160: no parachute";
}

TEST(Helicopters, ShieldRingAroundTheHelicopterCentre) {
    // The ring's colour and size come from this frame's picks.
    TestGame t(1);
    t.pilot(1).shieldTimer = 5;
    t.state().frameColour = 77;
    t.state().frameJitter = 3;
    drawShieldRing(t.game, 1);
    // The centre is (124, 93), 24 columns and 13 rows from the corner at (100, 80). With a jitter
    // of 3 the ring reaches 23 columns to either side.
    EXPECT_EQ(t.screen().pixel(124 + 23, 93), 77);
    EXPECT_EQ(t.screen().pixel(124 - 23, 93), 77);
    const int inside = testing::countColour(t.screen(), 100, 80, 148, 104, 77);
    EXPECT_GT(inside, 40);
    // The count over the whole screen equals the count within the helicopter's 49 x 25 area, so no
    // ring pixel lies where the next picture would fail to cover it.
    EXPECT_EQ(testing::countColour(t.screen(), 0, 0, 319, 199, 77), inside) << "the helicopter's picture covers it";
    // Half the height is 23 * 0.3, about 7 rows, so the ring starts near row 86 and the rows above
    // stay empty. A full circle would reach into them.
    EXPECT_EQ(testing::countColour(t.screen(), 101, 80, 147, 85, 77), 0) << "flattened to 0.3";

    // A new game has no shield time left, so no ring may appear even with a colour set.
    TestGame none(1);
    none.state().frameColour = 77;
    drawShieldRing(none.game, 1);
    EXPECT_EQ(testing::countColour(none.screen(), 0, 0, 319, 199, 77), 0);
}

}  // namespace
}  // namespace korvalix

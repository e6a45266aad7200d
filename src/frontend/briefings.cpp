/*
 * Shows the map picture, types a title and three lines over it and blinks a marker until the space
 * bar is pressed; a second entry point types a one-line banner over the current screen and waits
 * for Esc. Texts, marker positions and sky colours come from one table searched by wave number.
 * Both screens type through typeText, which paces itself with empty loops and polls no keys.
 */
#include "frontend/briefings.hpp"

#include <array>

#include "assets/gif_decoder.hpp"
#include "game/game.hpp"

namespace korvalix {

namespace {

constexpr int16_t skyUnchanged = -1;

struct Briefing {
    int16_t waveNumber;
    const char* title;
    std::array<const char*, 3> lines;
    int16_t markerX, markerY;
    int16_t sky;
};

// The lines are typed over the whole 40 steps, so their trailing blanks are
// part of them.
constexpr std::array<Briefing, 6> briefings = {{
    {0, "mission 1  Ulan-Bator Mongolia", {"Local people are being attacked by    ", "Mutants. They need your help          ", "Good luck !                 space bar."}, 255, 50, 3},
    {3, "mission 2 Sydney Australia", {"Mutants are gathering forces for mass ", "attack. You must break out their plans", "just shoot them !                 esc."}, 300, 150, 6},
    {8, "mission 3 Tampere Finland", {"The local nerds are trying to shoot   ", "mutants with their phasers unfortu-   ", "nately no resulst goto help them  esc."}, 186, 37, 9},
    {14, "mission 4 Windhoek Namibia", {"There are some fleets of mutants on   ", "desert. They must be eliminated other-", "wise. They will clone them selfes esc."}, 168, 147, 3},
    {20, "mission 5 X-place Peru", {"Okay we have found their secret base", "This is it their headleader are there", "is huge bio trash eye dude.      esc."}, 69, 107, 6},
    {29, "The End", {"The Earth is now totally mutant free ", "zone. Thanks to you for saving Earth ", "Have A nice day ! and Peace man !    "}, -100, -100, skyUnchanged},
}};

constexpr int titleColour = 200;
constexpr int lineColour = 255;
constexpr int briefingSteps = 40;
constexpr long briefingLoop = 30000;
constexpr int markerRadius = 5;
constexpr int markerColourA = 244;
constexpr int markerColourB = 5;

constexpr std::string_view bannerText = "Mission accomplished !";
// One step for each of the banner's 22 characters: a longer text would need more steps to appear
// whole.
constexpr int bannerSteps = 22;
constexpr long bannerLoop = 32000;

// Mission rows come in the order of the waves; a wave number between them
// keeps the briefing of the mission it belongs to.
const Briefing& briefingFor(int16_t waveNumber) {
    // The scan has no early exit, so the last row not above the wave wins and rows must stay in
    // ascending order. Wave 10 passes rows 0, 3 and 8 and gets the third; a wave below 0 keeps the
    // first.
    const Briefing* chosen = &briefings.front();
    for (const Briefing& row : briefings)
        if (row.waveNumber <= waveNumber) chosen = &row;
    return *chosen;
}

}  // namespace

// Each step reprints a prefix one character longer from the same position, then waits. substr
// stops at the end of the text, so a 38-character line is whole at step 38 and steps 39 and 40
// only add time.
void typeText(Game& game, std::string_view text, int row, int column, int steps, long iterations) {
    Screen& screen = game.screen();
    for (int step = 1; step <= steps; ++step) {
        screen.locate(row, column);
        screen.print(text.substr(0, static_cast<std::size_t>(step)), true);
        game.machine.emptyLoop(iterations);
    }
}

void briefMission(Game& game) {
    Screen& screen = game.screen();
    // The picture goes first: loading it fills the view with its background and would wipe out
    // text already typed.
    loadGif(game.machine, "maailma.gif");
    const Briefing& briefing = briefingFor(game.state.waveNumber);

    screen.setTextColour(titleColour);
    screen.locate(20, 1);
    screen.print(briefing.title, true);
    screen.setTextColour(lineColour);
    for (int line = 0; line < 3; ++line) typeText(game, briefing.lines[line], 21 + line, 1, briefingSteps, briefingLoop);

    // The marker blinks between polls; every screen goes on with the space
    // bar alone, even where its last line says "esc.".
    for (;;) {
        for (int blink = 0; blink < 2; ++blink) {
            // The last row's marker, at -100 with radius 5, reaches no further than -95, so it
            // blinks off the screen while the loop still waits for the key.
            screen.circle(briefing.markerX, briefing.markerY, markerRadius, markerColourA);
            screen.circle(briefing.markerX, briefing.markerY, markerRadius, markerColourB);
        }
        if (game.keyboard().pollKey() == keys::space) break;
    }
    if (briefing.sky != skyUnchanged) game.state.skyColour = briefing.sky;
}

void missionAccomplished(Game& game) {
    game.screen().setTextColour(lineColour);
    typeText(game, bannerText, 12, 10, bannerSteps, bannerLoop);
    game.keyboard().waitFor(keys::esc);
}

}  // namespace korvalix

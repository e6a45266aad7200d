#include "frontend/info_screens.hpp"

#include "assets/gif_decoder.hpp"
#include "frontend/credits.hpp"
#include "frontend/open_file.hpp"
#include "game/game.hpp"

namespace korvalix {

namespace {

constexpr int creditColumn = 18;
constexpr int creditRows = 21;

// Each page of credits begins on a clean column: 23 blanks on rows 1 to 21.
void wipeCreditColumn(Screen& screen) {
    const std::string blanks(creditWidth, ' ');
    for (int row = 1; row <= creditRows; ++row) {
        screen.locate(row, creditColumn);
        screen.print(blanks, true);
    }
}

// Lines 1-19 fill rows 1-19; lines 20 and 40 each start a page at row 1,
// the lines after them follow from row 2.
int creditRow(int line) {
    if (line < 20) return line;
    if (line == 20 || line == 40) return 1;
    if (line < 40) return line - 19;
    return line - 39;
}

}  // namespace

std::array<std::string, 12> readHelpLines(Game& game) {
    std::array<std::string, 12> helpLines;
    OpenFile file(game.files(), "hlp.f", OpenMode::input);
    for (std::string& line : helpLines) line = file->readField();
    file.close();
    return helpLines;
}

void showHelpText(Game& game) {
    Screen& screen = game.screen();
    screen.clearAll();
    screen.setTextColour(255);
    for (const std::string& line : readHelpLines(game)) screen.print(line, true);
    game.keyboard().waitFor(keys::esc);
}

void showKeys(Game& game) {
    loadGif(game.machine, "keys.gif");
    game.keyboard().waitFor(keys::esc);
    // Called from a game too: the playfield becomes sky again and the objects
    // draw themselves back as they move. The chart's palette stays.
    const int sky = game.state.skyColour;
    game.screen().setView(1, 1, 319, 199, sky, sky);
}

void showCredits(Game& game) {
    Screen& screen = game.screen();
    Keyboard& keyboard = game.keyboard();
    loadGif(game.machine, "kopteri.gif");
    screen.setTextColour(50);
    // The 52nd pass shows nothing: the credits stay one more second.
    for (int line = 1; line <= static_cast<int>(creditLines.size()) + 1; ++line) {
        keyboard.sleep(1);
        if (line == 20 || line == 40) wipeCreditColumn(screen);
        screen.locate(creditRow(line), creditColumn);
        if (keyboard.pollKey() == keys::esc) return;
        if (line <= static_cast<int>(creditLines.size()) && creditLines[line - 1])
            screen.print(creditLines[line - 1], true);
    }
}

}  // namespace korvalix

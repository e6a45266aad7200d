#include "frontend/main_menu.hpp"

#include <algorithm>
#include <array>

#include "assets/gif_decoder.hpp"
#include "frontend/briefings.hpp"
#include "frontend/credits.hpp"
#include "frontend/high_scores.hpp"
#include "frontend/info_screens.hpp"
#include "frontend/player_names.hpp"
#include "game/game.hpp"
#include "platform/numbers.hpp"

namespace korvalix {

namespace {

enum class ChosenBy { nothing, enterOrSpace, spaceOnly };
enum class Action { none, onePlayer, twoPlayers, highScores, help, credits, keyChart, quit };

struct MenuItem {
    const char* text;
    int row, column;
    int colour;
    bool hasBox;
    int x1, y1, x2, y2;
    ChosenBy chosenBy;
    Action action;
};

enum Item { startGame, onePlayer, twoPlayers, highScores, help, credits, keyChart, quit };

constexpr std::array<MenuItem, 8> menuItems = {{
    {"Start game", 13, 2, 18, false, 0, 0, 0, 0, ChosenBy::nothing, Action::none},
    {"1 p", 13, 15, 18, true, 105, 95, 135, 105, ChosenBy::enterOrSpace, Action::onePlayer},
    {"2 p", 13, 21, 18, true, 157, 95, 185, 105, ChosenBy::spaceOnly, Action::twoPlayers},
    {"High scores", 17, 2, 18, true, 5, 127, 100, 137, ChosenBy::spaceOnly, Action::highScores},
    {"help", 17, 15, 18, true, 109, 127, 145, 137, ChosenBy::spaceOnly, Action::help},
    {"credits", 17, 21, 18, true, 157, 127, 220, 137, ChosenBy::spaceOnly, Action::credits},
    {"KEYS !", 20, 15, 18, true, 109, 150, 160, 160, ChosenBy::spaceOnly, Action::keyChart},
    {"Quit !", 20, 22, 200, true, 163, 150, 215, 160, ChosenBy::spaceOnly, Action::quit},
}};

// The items are printed in one order and tested in another.
constexpr std::array<Item, 8> printOrder = {startGame, highScores, onePlayer, twoPlayers, help, credits, keyChart, quit};
constexpr std::array<Item, 7> testOrder = {onePlayer, twoPlayers, credits, help, keyChart, quit, highScores};

constexpr std::string_view hint = "move cursor with an arrow keys";
constexpr int hintColour = 12;
constexpr int cursorColour = 12;
constexpr int highlightColour = 255;
constexpr int16_t cursorStep = 7;
constexpr int16_t cursorLeft = 10, cursorRight = 310, cursorTop = 90, cursorBottom = 190;

void drawCursor(Screen& screen, int x, int y, int colour) {
    screen.box(x - 3, y - 3, x + 3, y + 3, colour);
    screen.line(x - 5, y, x + 5, y, colour);
    screen.line(x, y - 5, x, y + 5, colour);
}

bool cursorOn(const MenuCursor& cursor, const MenuItem& item) {
    return item.hasBox && item.x1 < cursor.x && cursor.x < item.x2 && item.y1 < cursor.y && cursor.y < item.y2;
}

bool chooses(const MenuItem& item, const KeyString& key) {
    switch (item.chosenBy) {
        case ChosenBy::enterOrSpace: return key == keys::enter || key == keys::space;
        case ChosenBy::spaceOnly: return key == keys::space;
        case ChosenBy::nothing: return false;
    }
    return false;
}

void printItems(Screen& screen) {
    screen.setTextColour(hintColour);
    screen.locate(8, 2);
    screen.print(titleLine, true);
    screen.locate(11, 2);
    screen.print(hint, true);
    for (Item index : printOrder) {
        const MenuItem& item = menuItems[index];
        screen.setTextColour(item.colour);
        screen.locate(item.row, item.column);
        screen.print(item.text, true);
    }
}

void moveCursor(MenuCursor& cursor, const KeyString& key) {
    if (key == keys::left) cursor.x = sub16(cursor.x, cursorStep);
    if (key == keys::right) cursor.x = add16(cursor.x, cursorStep);
    if (key == keys::up) cursor.y = sub16(cursor.y, cursorStep);
    if (key == keys::down) cursor.y = add16(cursor.y, cursorStep);
    cursor.y = std::clamp(cursor.y, cursorTop, cursorBottom);
    cursor.x = std::clamp(cursor.x, cursorLeft, cursorRight);
}

// The explanation picture stands until a new press: the key that chose the
// item was taken already.
void showExplanation(Game& game, bool enterGoesOn) {
    loadGif(game.machine, "selitys.gif");
    for (;;) {
        KeyString key = game.keyboard().pollKey();
        if (key == keys::space || (enterGoesOn && key == keys::enter)) return;
    }
}

void beginGame(Game& game, int16_t players) {
    // One player goes on with the space bar only; two with Enter as well.
    showExplanation(game, players == 2);
    game.state.playerCount = players;
    enterNames(game);
    briefMission(game);
}

// One visit of the title: true when a game begins, false when a sub-screen
// was shown and the title is to be loaded afresh.
bool visitTitle(Game& game) {
    Screen& screen = game.screen();
    loadGif(game.machine, "alku.gif");
    MenuCursor& cursor = game.menuCursor.emplace();

    for (;;) {
        printItems(screen);
        KeyString key = game.keyboard().pollKey();
        moveCursor(cursor, key);
        drawCursor(screen, cursor.drawnX, cursor.drawnY, 0);
        drawCursor(screen, cursor.x, cursor.y, cursorColour);
        cursor.drawnX = cursor.x;
        cursor.drawnY = cursor.y;
        for (const MenuItem& item : menuItems)
            if (item.hasBox) screen.box(item.x1, item.y1, item.x2, item.y2, 0);

        for (Item index : testOrder) {
            const MenuItem& item = menuItems[index];
            if (!cursorOn(cursor, item)) continue;
            screen.box(item.x1, item.y1, item.x2, item.y2, highlightColour);
            if (!chooses(item, key)) continue;
            switch (item.action) {
                case Action::onePlayer: beginGame(game, 1); return true;
                case Action::twoPlayers: beginGame(game, 2); return true;
                case Action::highScores: showHighScores(game); return false;
                case Action::help: showHelpText(game); return false;
                case Action::credits: showCredits(game); return false;
                case Action::keyChart: showKeys(game); return false;
                case Action::quit:
                    // Nothing is saved on the way out.
                    screen.clear();
                    throw ProgramEnd{0};
                case Action::none: break;
            }
        }
    }
}

}  // namespace

void mainMenu(Game& game) {
    while (!visitTitle(game)) {
    }
}

}  // namespace korvalix

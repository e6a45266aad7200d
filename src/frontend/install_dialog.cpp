// Where the game finds its files, and what it does when anything goes
// wrong: every failure is taken as a sign of a wrong installation
// directory, so the player is asked for it again.
//
// The pointer file names the installation directory; it is read as its whole
// first line and is outside input like anything a player types. Drive C: is
// a folder of the host, and a path that would lead out of it is "Path not
// found", which brings up the dialog instead of reaching a file elsewhere.
// "cd\" just makes the root current: no command interpreter is started.
// The pointer file is rewritten whole and replaces the old one only once it
// is complete.
#include "frontend/install_dialog.hpp"

#include <string>
#include <string_view>

#include "game/game.hpp"
#include "platform/failure.hpp"

namespace korvalix {

namespace {

// What may be typed into the installation path: a drive, folders and the
// separators between them.
constexpr std::string_view pathCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ:\\!?1234567890$-_";
constexpr std::size_t longestPath = 43;
constexpr char cursorBlock = static_cast<char>(177);

// Text-mode colours of the dialog.
constexpr int black = 0, blue = 1, lightGrey = 7, white = 15;

std::string pointerFileName(const GameState& state) { return state.baseName + ".dat"; }

std::string upperCase(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The path being typed, the cursor block after it, and a blank after the
// block that wipes the one a Backspace left behind.
void drawPathRow(Screen& screen, const std::string& installPath) {
    screen.locate(9, 36);
    screen.setTextColour(lightGrey, black);
    screen.print(installPath);
    screen.setTextColour(white, black);
    screen.print(std::string(1, cursorBlock));
    screen.setTextColour(lightGrey, black);
    screen.print(" ");
}

// The pointer file back into installPath, and its directory made current.
void enterInstallPath(Game& game) {
    Files& files = game.files();
    files.goToRoot();
    files.open(pointerFileName(game.state), OpenMode::input);
    game.state.installPath = files.readLine();
    files.close();
    files.chdir(game.state.installPath);
}

}  // namespace

void readInstallPath(Game& game) { enterInstallPath(game); }

void installDialog(Game& game) {
    Screen& screen = game.screen();
    GameState& state = game.state;
    screen.setMode(ScreenMode::text);
    screen.clear();

    screen.setTextColour(lightGrey, blue);
    screen.locate(16, 27);
    screen.print(" Change Install Directory ");
    screen.locate(18, 29);
    screen.print(" Do not end with a  \\ ");
    screen.setTextColour(black, lightGrey);
    screen.locate(9, 23);
    screen.print(" Install To");
    screen.locate(9, 36);
    screen.setTextColour(lightGrey, black);
    screen.print(state.installPath);
    screen.setTextColour(white, black);
    screen.print(std::string(1, cursorBlock));

    // The keyboard is polled without pause; only a key does anything.
    const Keyboard::ReadingLine typing(game.keyboard());
    for (;;) {
        const KeyString key = game.keyboard().pollKey();
        if (key.empty()) continue;
        const std::string typed = upperCase(key);
        const bool oneCharacter = typed.size() == 1;
        if (oneCharacter && pathCharacters.find(typed[0]) != std::string_view::npos &&
            state.installPath.size() < longestPath) {
            state.installPath += typed[0];
        } else if (typed == "\b" && !state.installPath.empty()) {
            state.installPath.pop_back();
        }
        drawPathRow(screen, state.installPath);
        // A path ending in a backslash names no folder: Enter waits for more.
        if (typed == "\r" && (state.installPath.empty() || state.installPath.back() != '\\')) break;
    }

    // The last folder of the path must be the game's own.
    const std::size_t lastSeparator = state.installPath.rfind('\\');
    if (lastSeparator == std::string::npos ||
        state.installPath.substr(lastSeparator + 1) != upperCase(state.baseName)) {
        screen.locate(5, 1);
        screen.setTextColour(lightGrey, black);
        constexpr const char* wrongFolder[] = {
            "Either the Folder Name in the path or the foldername$ is incorrect!",
            "They do not match - Please make the correction and run again!",
        };
        for (const char* line : wrongFolder) screen.print(line, true);
        throw ProgramEnd{1, std::string(wrongFolder[0]) + "\n" + wrongFolder[1]};
    }

    // The pointer file goes to the root of the drive the path names.
    Files& files = game.files();
    files.open(state.installPath.substr(0, 2) + "\\" + pointerFileName(state), OpenMode::output);
    files.write(state.installPath);
    files.writeLineEnd();
    files.close();

    enterInstallPath(game);
}

void forgetInstallPath(Game& game) {
    game.files().goToRoot();
    game.files().kill(pointerFileName(game.state));
    installDialog(game);
}

}  // namespace korvalix

#include "frontend/line_input.hpp"

#include <algorithm>

#include "game/game.hpp"

namespace korvalix {

namespace {

std::string_view trimBlanks(std::string_view text) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

bool typeable(const KeyString& key) {
    return key.size() == 1 && static_cast<unsigned char>(key[0]) >= 32 && static_cast<unsigned char>(key[0]) <= 126;
}

// One line from the keyboard, echoed from the text position on. The line
// never grows past the end of its row, so the echo stays on the row the
// prompt left it on.
std::string readEchoedLine(Game& game, std::size_t longest) {
    Screen& screen = game.screen();
    Keyboard& keyboard = game.keyboard();
    const Keyboard::ReadingLine typing(keyboard);
    const int row = screen.textRow();
    const int startColumn = screen.textColumn();
    const std::size_t room = startColumn <= Screen::textColumnsGraphics
                                 ? static_cast<std::size_t>(Screen::textColumnsGraphics - startColumn + 1)
                                 : 0;
    longest = std::min(longest, room);

    std::string line;
    for (;;) {
        keyboard.sleep();
        KeyString key = keyboard.pollKey();
        if (key == keys::enter) break;
        if (key == keys::backspace) {
            if (line.empty()) continue;
            line.pop_back();
            screen.locate(row, startColumn + static_cast<int>(line.size()));
            screen.print(" ");
            screen.locate(row, startColumn + static_cast<int>(line.size()));
            continue;
        }
        // Arrows, Tab, Esc and the like are no part of a name.
        if (!typeable(key) || line.size() >= longest) continue;
        screen.locate(row, startColumn + static_cast<int>(line.size()));
        screen.print(key);
        line += key;
    }
    screen.locate(row, 1);
    screen.print("", true);
    return line;
}

}  // namespace

std::optional<std::string> takeNameField(std::string_view line) {
    std::string_view text = trimBlanks(line);
    if (!text.empty() && text.front() == '"') {
        std::size_t closing = text.find('"', 1);
        std::string_view quoted = text.substr(1, closing == std::string_view::npos ? std::string_view::npos : closing - 1);
        // What follows the closing quote is dropped, up to a comma, which
        // would start a second field.
        if (closing != std::string_view::npos && text.find(',', closing + 1) != std::string_view::npos)
            return std::nullopt;
        // A comma, even between quotes, would split the name when its table is
        // read back, and every later name would slip down one rank.
        if (quoted.find(',') != std::string_view::npos) return std::nullopt;
        return std::string(quoted);
    }
    if (text.find(',') != std::string_view::npos) return std::nullopt;
    return std::string(text);
}

std::string promptedLineInput(Game& game, std::string_view prompt, bool questionMark, std::size_t longest) {
    Screen& screen = game.screen();
    for (;;) {
        screen.print(prompt);
        if (questionMark) screen.print("? ");
        std::optional<std::string> field = takeNameField(readEchoedLine(game, longest));
        if (field) return *field;
        screen.print("", true);
        screen.print("Redo from start", true);
    }
}

}  // namespace korvalix

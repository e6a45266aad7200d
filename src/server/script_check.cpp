#include "server/script_check.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace korvalix::server {

namespace {

constexpr std::array<std::string_view, 13> namedKeys{
    "idle", "quote", "esc", "enter", "tab", "backspace", "space", "left", "right", "up", "down", "insert", "delete",
};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// How many keys one token (without its count) stands for; 0 for none it knows.
int64_t keysOf(std::string_view token) {
    for (std::string_view name : namedKeys)
        if (token == name) return 1;
    if (token.size() >= 2 && token.front() == '"' && token.back() == '"') return int64_t(token.size() - 2);
    if (token.size() == 1 && token[0] > ' ' && token[0] < 127 && token[0] != '"' && token[0] != '#') return 1;
    return 0;
}

}  // namespace

ScriptCheck checkScript(std::string_view text, int64_t mostKeys) {
    ScriptCheck check;
    int line = 1;
    auto refuse = [&](std::string why, std::string_view token = {}) {
        check.problem = "line " + std::to_string(line) + ": " + why;
        if (!token.empty()) check.problem += ": " + std::string(token.substr(0, 40));
        return check;
    };
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < ' ' && c != '\n' && c != '\r' && c != '\t') || byte >= 127) {
            line = 1 + int(std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\n'));
            return refuse("a control character or a byte outside ASCII");
        }
    }
    bool first = true;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            ++i;
            continue;
        }
        if (blank(c)) {
            ++i;
            continue;
        }
        if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        const std::size_t start = i;
        if (c == '"') {
            const std::size_t close = text.find('"', i + 1);
            const std::size_t lineEnd = text.find('\n', i + 1);
            if (close == std::string_view::npos || close > lineEnd) return refuse("unclosed quote");
            i = close + 1;
        }
        while (i < text.size() && !blank(text[i]) && text[i] != '#') ++i;
        std::string_view token = text.substr(start, i - start);

        if (first && token.substr(0, 5) == "seed=") {
            // The ticket's seed wins over any the script names; it must still read.
            std::string_view number = token.substr(5);
            double seed = 0;
            auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), seed);
            if (number.empty() || error != std::errc() || end != number.data() + number.size())
                return refuse("bad seed", token);
            first = false;
            continue;
        }
        first = false;

        int64_t count = 1;
        const std::size_t star = token.rfind('*');
        if (star != std::string_view::npos && star > 0 && star + 1 < token.size() &&
            !(token.front() == '"' && star < token.rfind('"'))) {
            std::string_view number = token.substr(star + 1);
            auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), count);
            if (error != std::errc() || end != number.data() + number.size() || count < 0 || count > 100'000'000)
                return refuse("bad repeat count", token);
            token = token.substr(0, star);
        }
        const int64_t keys = keysOf(token);
        if (keys == 0) return refuse(token == "\"\"" ? "empty text" : "unknown key", token);
        check.keys += keys * count;
        if (check.keys > mostKeys) return refuse("more keys than a run can press in its ticket's life");
    }
    check.ok = true;
    return check;
}

}  // namespace korvalix::server

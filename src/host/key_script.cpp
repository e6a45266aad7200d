#include "host/key_script.hpp"

#include "platform/last_words.hpp"

#include <charconv>
#include <cmath>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace korvalix {

namespace {

// A seed as a decimal number, written in the fewest digits that read back
// the same. The page's C++ library lacks the floating-point conversions of
// <charconv>; there the C library stands in, held to the same form.
#if defined(__cpp_lib_to_chars)
bool readDecimal(std::string_view text, double& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

std::string writeDecimal(double value) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)error;
    return std::string(buffer, end);
}
#else
bool readDecimal(std::string_view text, double& value) {
    if (text.empty() || text.find_first_not_of("0123456789-+.eE") != std::string_view::npos) return false;
    const std::string copy(text);
    char* end = nullptr;
    value = std::strtod(copy.c_str(), &end);
    return end == copy.c_str() + copy.size();
}

std::string writeDecimal(double value) {
    char buffer[64];
    // A whole seed (a ticket's, the time of day's) in plain digits, as <charconv> writes it.
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
        return buffer;
    }
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
        if (std::strtod(buffer, nullptr) == value) break;
    }
    return buffer;
}
#endif

struct NamedKey {
    std::string_view name;
    const KeyString& key;
};

// `quote` is ours: a double quote cannot stand alone or inside quotes, yet a
// player can type one at the name prompt, and a recording must replay it.
const NamedKey namedKeys[] = {
    {"esc", keys::esc},       {"enter", keys::enter},   {"tab", keys::tab},
    {"backspace", keys::backspace}, {"space", keys::space}, {"left", keys::left},
    {"right", keys::right},   {"up", keys::up},         {"down", keys::down},
    {"insert", keys::insert}, {"delete", keys::del},
};
const KeyString quoteKey = "\"";

bool printable(char c) { return c > ' ' && c < 127; }

[[noreturn]] void fail(int line, std::string_view token, std::string_view why) {
    throw ScriptError("line " + std::to_string(line) + ": " + std::string(why) + ": " + escapeControlBytes(token));
}

// One token without its repeat count, as keys.
std::vector<KeyString> keysOf(std::string_view token, int line) {
    if (token == "idle") return {keys::none};
    if (token == "quote") return {quoteKey};
    for (const NamedKey& named : namedKeys)
        if (token == named.name) return {named.key};
    if (token.size() >= 2 && token.front() == '"' && token.back() == '"') {
        std::vector<KeyString> result;
        for (char c : token.substr(1, token.size() - 2)) result.push_back(KeyString(1, c));
        if (result.empty()) fail(line, token, "empty text");
        return result;
    }
    if (token.size() == 1 && printable(token[0]) && token[0] != '"' && token[0] != '#')
        return {KeyString(token)};
    fail(line, token, "unknown key");
}

}  // namespace

KeyScript parseKeyScript(std::string_view text) {
    KeyScript script;
    uint64_t total = 0;
    int line = 1;
    bool first = true;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\n') {
            ++line;
            ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        // A token: a quoted text keeps its blanks; a repeat count may follow.
        std::size_t start = i;
        if (c == '"') {
            std::size_t close = text.find('"', i + 1);
            std::size_t lineEnd = text.find('\n', i + 1);
            if (close == std::string_view::npos || close > lineEnd)
                fail(line, text.substr(i, std::min(lineEnd, text.size()) - i), "unclosed quote");
            i = close + 1;
        }
        // Outside quotes a `#` starts the comment wherever it stands, also
        // right after a token ("left*3# climb").
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\n' &&
               text[i] != '#')
            ++i;
        std::string_view token = text.substr(start, i - start);

        if (first && token.starts_with("seed=")) {
            std::string_view number = token.substr(5);
            double seed = 0;
            if (!readDecimal(number, seed) || !std::isfinite(seed)) fail(line, token, "bad seed");
            script.seed = seed;
            first = false;
            continue;
        }
        first = false;

        long count = 1;
        std::size_t star = token.rfind('*');
        if (star != std::string_view::npos && star > 0 && star + 1 < token.size() &&
            !(token.front() == '"' && star < token.rfind('"'))) {
            std::string_view number = token.substr(star + 1);
            auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), count);
            if (error != std::errc() || end != number.data() + number.size() || count < 0 ||
                count > 100'000'000)
                fail(line, token, "bad repeat count");
            token = token.substr(0, star);
        }
        std::vector<KeyString> keysOfToken = keysOf(token, line);
        const uint64_t keys = static_cast<uint64_t>(count) * keysOfToken.size();
        if (keys > largestScriptKeys - total)
            fail(line, token, "the script stands for more than " + std::to_string(largestScriptKeys) + " keys");
        total += keys;
        if (count > 0) script.runs.push_back({std::move(keysOfToken), static_cast<uint64_t>(count)});
    }
    return script;
}

uint64_t KeyScript::keyCount() const {
    uint64_t keys = 0;
    for (const ScriptRun& run : runs) keys += run.keys.size() * run.times;
    return keys;
}

std::vector<ScriptToken> KeyScript::expanded() const {
    std::vector<ScriptToken> tokens;
    for (const ScriptRun& run : runs)
        for (uint64_t n = 0; n < run.times; ++n)
            for (const KeyString& key : run.keys) tokens.push_back({key});
    return tokens;
}

namespace {

std::string tokenName(const KeyString& key) {
    if (key.empty()) return "idle";
    if (key == quoteKey) return "quote";
    for (const NamedKey& named : namedKeys)
        if (key == named.key) return std::string(named.name);
    if (key.size() == 1 && printable(key[0]) && key[0] != '#') return key;
    if (key == "#") return "\"#\"";
    return "idle";  // no host key makes anything else
}

}  // namespace

std::string writeKeyScript(const std::vector<ScriptToken>& tokens, std::optional<double> seed) {
    std::string out = "# korvalix key script\n";
    if (seed) {
        out += "seed=" + writeDecimal(*seed) + "\n";
    }
    int onLine = 0;
    for (std::size_t i = 0; i < tokens.size();) {
        std::size_t run = i + 1;
        while (run < tokens.size() && tokens[run].key == tokens[i].key) ++run;
        std::string token = tokenName(tokens[i].key);
        if (run - i > 1) token += "*" + std::to_string(run - i);
        out += token;
        out += (++onLine % 16 == 0) ? "\n" : " ";
        i = run;
    }
    out += "\n";
    return out;
}

}  // namespace korvalix

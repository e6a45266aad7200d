#pragma once
// Key scripts: the keyboard of a headless run, a bug report or a recorded
// game. Plain text; `#` starts a comment; tokens are separated by blanks and
// line ends. A token is a key name (esc enter tab backspace space left right
// up down insert delete quote), `idle`, any other single printable character,
// "TEXT" (each character its key), TOKEN*N (N times), and seed=N first
// (a finite number).
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.hpp"

namespace korvalix {

struct KeyScript {
    std::vector<ScriptRun> runs;  // each token with its repeat count, never expanded
    std::optional<double> seed;

    uint64_t keyCount() const;
    // Every key in order, for a script known to be short (tests).
    std::vector<ScriptToken> expanded() const;
};

// The most keys one script may stand for, repeats counted: about 4.5 years of
// polls at 70 a second. A script beyond it is refused (status 2).
inline constexpr uint64_t largestScriptKeys = 10'000'000'000;

// A script that cannot be read: the message names the line and the token.
struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

KeyScript parseKeyScript(std::string_view text);
// The script that replays `tokens`: runs of one token folded into TOKEN*N.
std::string writeKeyScript(const std::vector<ScriptToken>& tokens, std::optional<double> seed);

}  // namespace korvalix

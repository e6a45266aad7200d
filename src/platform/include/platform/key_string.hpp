#pragma once
// What one keyboard poll returns, and the keys the game names.
#include <cstdint>
#include <string>
#include <vector>

namespace korvalix {

// Empty, one character, or a zero byte and a scan code.
using KeyString = std::string;

namespace keys {
inline const KeyString none;
inline const KeyString esc = "\x1b";
inline const KeyString enter = "\r";
inline const KeyString tab = "\t";
inline const KeyString backspace = "\b";
inline const KeyString space = " ";
inline const KeyString up{'\0', 'H'};
inline const KeyString down{'\0', 'P'};
inline const KeyString left{'\0', 'K'};
inline const KeyString right{'\0', 'M'};
inline const KeyString insert{'\0', 'R'};
inline const KeyString del{'\0', 'S'};
// The letters pilot 2 flies on and the keys every game reads, as a host
// that remaps keys gives them.
inline const KeyString pilot2Left = "a";
inline const KeyString pilot2Right = "d";
inline const KeyString pilot2Up = "w";
inline const KeyString pilot2Down = "s";
inline const KeyString pilot2Hover = "q";
inline const KeyString pilot2Eject = "e";
inline const KeyString faster = "+";
inline const KeyString slower = "-";
inline const KeyString keyChart = "k";
inline const KeyString pause = "p";
}  // namespace keys

// One token of a key script: a key, or `idle` (no key).
struct ScriptToken {
    KeyString key;  // empty = idle
};

// A token of a script with its repeat count: its keys in order (one key, or
// each character of a "TEXT"), `times` over. A script is kept as its runs,
// so that it costs what its text does, however many keys it stands for.
struct ScriptRun {
    std::vector<KeyString> keys;
    uint64_t times = 1;
};

}  // namespace korvalix

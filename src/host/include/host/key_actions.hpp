#pragma once
// What a player can move to another key or pad button: each action and the
// one key string of the game's that it stands for. A remapped key gives
// exactly that string, so the game, key scripts and recordings see only the
// game's own keys. Shared by every host that remaps.
#include <array>
#include <string_view>

#include "platform/keyboard.hpp"

namespace korvalix {

struct KeyAction {
    std::string_view name;         // as korvalix.ini spells it
    const KeyString* key;          // what the game reads
    std::string_view defaultKeys;  // the keys that give it today, as SDL names them
    std::string_view meaning;      // for the example settings file
};

// One row an action, pilot 1, pilot 2, then the keys every game reads.
inline const std::array<KeyAction, 19> keyActions = {{
    {"pilot1.left",   &keys::left,      "Left",            "steer left"},
    {"pilot1.right",  &keys::right,     "Right",           "steer right"},
    {"pilot1.up",     &keys::up,        "Up",              "steer up"},
    {"pilot1.down",   &keys::down,      "Down",            "steer down"},
    {"pilot1.hover",  &keys::del,       "Delete",          "hover"},
    {"pilot1.fire",   &keys::space,     "Space, Return",   "fire (the space bar's key)"},
    {"pilot1.eject",  &keys::insert,    "Insert",          "eject"},
    {"pilot2.left",   &keys::pilot2Left,  "A",             "steer left"},
    {"pilot2.right",  &keys::pilot2Right, "D",             "steer right"},
    {"pilot2.up",     &keys::pilot2Up,    "W",             "steer up"},
    {"pilot2.down",   &keys::pilot2Down,  "S",             "steer down"},
    {"pilot2.hover",  &keys::pilot2Hover, "Q",             "hover"},
    {"pilot2.fire",   &keys::tab,       "Tab",             "fire"},
    {"pilot2.eject",  &keys::pilot2Eject, "E",             "eject"},
    {"game.faster",   &keys::faster,    "+, Keypad +",     "faster"},
    {"game.slower",   &keys::slower,    "-, Keypad -",     "slower"},
    {"game.keychart", &keys::keyChart,  "K",               "the key chart"},
    {"game.pause",    &keys::pause,     "P",               "pause"},
    {"game.back",     &keys::esc,       "Escape",          "back to the title"},
}};

// The action of that name, whatever its case; null when there is none.
const KeyAction* findKeyAction(std::string_view name);

}  // namespace korvalix

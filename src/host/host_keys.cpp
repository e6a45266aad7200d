#include "host/host_keys.hpp"

#include <cmath>

namespace korvalix {

namespace {

struct KeyRow {
    HostKey key;
    KeyString always;        // the key string whatever Num Lock says
    KeyString numLockOff;    // a keypad key's string with Num Lock off (on, it types a digit)
};

// clang-format off
const KeyRow keyTable[] = {
    {HostKey::escape,       keys::esc,       {}},
    {HostKey::enter,        keys::enter,     {}},
    {HostKey::keypadEnter,  keys::enter,     {}},
    {HostKey::tab,          keys::tab,       {}},
    {HostKey::backspace,    keys::backspace, {}},
    {HostKey::up,           keys::up,        {}},
    {HostKey::down,         keys::down,      {}},
    {HostKey::left,         keys::left,      {}},
    {HostKey::right,        keys::right,     {}},
    {HostKey::insert,       keys::insert,    {}},
    {HostKey::del,          keys::del,       {}},
    {HostKey::keypad8,      {},              keys::up},
    {HostKey::keypad2,      {},              keys::down},
    {HostKey::keypad4,      {},              keys::left},
    {HostKey::keypad6,      {},              keys::right},
    {HostKey::keypad0,      {},              keys::insert},
    {HostKey::keypadPeriod, {},              keys::del},
};

const struct PadRow {
    PadButton button;
    KeyString key;
} padTable[] = {
    {PadButton::a,         keys::space},
    {PadButton::b,         keys::del},
    {PadButton::x,         keys::none},
    {PadButton::y,         keys::insert},
    {PadButton::back,      keys::esc},
    {PadButton::start,     keys::enter},
    {PadButton::dpadUp,    keys::up},
    {PadButton::dpadDown,  keys::down},
    {PadButton::dpadLeft,  keys::left},
    {PadButton::dpadRight, keys::right},
};
// clang-format on

// The stick must lean this far before it steers, so a resting stick never does.
constexpr float stickDeadZone = 0.5f;

}  // namespace

KeyString keyStringForKey(HostKey key, bool numLock) {
    for (const KeyRow& row : keyTable)
        if (row.key == key) return row.always.empty() && !numLock ? row.numLockOff : row.always;
    return keys::none;
}

KeyString keyStringForText(std::string_view utf8) {
    if (utf8.size() != 1) return keys::none;
    char c = utf8[0];
    if (c < ' ' || c > '~') return keys::none;
    return KeyString(1, c);
}

KeyString keyStringForPadButton(PadButton button) {
    for (const PadRow& row : padTable)
        if (row.button == button) return row.key;
    return keys::none;
}

StickDirection stickDirection(float x, float y) {
    if (!(std::fabs(x) >= stickDeadZone || std::fabs(y) >= stickDeadZone)) return {};
    if (std::fabs(x) >= std::fabs(y)) return {true, x < 0 ? PadButton::dpadLeft : PadButton::dpadRight};
    return {true, y < 0 ? PadButton::dpadUp : PadButton::dpadDown};
}

}  // namespace korvalix

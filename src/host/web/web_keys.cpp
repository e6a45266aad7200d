#include "host/web/web_keys.hpp"

namespace korvalix {

namespace {

// clang-format off
const struct CodeRow {
    std::string_view code;
    HostKey key;
} codeTable[] = {
    {"Escape",        HostKey::escape},
    {"Enter",         HostKey::enter},
    {"NumpadEnter",   HostKey::keypadEnter},
    {"Tab",           HostKey::tab},
    {"Backspace",     HostKey::backspace},
    {"ArrowUp",       HostKey::up},
    {"ArrowDown",     HostKey::down},
    {"ArrowLeft",     HostKey::left},
    {"ArrowRight",    HostKey::right},
    {"Insert",        HostKey::insert},
    {"Delete",        HostKey::del},
    {"Numpad8",       HostKey::keypad8},
    {"Numpad2",       HostKey::keypad2},
    {"Numpad4",       HostKey::keypad4},
    {"Numpad6",       HostKey::keypad6},
    {"Numpad0",       HostKey::keypad0},
    {"NumpadDecimal", HostKey::keypadPeriod},
};

// The Gamepad API's standard layout: 0 A, 1 B, 2 X, 3 Y, 8 Back, 9 Start, 12-15 the D-pad.
const struct PadIndexRow {
    int index;
    PadButton button;
} padIndexTable[] = {
    {0,  PadButton::a},
    {1,  PadButton::b},
    {2,  PadButton::x},
    {3,  PadButton::y},
    {8,  PadButton::back},
    {9,  PadButton::start},
    {12, PadButton::dpadUp},
    {13, PadButton::dpadDown},
    {14, PadButton::dpadLeft},
    {15, PadButton::dpadRight},
};
// clang-format on

}  // namespace

std::optional<HostKey> hostKeyForCode(std::string_view code) {
    for (const CodeRow& row : codeTable)
        if (row.code == code) return row.key;
    return std::nullopt;
}

KeyString keyStringForKeyEvent(std::string_view code, std::string_view key, bool numLock) {
    if (key.size() == 1) return keyStringForText(key);
    std::optional<HostKey> named = hostKeyForCode(code);
    return named ? keyStringForKey(*named, numLock) : keys::none;
}

std::optional<PadButton> padButtonForIndex(int index) {
    for (const PadIndexRow& row : padIndexTable)
        if (row.index == index) return row.button;
    return std::nullopt;
}

}  // namespace korvalix

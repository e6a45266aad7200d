// The one key table of the window and the page, and the page's names for
// its keys and pad buttons.
#include "host/host_keys.hpp"

#include <gtest/gtest.h>

#include "host/web/web_keys.hpp"

namespace korvalix {
namespace {

TEST(HostKeys, TheKeypadIsTheCursorBlockOnlyWithNumLockOff) {
    struct Case {
        HostKey key;
        bool numLock;
        KeyString expected;
    } cases[] = {
        {HostKey::up, true, keys::up},           {HostKey::up, false, keys::up},
        {HostKey::keypadEnter, true, keys::enter}, {HostKey::keypadEnter, false, keys::enter},
        {HostKey::keypad8, false, keys::up},     {HostKey::keypad2, false, keys::down},
        {HostKey::keypad4, false, keys::left},   {HostKey::keypad6, false, keys::right},
        {HostKey::keypad0, false, keys::insert}, {HostKey::keypadPeriod, false, keys::del},
        // With Num Lock on they type digits, which arrive as text.
        {HostKey::keypad8, true, keys::none},    {HostKey::keypadPeriod, true, keys::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyStringForKey(c.key, c.numLock), c.expected) << int(c.key) << " num lock " << c.numLock;
}

TEST(WebKeys, KeyEventsMeanWhatTheyMeanInTheWindow) {
    struct Case {
        const char* code;
        const char* key;
        bool numLock;
        KeyString expected;
    } cases[] = {
        {"Escape", "Escape", false, keys::esc},      {"Enter", "Enter", false, keys::enter},
        {"NumpadEnter", "Enter", true, keys::enter}, {"Tab", "Tab", false, keys::tab},
        {"Backspace", "Backspace", false, keys::backspace},
        {"ArrowUp", "ArrowUp", false, keys::up},     {"ArrowDown", "ArrowDown", false, keys::down},
        {"ArrowLeft", "ArrowLeft", false, keys::left}, {"ArrowRight", "ArrowRight", false, keys::right},
        {"Insert", "Insert", false, keys::insert},   {"Delete", "Delete", false, keys::del},
        // Characters by what they type: layout and shift as the player has them.
        {"KeyA", "a", false, "a"},                   {"KeyA", "A", false, "A"},
        {"Space", " ", false, keys::space},          {"Equal", "+", false, "+"},
        {"Minus", "-", false, "-"},                  {"Digit1", "1", false, "1"},
        // The keypad: digits with Num Lock on, the cursor block with it off.
        {"Numpad8", "8", true, "8"},                 {"Numpad8", "ArrowUp", false, keys::up},
        {"Numpad0", "Insert", false, keys::insert},  {"NumpadDecimal", "Delete", false, keys::del},
        // Nothing for keys the game has no use for, or characters beyond ASCII.
        {"F1", "F1", false, keys::none},             {"ShiftLeft", "Shift", false, keys::none},
        {"KeyA", "\xc3\xa4", false, keys::none},     {"", "", false, keys::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyStringForKeyEvent(c.code, c.key, c.numLock), c.expected) << c.code << " " << c.key;
}

TEST(WebKeys, PadButtonsInTheStandardLayout) {
    struct Case {
        int index;
        KeyString expected;
    } cases[] = {
        {0, keys::space},  // A fires; in screens it is the space bar
        {1, keys::del},    // B hovers
        {2, keys::none},   // X means nothing
        {3, keys::insert}, // Y ejects
        {8, keys::esc},    // Back
        {9, keys::enter},  // Start
        {12, keys::up}, {13, keys::down}, {14, keys::left}, {15, keys::right},
    };
    for (const Case& c : cases) {
        std::optional<PadButton> button = padButtonForIndex(c.index);
        ASSERT_TRUE(button) << c.index;
        EXPECT_EQ(keyStringForPadButton(*button), c.expected) << c.index;
    }
    EXPECT_FALSE(padButtonForIndex(4));   // the shoulder buttons
    EXPECT_FALSE(padButtonForIndex(16));  // the home button
}

TEST(HostKeys, TheStickSteersOnlyOutsideItsDeadZoneAndByItsStrongerAxis) {
    struct Case {
        float x, y;
        bool held;
        PadButton button;
    } cases[] = {
        {0.0f, 0.0f, false, {}},  {0.3f, -0.4f, false, {}},
        {0.9f, 0.1f, true, PadButton::dpadRight}, {-0.6f, 0.5f, true, PadButton::dpadLeft},
        {0.2f, -0.8f, true, PadButton::dpadUp},   {-0.5f, 0.7f, true, PadButton::dpadDown},
    };
    for (const Case& c : cases) {
        StickDirection stick = stickDirection(c.x, c.y);
        EXPECT_EQ(stick.held, c.held) << c.x << "," << c.y;
        if (c.held) { EXPECT_EQ(stick.button, c.button) << c.x << "," << c.y; }
    }
}

}  // namespace
}  // namespace korvalix

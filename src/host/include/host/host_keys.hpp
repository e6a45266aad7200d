#pragma once
// What the player's keys and pad buttons mean to the game, the same for every
// host: the window and the page name their keys in their own words and ask
// here for the game's key string. Characters (letters with their case,
// digits, signs, the space bar) arrive as typed text, so the keyboard layout
// and shift work as the player expects; keys without a character arrive as
// key presses. The keypad gives digits with Num Lock on and the cursor block
// with it off, as on the PC.
#include <string_view>

#include "platform/key_string.hpp"

namespace korvalix {

// The keys without a character that mean something to the game.
enum class HostKey {
    escape, enter, tab, backspace, up, down, left, right, insert, del,
    keypadEnter, keypad8, keypad2, keypad4, keypad6, keypad0, keypadPeriod,
};

KeyString keyStringForKey(HostKey key, bool numLock);
// The key string of typed text: one printable ASCII character, else empty.
KeyString keyStringForText(std::string_view utf8);

// A game pad in the standard layout. A fires, B hovers, Y ejects, the D-pad
// and the left stick steer; in menus and screens A is the space bar, Start
// is Enter and Back is Esc. Fire is the space bar in play as well, so one
// table serves both.
enum class PadButton { a, b, x, y, back, start, dpadUp, dpadDown, dpadLeft, dpadRight };

// Empty for a button that means nothing to the game (X).
KeyString keyStringForPadButton(PadButton button);

// The D-pad direction the left stick stands for (x right, y down, -1..1),
// or none inside the dead zone; the stronger axis wins.
struct StickDirection {
    bool held = false;
    PadButton button = PadButton::dpadUp;
};
StickDirection stickDirection(float x, float y);

}  // namespace korvalix

#pragma once
// Host keys to the game's key strings. Characters (letters with their case,
// digits, signs, the space bar) come from SDL's text input, so the keyboard
// layout and shift work as the player expects; keys without a character come
// from key presses. The keypad gives digits with Num Lock on and the cursor
// block with it off, as on the PC.
#include <SDL.h>

#include "platform/keyboard.hpp"

namespace korvalix {

// The key string of a key press, or empty when the key has a character
// (that arrives as text) or no meaning to the game.
KeyString keyStringForKeyDown(SDL_Keycode key, Uint16 modifiers);
// The key string of typed text: one printable ASCII character, else empty.
KeyString keyStringForText(const char* utf8);

}  // namespace korvalix

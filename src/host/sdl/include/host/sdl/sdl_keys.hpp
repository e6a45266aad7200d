#pragma once
// SDL's names for the keys, in the host-neutral table's words. Characters
// come from SDL's text input; keys without one from key presses.
#include <SDL.h>

#include "host/host_keys.hpp"

namespace korvalix {

// The key string of a key press, or empty when the key has a character
// (that arrives as text) or no meaning to the game.
KeyString keyStringForKeyDown(SDL_Keycode key, Uint16 modifiers);
// The key string of SDL's typed text.
inline KeyString keyStringForText(const char* utf8) { return utf8 ? keyStringForText(std::string_view(utf8)) : keys::none; }

}  // namespace korvalix

#pragma once
// The page's key events in the host-neutral table's words. A key with a
// character (the DOM `key` is one character) arrives as typed text; other
// keys are named by their DOM `code`, so the keypad stays the keypad.
#include <optional>
#include <string_view>

#include "host/host_keys.hpp"

namespace korvalix {

std::optional<HostKey> hostKeyForCode(std::string_view code);

// The game's key string for one keydown, or empty when it means nothing to
// the game. `numLock` is the event's Num Lock state.
KeyString keyStringForKeyEvent(std::string_view code, std::string_view key, bool numLock);

// The standard pad layout's button numbers (the Gamepad API's `buttons`).
std::optional<PadButton> padButtonForIndex(int index);

}  // namespace korvalix

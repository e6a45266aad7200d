#pragma once
// [keys] of korvalix.ini: host keys that give an action's key string of the
// game's instead of their own. Keys no entry lists keep their meaning.
#include <SDL.h>

#include <string_view>
#include <utility>
#include <vector>

#include "host/settings_file.hpp"

namespace korvalix {

// The key and button names SDL knows, for the settings file.
HostNames sdlHostNames();

class KeyRemap {
public:
    KeyRemap() = default;
    explicit KeyRemap(const std::vector<Binding>& bindings);
    // The key string a listed key gives, or null for a key that keeps its meaning.
    const KeyString* find(SDL_Keycode key) const;

private:
    std::vector<std::pair<SDL_Keycode, const KeyString*>> keys_;
};

}  // namespace korvalix

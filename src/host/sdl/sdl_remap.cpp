#include "host/sdl/sdl_remap.hpp"

#include <string>

namespace korvalix {

HostNames sdlHostNames() {
    return {
        [](std::string_view name) { return SDL_GetKeyFromName(std::string(name).c_str()) != SDLK_UNKNOWN; },
        [](std::string_view name) {
            return SDL_GameControllerGetButtonFromString(std::string(name).c_str()) != SDL_CONTROLLER_BUTTON_INVALID;
        },
    };
}

KeyRemap::KeyRemap(const std::vector<Binding>& bindings) {
    for (const Binding& binding : bindings) {
        SDL_Keycode key = SDL_GetKeyFromName(binding.hostName.c_str());
        if (key != SDLK_UNKNOWN) keys_.emplace_back(key, binding.action->key);
    }
}

const KeyString* KeyRemap::find(SDL_Keycode key) const {
    for (const auto& [listed, keyString] : keys_)
        if (listed == key) return keyString;
    return nullptr;
}

}  // namespace korvalix

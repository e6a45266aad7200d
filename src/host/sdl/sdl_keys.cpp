#include "host/sdl/sdl_keys.hpp"

#include <optional>

namespace korvalix {

namespace {

std::optional<HostKey> hostKey(SDL_Keycode key) {
    switch (key) {
        case SDLK_ESCAPE: return HostKey::escape;
        case SDLK_RETURN:
        case SDLK_RETURN2: return HostKey::enter;
        case SDLK_KP_ENTER: return HostKey::keypadEnter;
        case SDLK_TAB: return HostKey::tab;
        case SDLK_BACKSPACE: return HostKey::backspace;
        case SDLK_UP: return HostKey::up;
        case SDLK_DOWN: return HostKey::down;
        case SDLK_LEFT: return HostKey::left;
        case SDLK_RIGHT: return HostKey::right;
        case SDLK_INSERT: return HostKey::insert;
        case SDLK_DELETE: return HostKey::del;
        case SDLK_KP_8: return HostKey::keypad8;
        case SDLK_KP_2: return HostKey::keypad2;
        case SDLK_KP_4: return HostKey::keypad4;
        case SDLK_KP_6: return HostKey::keypad6;
        case SDLK_KP_0: return HostKey::keypad0;
        case SDLK_KP_PERIOD: return HostKey::keypadPeriod;
        default: return std::nullopt;
    }
}

}  // namespace

KeyString keyStringForKeyDown(SDL_Keycode key, Uint16 modifiers) {
    std::optional<HostKey> named = hostKey(key);
    return named ? keyStringForKey(*named, (modifiers & KMOD_NUM) != 0) : keys::none;
}

}  // namespace korvalix

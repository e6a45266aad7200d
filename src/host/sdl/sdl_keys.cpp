#include "host/sdl/sdl_keys.hpp"

#include <cstring>

namespace korvalix {

KeyString keyStringForKeyDown(SDL_Keycode key, Uint16 modifiers) {
    switch (key) {
        case SDLK_ESCAPE: return keys::esc;
        case SDLK_RETURN:
        case SDLK_RETURN2:
        case SDLK_KP_ENTER: return keys::enter;
        case SDLK_TAB: return keys::tab;
        case SDLK_BACKSPACE: return keys::backspace;
        case SDLK_UP: return keys::up;
        case SDLK_DOWN: return keys::down;
        case SDLK_LEFT: return keys::left;
        case SDLK_RIGHT: return keys::right;
        case SDLK_INSERT: return keys::insert;
        case SDLK_DELETE: return keys::del;
        default: break;
    }
    if (!(modifiers & KMOD_NUM)) {
        switch (key) {
            case SDLK_KP_8: return keys::up;
            case SDLK_KP_2: return keys::down;
            case SDLK_KP_4: return keys::left;
            case SDLK_KP_6: return keys::right;
            case SDLK_KP_0: return keys::insert;
            case SDLK_KP_PERIOD: return keys::del;
            default: break;
        }
    }
    return keys::none;
}

KeyString keyStringForText(const char* utf8) {
    if (!utf8 || std::strlen(utf8) != 1) return keys::none;
    char c = utf8[0];
    if (c < ' ' || c > '~') return keys::none;
    return KeyString(1, c);
}

}  // namespace korvalix

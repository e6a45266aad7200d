#include "host/sdl/sdl_window_manager.hpp"

#include <string_view>

#if defined(SDL_VIDEO_DRIVER_X11) && defined(KORVALIX_HAVE_X11)
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace korvalix {

#if defined(SDL_VIDEO_DRIVER_X11) && defined(KORVALIX_HAVE_X11)
namespace {

// WM_NAME is Latin-1 text: the em dash becomes a plain dash there.
std::string latin1Title(std::string_view title) {
    std::string out;
    for (std::size_t i = 0; i < title.size(); ++i) {
        if (title.compare(i, 3, "\u2014") == 0) {
            out += '-';
            i += 2;
        } else if (static_cast<unsigned char>(title[i]) < 0x80) {
            out += title[i];
        } else {
            out += '?';
            while (i + 1 < title.size() && (static_cast<unsigned char>(title[i + 1]) & 0xC0) == 0x80) ++i;
        }
    }
    return out;
}

bool x11Window(SDL_Window* window, Display*& display, Window& xwindow) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    display = info.info.x11.display;
    xwindow = info.info.x11.window;
    return true;
}

}  // namespace
#endif

void setWindowTitle(SDL_Window* window, const std::string& title) {
    SDL_SetWindowTitle(window, title.c_str());
#if defined(SDL_VIDEO_DRIVER_X11) && defined(KORVALIX_HAVE_X11)
    Display* display = nullptr;
    Window xwindow = 0;
    if (!x11Window(window, display, xwindow)) return;
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    for (const char* name : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"})
        XChangeProperty(display, xwindow, XInternAtom(display, name, False), utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
    const std::string plain = latin1Title(title);
    for (Atom name : {XA_WM_NAME, XA_WM_ICON_NAME})
        XChangeProperty(display, xwindow, name, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size()));
    XFlush(display);
#endif
}

bool sizeHeldByWindowManager(SDL_Window* window) {
    if (SDL_GetWindowFlags(window) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN)) return true;
#if defined(SDL_VIDEO_DRIVER_X11) && defined(KORVALIX_HAVE_X11)
    Display* display = nullptr;
    Window xwindow = 0;
    if (!x11Window(window, display, xwindow)) return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    if (XGetWindowProperty(display, xwindow, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) !=
            Success ||
        !data)
        return false;
    const Atom held[] = {XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                         XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False),
                         XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False)};
    bool isHeld = false;
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i)
        for (Atom a : held) isHeld = isHeld || atoms[i] == a;
    XFree(data);
    return isHeld;
#else
    return false;
#endif
}

}  // namespace korvalix

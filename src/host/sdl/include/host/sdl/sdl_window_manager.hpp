#pragma once
// What the window says to the window manager and hears from it, beyond
// what SDL does itself. SDL sets the X title through the C locale's
// conversion, which loses the em dash unless the program has set a UTF-8
// locale, and then leaves _NET_WM_NAME, the name that EWMH window managers
// (openbox, i3, GNOME, KDE) show, as it was.
#include <SDL.h>

#include <string>

namespace korvalix {

// The title in UTF-8, for every window manager in any locale.
void setWindowTitle(SDL_Window* window, const std::string& title);

// The window manager holds the window's size itself: maximised, or held to
// the screen's height or width (snapped to a side, a tile).
bool sizeHeldByWindowManager(SDL_Window* window);

}  // namespace korvalix

#pragma once
// Without a GPU the window's own surface is drawn straight: the rows of the
// screen that changed are converted and scaled (nearest-neighbour, the 4:3
// shape kept, letterboxed) into it, and only that band goes to the display.
// A software renderer would instead convert the whole picture, stretch it a
// second time and send the whole window at every present.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/screen.hpp"

namespace korvalix {

class SdlWindowSurface {
public:
    SdlWindowSurface(SDL_Window* window, bool integerScale);
    // The window's surface is one this can draw on (32-bit xRGB).
    bool usable();
    // Shows what changed; `whole`: the window changed, draw all of it again.
    void present(const Screen& screen, bool whole);

    // Where 320x240 goes in a surface of that size: centred, 4:3, a whole
    // multiple with `integerScale`.
    static SDL_Rect pictureRect(int surfaceWidth, int surfaceHeight, bool integerScale);

private:
    bool layout();
    void mapSource(int width, int height);
    // Converts and scales the source rectangles (`image`, or the palette
    // indices through `argb`) and sends those parts of the window out.
    void draw(const std::vector<SDL_Rect>& sourceRects, const uint32_t* image, const std::array<uint32_t, 256>& argb);

    SDL_Window* window_;
    bool integerScale_;
    SDL_Surface* surface_ = nullptr;
    SDL_Rect picture_{};
    int sourceWidth_ = 0, sourceHeight_ = 0;
    std::vector<int> columnOf_, rowOf_;  // the source column / row of each picture column / row
    bool graphics_ = false;              // what the surface shows now
    std::array<uint8_t, Screen::width * Screen::height> pixels_{};
    std::array<Rgb, 256> palette_{};
    std::vector<uint32_t> line_;
    std::vector<SDL_Rect> rects_, bands_;
    std::vector<uint32_t> text_;
};

}  // namespace korvalix

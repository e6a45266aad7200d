#pragma once
// Without a GPU the window's own surface is drawn straight: the rows of the
// screen that changed are converted and scaled (the 4:3 shape kept, a whole
// factor letterboxed, or filled with the sharp filter) into it, and only
// that band goes to the display.
// A software renderer would instead convert the whole picture, stretch it a
// second time and send the whole window at every present.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "host/window_fit.hpp"
#include "platform/screen.hpp"

namespace korvalix {

class SdlWindowSurface {
public:
    SdlWindowSurface(SDL_Window* window, PictureFilter filter);
    // The window's surface is one this can draw on (32-bit xRGB).
    bool usable();
    // Shows what changed; `whole`: the window changed, draw all of it again.
    void present(const Screen& screen, bool whole);

    // The picture's whole factor as the window shows it now (for F12).
    int factor() const { return wholeFactor(surfaceWidth_, surfaceHeight_); }

private:
    bool layout();
    void mapSource(int width, int height);
    // Converts and scales the source rectangles (`image`, or the palette
    // indices through `argb`) and sends those parts of the window out.
    void draw(const std::vector<SDL_Rect>& sourceRects, const uint32_t* image, const std::array<uint32_t, 256>& argb);

    // Where each picture column (or row) takes its colour: from source
    // column `of`, mixed with `weight`/256 of column `next` (sharp only).
    struct Taps {
        std::vector<int> of, next, weight;
        void map(int pictureSize, int fullSize, int sourceSize, bool sharp);
    };

    SDL_Window* window_;
    PictureFilter filter_;
    SDL_Surface* surface_ = nullptr;
    int surfaceWidth_ = 320, surfaceHeight_ = 240;
    SDL_Rect picture_{};
    int sourceWidth_ = 0, sourceHeight_ = 0;
    Taps columns_, rows_;
    bool graphics_ = false;              // what the surface shows now
    std::array<uint8_t, Screen::width * Screen::height> pixels_{};
    std::array<Rgb, 256> palette_{};
    std::vector<uint32_t> line_, lower_;
    std::vector<SDL_Rect> rects_, bands_;
    std::vector<uint32_t> text_;
};

}  // namespace korvalix

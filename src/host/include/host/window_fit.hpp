#pragma once
// Where the window puts the picture, and the first window's size: what
// --scale or korvalix.ini asks for, made to fit inside the usable area of
// the display (a small screen, a panel).
#include <algorithm>

namespace korvalix {

struct WindowSize {
    int width = 0, height = 0;
    bool operator==(const WindowSize&) const = default;
};

// The smallest window: one screen pixel for each window pixel across.
inline constexpr WindowSize smallestWindow{320, 240};

// How the 4:3 picture meets a window of any size. `whole`: every screen
// column the same whole number of window pixels wide, black bars around.
// `sharp`: the picture fills the window, enlarged by a whole factor first
// and only then smoothly, so that no column looks wider than another.
enum class PictureFilter { whole, sharp };

struct PictureRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PictureRect&) const = default;
};

// The largest whole factor whose 320x240 fits in the area, at least 1.
inline int wholeFactor(int width, int height) { return std::max(1, std::min(width / 320, height / 240)); }

// The picture's place in an area of that size, centred: 320x240 times the
// whole factor, or the largest 4:3 rectangle for `sharp`.
inline PictureRect pictureIn(int width, int height, PictureFilter filter) {
    int w = 0, h = 0;
    if (filter == PictureFilter::whole) {
        const int factor = wholeFactor(width, height);
        w = 320 * factor;
        h = 240 * factor;
    } else if (width * 3 > height * 4) {
        h = height;
        w = height * 4 / 3;
    } else {
        w = width;
        h = width * 3 / 4;
    }
    w = std::max(w, 1);
    h = std::max(h, 1);
    return {(width - w) / 2, (height - h) / 2, w, h};
}

// With `scale` the largest whole scale up to it whose 320x240 multiple fits;
// otherwise, or when not even one does, `asked` shrunk to fit with its shape kept.
inline WindowSize fitWindow(WindowSize asked, int scale, WindowSize usable) {
    if (usable.width <= 0 || usable.height <= 0) return asked;  // the display does not say
    for (int s = scale; s >= 1; --s)
        if (320 * s <= usable.width && 240 * s <= usable.height) return {320 * s, 240 * s};
    if (scale > 0) asked = {320 * scale, 240 * scale};
    if (asked.width <= usable.width && asked.height <= usable.height) return asked;
    const double shrink = std::min(double(usable.width) / asked.width, double(usable.height) / asked.height);
    return {std::max(1, int(asked.width * shrink)), std::max(1, int(asked.height * shrink))};
}

}  // namespace korvalix

#pragma once
// The first window's size: what --scale or korvalix.ini asks for, made to
// fit inside the usable area of the display (a small screen, a panel).
#include <algorithm>

namespace korvalix {

struct WindowSize {
    int width = 0, height = 0;
    bool operator==(const WindowSize&) const = default;
};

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

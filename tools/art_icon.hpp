#pragma once
// The program's icon: the intact helicopter on a disc of day sky, drawn at
// any size from its pixel art, for the desktop's icon theme and the window.
#include <cstdint>
#include <vector>

#include "art_sources.hpp"

namespace korvalix::art {

// The sizes of the desktop's hicolor icon theme that the package installs,
// and the one the window shows.
inline constexpr int iconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
inline constexpr int windowIconSize = 64;
// The sizes packed into the Windows program's korvalix.ico.
inline constexpr int windowsIconSizes[] = {16, 24, 32, 48, 64, 256};

struct IconImage {
    int size = 0;
    std::vector<uint8_t> rgba;  // size * size pixels, straight (not premultiplied) alpha
};

// Each icon pixel averages 8 x 8 samples of the disc and of the helicopter
// (nearest source pixel), so large icons keep the pixel art's hard edges and
// small ones shrink it smoothly.
IconImage drawIcon(const PixelArt& helicopter, const Palette& palette, int sky, int size);

}  // namespace korvalix::art

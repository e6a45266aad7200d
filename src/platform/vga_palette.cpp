// The VGA's default 256 colours, built from the way they are laid out:
//
//   0..15     the sixteen colours of the EGA (and of the text mode)
//   16..31    sixteen greys from black to white
//   32..247   nine groups of 24 hues round the colour circle: three
//             intensities (bright, medium, dark), each at three saturations
//   248..255  black
//
// A hue group runs blue, magenta, red, yellow, green, cyan and back towards
// blue in 24 steps; along each sixth of the circle one component moves
// through the group's five levels from its low value to its high one while
// the other two stand at the low and the high.
#include "platform/vga_palette.hpp"

namespace korvalix {

namespace {

constexpr Rgb egaColours[16] = {
    { 0,  0,  0}, { 0,  0, 42}, { 0, 42,  0}, { 0, 42, 42},
    {42,  0,  0}, {42,  0, 42}, {42, 21,  0}, {42, 42, 42},
    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

constexpr uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// The five levels of each hue group, low to high: intensity by intensity,
// saturation high, medium, low.
constexpr uint8_t hueLevels[9][5] = {
    { 0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},  // bright
    { 0,  7, 14, 21, 28}, {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},  // medium
    { 0,  4,  8, 12, 16}, { 8, 10, 12, 14, 16}, {11, 12, 13, 15, 16},  // dark
};

// Hue h (0..23) of a group with the given levels.
constexpr Rgb hue(const uint8_t (&v)[5], int h) {
    const uint8_t lo = v[0], hi = v[4];
    if (h <= 4) return {v[h], lo, hi};         // blue to magenta: red rises
    if (h <= 8) return {hi, lo, v[8 - h]};     // magenta to red: blue falls
    if (h <= 12) return {hi, v[h - 8], lo};    // red to yellow: green rises
    if (h <= 16) return {v[16 - h], hi, lo};   // yellow to green: red falls
    if (h <= 20) return {lo, hi, v[h - 16]};   // green to cyan: blue rises
    return {lo, v[24 - h], hi};                // cyan towards blue: green falls
}

constexpr std::array<Rgb, 256> build() {
    std::array<Rgb, 256> palette{};
    for (int i = 0; i < 16; ++i) palette[i] = egaColours[i];
    for (int i = 0; i < 16; ++i) palette[16 + i] = {greys[i], greys[i], greys[i]};
    for (int group = 0; group < 9; ++group)
        for (int h = 0; h < 24; ++h) palette[32 + group * 24 + h] = hue(hueLevels[group], h);
    return palette;  // 248..255 stay black
}

constexpr std::array<Rgb, 256> defaultPalette = build();

}  // namespace

const std::array<Rgb, 256>& vgaDefaultPalette() { return defaultPalette; }

}  // namespace korvalix

#include "host/screen_image.hpp"

#include <algorithm>
#include <array>

#include "platform/screen.hpp"

namespace korvalix {

namespace {

constexpr uint8_t expand(uint8_t c) { return static_cast<uint8_t>(c * 4 + c / 16); }

// The sixteen colours of the text mode, as the VGA's text palette shows them.
constexpr std::array<uint32_t, 16> textColours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

}  // namespace

std::array<uint32_t, 256> argbPalette(const Screen& screen) {
    std::array<uint32_t, 256> argb;
    for (int i = 0; i < 256; ++i) {
        const Rgb& c = screen.palette()[i];
        argb[i] = 0xFF000000u | uint32_t(expand(c.r)) << 16 | uint32_t(expand(c.g)) << 8 | expand(c.b);
    }
    return argb;
}

namespace {

template <typename Put>
void walk(const Screen& screen, int& width, int& height, Put put) {
    if (screen.mode() == ScreenMode::graphics) {
        width = Screen::width;
        height = Screen::height;
        const std::array<uint32_t, 256> rgb = argbPalette(screen);
        const uint8_t* pixels = screen.pixels();
        for (int i = 0; i < Screen::width * Screen::height; ++i) put(i, rgb[pixels[i]]);
        return;
    }
    width = 640;
    height = 400;
    const auto& cells = screen.textCells();
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            const TextCell& cell = cells[row * 80 + column];
            uint32_t fore = textColours[cell.attribute & 15];
            uint32_t back = textColours[(cell.attribute >> 4) & 7];
            const auto& glyph = font8x8(cell.character);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 8; ++x) {
                    bool on = glyph[y / 2] & (0x80 >> x);
                    put((row * 16 + y) * 640 + column * 8 + x, on ? fore : back);
                }
        }
}

}  // namespace

ScreenImage renderScreen(const Screen& screen) {
    ScreenImage image;
    image.rgb.resize(640 * 400 * 3);
    walk(screen, image.width, image.height, [&](int i, uint32_t c) {
        image.rgb[i * 3] = uint8_t(c >> 16);
        image.rgb[i * 3 + 1] = uint8_t(c >> 8);
        image.rgb[i * 3 + 2] = uint8_t(c);
    });
    image.rgb.resize(std::size_t(image.width) * image.height * 3);
    return image;
}

ScreenImage fourByThree(const ScreenImage& image, int factor) {
    ScreenImage out;
    out.width = 320 * factor;
    out.height = 240 * factor;
    out.rgb.resize(std::size_t(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y) {
        const int row = int(int64_t(y) * image.height / out.height);
        for (int x = 0; x < out.width; ++x) {
            const int column = int(int64_t(x) * image.width / out.width);
            const uint8_t* in = &image.rgb[(std::size_t(row) * image.width + column) * 3];
            std::copy(in, in + 3, &out.rgb[(std::size_t(y) * out.width + x) * 3]);
        }
    }
    return out;
}

void renderScreenArgb(const Screen& screen, std::vector<uint32_t>& out, int& width, int& height) {
    out.resize(640 * 400);
    walk(screen, width, height, [&](int i, uint32_t c) { out[i] = 0xFF000000u | c; });
}

}  // namespace korvalix

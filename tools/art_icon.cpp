#include "art_icon.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "gif_encoder.hpp"

namespace korvalix::art {

namespace {

constexpr int samples = 8;             // per axis, per icon pixel
constexpr double discMargin = 0.03;    // of the size, round the disc
constexpr double helicopterWidth = 0.9;  // of the size

struct Box {
    int x1, y1, x2, y2;  // inclusive
};

// The drawn part of the art, without its sky margins.
Box drawnPart(const PixelArt& art) {
    Box box{art.width, art.height, -1, -1};
    for (int y = 0; y < art.height; ++y)
        for (int x = 0; x < art.width; ++x)
            if (art.pixels[y * art.width + x] != transparent) {
                box.x1 = std::min(box.x1, x);
                box.y1 = std::min(box.y1, y);
                box.x2 = std::max(box.x2, x);
                box.y2 = std::max(box.y2, y);
            }
    if (box.x2 < 0) throw std::runtime_error(art.name + ": nothing drawn for the icon");
    return box;
}

std::array<double, 3> rgb(const Palette& palette, int index) {
    std::array<double, 3> colour{};
    for (int k = 0; k < 3; ++k) colour[k] = gif::expandComponent(palette[index][k]);
    return colour;
}

}  // namespace

IconImage drawIcon(const PixelArt& helicopter, const Palette& palette, int sky, int size) {
    const Box part = drawnPart(helicopter);
    const int partWidth = part.x2 - part.x1 + 1, partHeight = part.y2 - part.y1 + 1;
    const double scale = helicopterWidth * size / partWidth;
    const double left = (size - scale * partWidth) / 2, top = (size - scale * partHeight) / 2;
    const double centre = size / 2.0, radius = size * (0.5 - discMargin);
    const auto skyColour = rgb(palette, sky);

    IconImage icon{size, std::vector<uint8_t>(static_cast<size_t>(size) * size * 4)};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Premultiplied sums over the samples of this pixel.
            std::array<double, 3> sum{};
            double coverage = 0;
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx) {
                    const double u = x + (sx + 0.5) / samples, v = y + (sy + 0.5) / samples;
                    const int ax = part.x1 + static_cast<int>(std::floor((u - left) / scale));
                    const int ay = part.y1 + static_cast<int>(std::floor((v - top) / scale));
                    int index = transparent;
                    if (ax >= part.x1 && ax <= part.x2 && ay >= part.y1 && ay <= part.y2)
                        index = helicopter.pixels[ay * helicopter.width + ax];
                    const bool inDisc = (u - centre) * (u - centre) + (v - centre) * (v - centre) <= radius * radius;
                    if (index == transparent && !inDisc) continue;
                    const auto colour = index == transparent ? skyColour : rgb(palette, index);
                    for (int k = 0; k < 3; ++k) sum[k] += colour[k];
                    coverage += 1;
                }
            uint8_t* pixel = &icon.rgba[(static_cast<size_t>(y) * size + x) * 4];
            for (int k = 0; k < 3; ++k)
                pixel[k] = coverage > 0 ? static_cast<uint8_t>(sum[k] / coverage + 0.5) : 0;
            pixel[3] = static_cast<uint8_t>(coverage * 255 / (samples * samples) + 0.5);
        }
    return icon;
}

}  // namespace korvalix::art

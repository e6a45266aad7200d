#pragma once
// A picture being drawn: palette indices, with the drawing operations the
// layouts use. Everything is clipped to the canvas.
#include <cstdint>
#include <string>
#include <vector>

#include "art_sources.hpp"

namespace korvalix::art {

class Canvas {
public:
    Canvas(int width, int height, int colour = 0) : width_(width), height_(height), pixels_(width * height, colour) {}

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<int>& pixels() const { return pixels_; }
    int at(int x, int y) const { return inside(x, y) ? pixels_[y * width_ + x] : -1; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    void set(int x, int y, int colour) {
        if (inside(x, y) && colour >= 0) pixels_[y * width_ + x] = colour;
    }
    void fill(int colour);
    void box(int x1, int y1, int x2, int y2, int colour);    // filled, corners inclusive
    void frame(int x1, int y1, int x2, int y2, int colour);  // outline
    void line(int x1, int y1, int x2, int y2, int colour);
    // Rows from y1 to y2 run through the palette indices `from`..`to`, with
    // an ordered dither between neighbouring steps so no band is hard-edged.
    void gradient(int x1, int y1, int x2, int y2, int from, int to);
    void disc(int cx, int cy, int rx, int ry, int colour);
    void ring(int cx, int cy, int rx, int ry, int colour);
    void polygon(const std::vector<std::pair<double, double>>& points, int colour);
    // Pixel art at (x, y), each pixel scale x scale; transparent pixels
    // leave the canvas as it was unless `sky` is given (a sheet's sky).
    void art(const PixelArt& art, int x, int y, int scale = 1, bool mirrored = false, int sky = transparent);
    // Our 8x8 font, each font pixel scale x scale; `colourBottom` differs
    // from `colour` for a vertical ramp through the lettering.
    void text(int x, int y, const std::string& text, int colour, int scale = 1, int colourBottom = -1);
    // Pixels of colour `target` that touch (4-neighbour) a pixel of colour
    // `neighbour` become `colour`: outlines of lettering, coastlines.
    void edge(int target, int neighbour, int colour, int x1 = 0, int y1 = 0, int x2 = -1, int y2 = -1);
    // `count` random pixels in the box, picked from `colours`, only where the
    // canvas holds `on` (any colour when `on` is -1). Seeded: the same every build.
    void speckle(int x1, int y1, int x2, int y2, unsigned seed, int count, int on, const std::vector<int>& colours);
    void recolour(int x1, int y1, int x2, int y2, int from, int to);

private:
    int width_, height_;
    std::vector<int> pixels_;
};

}  // namespace korvalix::art

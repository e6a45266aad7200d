#include "art_canvas.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/screen.hpp"

namespace korvalix::art {

void Canvas::fill(int colour) { std::fill(pixels_.begin(), pixels_.end(), colour); }

void Canvas::box(int x1, int y1, int x2, int y2, int colour) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) set(x, y, colour);
}

void Canvas::frame(int x1, int y1, int x2, int y2, int colour) {
    line(x1, y1, x2, y1, colour);
    line(x1, y2, x2, y2, colour);
    line(x1, y1, x1, y2, colour);
    line(x2, y1, x2, y2, colour);
}

void Canvas::line(int x1, int y1, int x2, int y2, int colour) {
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        set(x1, y1, colour);
        if (x1 == x2 && y1 == y2) break;
        const int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y1 += sy;
        }
    }
}

void Canvas::gradient(int x1, int y1, int x2, int y2, int from, int to) {
    static constexpr int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    if (y2 < y1) std::swap(y1, y2);
    const int steps = std::abs(to - from);
    const int direction = to >= from ? 1 : -1;
    for (int y = y1; y <= y2; ++y) {
        const double t = y2 == y1 ? 0.0 : static_cast<double>(y - y1) / (y2 - y1) * steps;
        const int whole = static_cast<int>(t);
        const int fraction = static_cast<int>((t - whole) * 16);
        for (int x = x1; x <= x2; ++x) {
            const int step = std::min(steps, whole + (fraction > bayer[y & 3][x & 3] ? 1 : 0));
            set(x, y, from + direction * step);
        }
    }
}

void Canvas::disc(int cx, int cy, int rx, int ry, int colour) {
    for (int y = -ry; y <= ry; ++y)
        for (int x = -rx; x <= rx; ++x) {
            const double u = rx ? static_cast<double>(x) / (rx + 0.5) : 0, v = ry ? static_cast<double>(y) / (ry + 0.5) : 0;
            if (u * u + v * v <= 1.0) set(cx + x, cy + y, colour);
        }
}

void Canvas::ring(int cx, int cy, int rx, int ry, int colour) {
    const int steps = 8 * std::max(4, rx + ry);
    int lastX = cx + rx, lastY = cy;
    for (int i = 1; i <= steps; ++i) {
        const double a = 2 * M_PI * i / steps;
        const int x = cx + static_cast<int>(std::lround(rx * std::cos(a)));
        const int y = cy + static_cast<int>(std::lround(ry * std::sin(a)));
        line(lastX, lastY, x, y, colour);
        lastX = x;
        lastY = y;
    }
}

void Canvas::polygon(const std::vector<std::pair<double, double>>& points, int colour) {
    if (points.size() < 3) return;
    double top = points[0].second, bottom = top;
    for (const auto& p : points) {
        top = std::min(top, p.second);
        bottom = std::max(bottom, p.second);
    }
    // Even-odd scanlines through the pixel centres.
    for (int y = std::max(0, static_cast<int>(std::floor(top))); y <= std::min(height_ - 1, static_cast<int>(std::ceil(bottom))); ++y) {
        const double cy = y + 0.5;
        std::vector<double> crossings;
        for (size_t i = 0; i < points.size(); ++i) {
            const auto& a = points[i];
            const auto& b = points[(i + 1) % points.size()];
            if ((a.second <= cy && b.second > cy) || (b.second <= cy && a.second > cy))
                crossings.push_back(a.first + (cy - a.second) / (b.second - a.second) * (b.first - a.first));
        }
        std::sort(crossings.begin(), crossings.end());
        for (size_t i = 0; i + 1 < crossings.size(); i += 2)
            for (int x = static_cast<int>(std::ceil(crossings[i] - 0.5)); x + 0.5 <= crossings[i + 1]; ++x) set(x, y, colour);
    }
}

void Canvas::art(const PixelArt& art, int x, int y, int scale, bool mirrored, int sky) {
    for (int row = 0; row < art.height; ++row)
        for (int column = 0; column < art.width; ++column) {
            int colour = art.pixels[row * art.width + (mirrored ? art.width - 1 - column : column)];
            if (colour == transparent) colour = sky;
            if (colour == transparent) continue;
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx) set(x + column * scale + dx, y + row * scale + dy, colour);
        }
}

void Canvas::text(int x, int y, const std::string& text, int colour, int scale, int colourBottom) {
    if (colourBottom < 0) colourBottom = colour;
    const int rows = 8 * scale;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto& glyph = korvalix::font8x8(static_cast<uint8_t>(text[i]));
        for (int row = 0; row < 8; ++row)
            for (int bit = 0; bit < 8; ++bit) {
                if (!(glyph[row] & (0x80 >> bit))) continue;
                for (int dy = 0; dy < scale; ++dy) {
                    const int py = row * scale + dy;
                    const int c = colour + (colourBottom - colour) * py / std::max(1, rows - 1);
                    for (int dx = 0; dx < scale; ++dx) set(x + (static_cast<int>(i) * 8 + bit) * scale + dx, y + py, c);
                }
            }
    }
}

void Canvas::edge(int target, int neighbour, int colour, int x1, int y1, int x2, int y2) {
    if (x2 < 0) x2 = width_ - 1;
    if (y2 < 0) y2 = height_ - 1;
    std::vector<std::pair<int, int>> changes;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            if (at(x, y) != target) continue;
            if (at(x - 1, y) == neighbour || at(x + 1, y) == neighbour || at(x, y - 1) == neighbour ||
                at(x, y + 1) == neighbour)
                changes.emplace_back(x, y);
        }
    for (const auto& [x, y] : changes) set(x, y, colour);
}

void Canvas::speckle(int x1, int y1, int x2, int y2, unsigned seed, int count, int on, const std::vector<int>& colours) {
    if (colours.empty() || x2 < x1 || y2 < y1) return;
    // A small generator of our own, so every build gives the same pixels.
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (int i = 0; i < count; ++i) {
        const int x = x1 + static_cast<int>(next() % static_cast<uint32_t>(x2 - x1 + 1));
        const int y = y1 + static_cast<int>(next() % static_cast<uint32_t>(y2 - y1 + 1));
        const int colour = colours[next() % colours.size()];
        if (on < 0 || at(x, y) == on) set(x, y, colour);
    }
}

void Canvas::recolour(int x1, int y1, int x2, int y2, int from, int to) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (at(x, y) == from) set(x, y, to);
}

}  // namespace korvalix::art

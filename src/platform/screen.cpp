// The drawing surface. Every operation charges the clock for the work it did
// on the PC (pixels written, points computed, characters printed), so the
// game's pacing comes out as it did there. Bulk work is done row by row with
// memset/memcpy: the headless host runs tens of thousands of frames a second.
#include "platform/screen.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/clock.hpp"
#include "platform/failure.hpp"
#include "platform/numbers.hpp"
#include "platform/vga_palette.hpp"

namespace korvalix {

namespace {

constexpr bool onScreen(int x, int y) { return x >= 0 && x < Screen::width && y >= 0 && y < Screen::height; }

void order(int& a, int& b) {
    if (a > b) std::swap(a, b);
}

}  // namespace

Screen::Screen(Clock& clock) : clock_(clock) {}

void Screen::setMode(ScreenMode mode) {
    if (mode == mode_) return;  // the same mode again keeps screen, palette and view
    changed();
    mode_ = mode;
    if (mode == ScreenMode::graphics) {
        // The BIOS loads its default colours with the mode, so text printed
        // before any picture shows white on black.
        pixels_.fill(0);
        palette_ = vgaDefaultPalette();
        resetView();
    } else {
        cells_.fill(TextCell{});
    }
    textRow_ = 1;
    textColumn_ = 1;
}

void Screen::clear() {
    if (mode_ == ScreenMode::text) {
        changed();
        cells_.fill(TextCell{});
    } else {
        const int w = viewX2_ - viewX1_ + 1;
        for (int y = viewY1_; y <= viewY2_; ++y) std::memset(&pixels_[y * width + viewX1_], 0, w);
        changed();
        clock_.advance(cost::fillPixel * w * (viewY2_ - viewY1_ + 1));
    }
    textRow_ = 1;
    textColumn_ = 1;
}

void Screen::clearAll() {
    if (mode_ == ScreenMode::text) {
        changed();
        cells_.fill(TextCell{});
    } else {
        pixels_.fill(0);
        changed();
        clock_.advance(cost::fillPixel * width * height);
    }
    textRow_ = 1;
    textColumn_ = 1;
}

void Screen::setView(int x1, int y1, int x2, int y2) {
    order(x1, x2);
    order(y1, y2);
    // A view must lie on the screen, as the PC insisted.
    if (!onScreen(x1, y1) || !onScreen(x2, y2)) throw Failure(Failure::illegalFunctionCall);
    viewX1_ = x1;
    viewY1_ = y1;
    viewX2_ = x2;
    viewY2_ = y2;
}

void Screen::setView(int x1, int y1, int x2, int y2, int fill, int frame) {
    setView(x1, y1, x2, y2);
    const auto fillByte = static_cast<uint8_t>(fill);
    const int w = viewX2_ - viewX1_ + 1;
    for (int y = viewY1_; y <= viewY2_; ++y) std::memset(&pixels_[y * width + viewX1_], fillByte, w);
    long written = static_cast<long>(w) * (viewY2_ - viewY1_ + 1);
    changed();
    clock_.advance(cost::fillPixel * written);

    // The frame runs one pixel outside the view; whatever of it falls off the
    // screen is simply not drawn (the game's (1,1)-(319,199) view frames only
    // the top row and the left column).
    const auto frameByte = static_cast<uint8_t>(frame);
    const int fx1 = viewX1_ - 1, fy1 = viewY1_ - 1, fx2 = viewX2_ + 1, fy2 = viewY2_ + 1;
    const int cx1 = std::max(fx1, 0), cx2 = std::min(fx2, width - 1);
    const int cy1 = std::max(fy1, 0), cy2 = std::min(fy2, height - 1);
    long framed = 0;
    for (int y : {fy1, fy2}) {
        if (y < 0 || y >= height) continue;
        std::memset(&pixels_[y * width + cx1], frameByte, cx2 - cx1 + 1);
        framed += cx2 - cx1 + 1;
    }
    for (int x : {fx1, fx2}) {
        if (x < 0 || x >= width) continue;
        for (int y = std::max(fy1 + 1, cy1); y <= std::min(fy2 - 1, cy2); ++y) {
            pixels_[y * width + x] = frameByte;
            ++framed;
        }
    }
    changed();
    clock_.advance(cost::linePixel * framed);
}

void Screen::resetView() {
    viewX1_ = 0;
    viewY1_ = 0;
    viewX2_ = width - 1;
    viewY2_ = height - 1;
}

void Screen::pset(int x, int y, int colour) {
    if (x < viewX1_ || x > viewX2_ || y < viewY1_ || y > viewY2_) return;
    pixels_[y * width + x] = static_cast<uint8_t>(colour);
    changed();
    clock_.advance(cost::linePixel);
}

void Screen::line(int x1, int y1, int x2, int y2, int colour) {
    const auto c = static_cast<uint8_t>(colour);
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int error = dx + dy;
    long written = 0;
    for (;;) {
        if (x1 >= viewX1_ && x1 <= viewX2_ && y1 >= viewY1_ && y1 <= viewY2_) {
            pixels_[y1 * width + x1] = c;
            ++written;
        }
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
    changed();
    clock_.advance(cost::linePixel * written);
}

void Screen::box(int x1, int y1, int x2, int y2, int colour) {
    order(x1, x2);
    order(y1, y2);
    const auto c = static_cast<uint8_t>(colour);
    const int cx1 = std::max(x1, viewX1_), cx2 = std::min(x2, viewX2_);
    const int cy1 = std::max(y1, viewY1_), cy2 = std::min(y2, viewY2_);
    if (cx1 > cx2 || cy1 > cy2) return;
    long written = 0;
    for (int y : {y1, y2}) {
        if (y < cy1 || y > cy2 || (y == y2 && y2 == y1)) continue;
        std::memset(&pixels_[y * width + cx1], c, cx2 - cx1 + 1);
        written += cx2 - cx1 + 1;
    }
    for (int x : {x1, x2}) {
        if (x < cx1 || x > cx2 || (x == x2 && x2 == x1)) continue;
        for (int y = std::max(y1 + 1, cy1); y <= std::min(y2 - 1, cy2); ++y) {
            pixels_[y * width + x] = c;
            ++written;
        }
    }
    changed();
    clock_.advance(cost::linePixel * written);
}

void Screen::fillBox(int x1, int y1, int x2, int y2, int colour) {
    order(x1, x2);
    order(y1, y2);
    x1 = std::max(x1, viewX1_);
    x2 = std::min(x2, viewX2_);
    y1 = std::max(y1, viewY1_);
    y2 = std::min(y2, viewY2_);
    if (x1 > x2 || y1 > y2) return;
    const int w = x2 - x1 + 1;
    for (int y = y1; y <= y2; ++y) std::memset(&pixels_[y * width + x1], static_cast<uint8_t>(colour), w);
    changed();
    clock_.advance(cost::fillPixel * w * (y2 - y1 + 1));
}

void Screen::circle(int x, int y, int r, int colour, float aspect) {
    if (r < 0) return;
    // The longer axis is r: an aspect below 1 squeezes the ellipse vertically,
    // above 1 horizontally.
    float rxf = static_cast<float>(r), ryf = static_cast<float>(r);
    if (aspect < 1.0f)
        ryf = r * std::max(aspect, 0.0f);
    else
        rxf = r / aspect;
    const long rx = std::lround(rxf), ry = std::lround(ryf);
    const auto c = static_cast<uint8_t>(colour);
    long points = 0;
    auto plot = [&](long px, long py) {
        if (px >= viewX1_ && px <= viewX2_ && py >= viewY1_ && py <= viewY2_)
            pixels_[py * width + px] = c;
    };
    auto plot4 = [&](long ex, long ey) {
        ++points;
        plot(x + ex, y + ey);
        plot(x - ex, y + ey);
        plot(x + ex, y - ey);
        plot(x - ex, y - ey);
    };

    if (rx == 0 || ry == 0) {
        // A flat ellipse is a line (or, with both radii 0, one point).
        for (long ex = 0; ex <= rx; ++ex) plot4(ex, 0);
        for (long ey = 1; ey <= ry; ++ey) plot4(0, ey);
        changed();
        clock_.advance(cost::circlePoint * points);
        return;
    }

    // Midpoint ellipse, integer arithmetic: region 1 steps in x while the
    // slope is shallow, region 2 steps in y.
    const long long a2 = static_cast<long long>(rx) * rx, b2 = static_cast<long long>(ry) * ry;
    long ex = 0, ey = ry;
    long long d1 = 4 * b2 - 4 * a2 * ry + a2;  // 4 * (b2 - a2*ry + a2/4)
    while (b2 * ex < a2 * ey) {
        plot4(ex, ey);
        if (d1 < 0) {
            d1 += 4 * b2 * (2 * ex + 3);
        } else {
            d1 += 4 * (b2 * (2 * ex + 3) - a2 * (2 * ey - 2));
            --ey;
        }
        ++ex;
    }
    // 4 * (b2*(ex+1/2)^2 + a2*(ey-1)^2 - a2*b2)
    long long d2 = b2 * (2 * ex + 1) * (2 * ex + 1) + 4 * a2 * (ey - 1) * (ey - 1) - 4 * a2 * b2;
    while (ey >= 0) {
        plot4(ex, ey);
        if (d2 > 0) {
            d2 += 4 * a2 * (3 - 2 * ey);
        } else {
            d2 += 4 * (b2 * (2 * ex + 2) + a2 * (3 - 2 * ey));
            ++ex;
        }
        --ey;
    }
    changed();
    clock_.advance(cost::circlePoint * points);
}

void Screen::paint(int x, int y, int fill, int border) {
    if (x < viewX1_ || x > viewX2_ || y < viewY1_ || y > viewY2_) return;
    const auto fillByte = static_cast<uint8_t>(fill);
    const auto borderByte = static_cast<uint8_t>(border);
    if (pixels_[y * width + x] == borderByte) return;

    // Span fill with an explicit stack (no recursion to overflow). Filling in
    // the border colour itself (the enemies' discs) marks what is done as it
    // goes; any other colour needs a map of the pixels already visited, so
    // that a region already holding the fill colour ends too.
    const bool selfBounded = fillByte == borderByte;
    std::vector<uint8_t> visited(selfBounded ? 0 : width * height, 0);
    std::vector<std::pair<int, int>> stack;
    stack.emplace_back(x, y);
    long visits = 0;
    auto open = [&](int px, int py) {
        const int i = py * width + px;
        return pixels_[i] != borderByte && (selfBounded || !visited[i]);
    };
    while (!stack.empty()) {
        auto [sx, sy] = stack.back();
        stack.pop_back();
        if (!open(sx, sy)) continue;
        int left = sx, right = sx;
        while (left > viewX1_ && open(left - 1, sy)) --left;
        while (right < viewX2_ && open(right + 1, sy)) ++right;
        if (!selfBounded) std::memset(&visited[sy * width + left], 1, right - left + 1);
        std::memset(&pixels_[sy * width + left], fillByte, right - left + 1);
        visits += right - left + 1;
        for (int ny : {sy - 1, sy + 1}) {
            if (ny < viewY1_ || ny > viewY2_) continue;
            bool inRun = false;
            for (int px = left; px <= right; ++px) {
                const bool o = open(px, ny);
                if (o && !inRun) stack.emplace_back(px, ny);
                inRun = o;
            }
        }
    }
    changed();
    clock_.advance(cost::paintPixel * visits);
}

void Screen::capture(int x1, int y1, int x2, int y2, SpriteBlock& block) const {
    order(x1, x2);
    order(y1, y2);
    if (!onScreen(x1, y1) || !onScreen(x2, y2)) throw Failure(Failure::illegalFunctionCall);
    const int w = x2 - x1 + 1, h = y2 - y1 + 1;
    // Two words of size, then the pixels two to a word: a block given less
    // storage than that cannot take the capture.
    const long needed = 2 + (static_cast<long>(w) * h + 1) / 2;
    if (block.capacityWords > 0 && needed > block.capacityWords) throw Failure(Failure::illegalFunctionCall);
    block.width = w;
    block.height = h;
    block.pixels.resize(static_cast<std::size_t>(w) * h);
    for (int row = 0; row < h; ++row)
        std::memcpy(&block.pixels[static_cast<std::size_t>(row) * w], &pixels_[(y1 + row) * width + x1], w);
    clock_.advance(cost::capturePixel * w * h);
}

void Screen::put(int x, int y, const SpriteBlock& block) {
    const int w = block.width, h = block.height;
    if (w < 0 || h < 0 || block.pixels.size() != static_cast<std::size_t>(w) * h)
        throw Failure(Failure::illegalFunctionCall);
    const int right = x + w - 1, bottom = y + h - 1;
    // Only the top-left's sign and the bottom-right corner are checked: a
    // block may stick out of the view to the left or top (x or y 0 with the
    // view starting at 1) and is then drawn whole.
    if (x < 0 || y < 0 || right < viewX1_ || right > viewX2_ || bottom < viewY1_ || bottom > viewY2_)
        throw Failure(Failure::illegalFunctionCall);
    for (int row = 0; row < h; ++row)
        std::memcpy(&pixels_[(y + row) * width + x], &block.pixels[static_cast<std::size_t>(row) * w], w);
    changed();
    clock_.advance(cost::putCall + cost::putPixel * w * h);
}

void Screen::locate(int row, int column) {
    const int columns = mode_ == ScreenMode::text ? textColumnsText : textColumnsGraphics;
    if (row < 1 || row > textRows || column < 1 || column > columns) throw Failure(Failure::illegalFunctionCall);
    textRow_ = row;
    textColumn_ = column;
}

void Screen::setTextColour(int colour, int background) {
    textColour_ = colour;
    textBackground_ = background;
}

void Screen::print(std::string_view item, bool newline) {
    const int columns = mode_ == ScreenMode::text ? textColumnsText : textColumnsGraphics;
    auto nextRow = [&] {
        textColumn_ = 1;
        ++textRow_;
        scrollIfNeeded();
    };
    // An item that would not fit the rest of its row starts the next one; one
    // longer than a whole row then runs on from row to row.
    if (!item.empty() && textColumn_ > 1 && static_cast<int>(item.size()) > columns - textColumn_ + 1) nextRow();
    for (char ch : item) {
        if (textColumn_ > columns) nextRow();
        drawGlyph(textRow_, textColumn_, static_cast<uint8_t>(ch));
        ++textColumn_;
    }
    changed();
    clock_.advance(cost::printCharacter * static_cast<long>(item.size()));
    if (newline) nextRow();
}

void Screen::printNumber(int value, bool newline) { print(numberText(value), newline); }

void Screen::setPaletteEntry(int index, int r, int g, int b) {
    // The DAC keeps six bits of each component.
    changed();
    palette_[static_cast<uint8_t>(index)] = {uint8_t(r & 63), uint8_t(g & 63), uint8_t(b & 63)};
}

void Screen::drawGlyph(int row, int column, uint8_t character) {
    if (mode_ == ScreenMode::text) {
        const auto attribute = static_cast<uint8_t>((textColour_ & 15) | ((textBackground_ & 15) << 4));
        cells_[(row - 1) * textColumnsText + (column - 1)] = {character, attribute};
        return;
    }
    const auto& glyph = font8x8(character);
    const auto ink = static_cast<uint8_t>(textColour_);
    uint8_t* cell = &pixels_[(row - 1) * 8 * width + (column - 1) * 8];
    for (int r = 0; r < 8; ++r, cell += width) {
        const uint8_t bits = glyph[r];
        for (int c = 0; c < 8; ++c) cell[c] = (bits & (0x80 >> c)) ? ink : 0;
    }
}

// Printing past the last row moves the whole text area up one row, as the PC
// did, and leaves the text position on the last row.
void Screen::scrollIfNeeded() {
    if (textRow_ <= textRows) return;
    textRow_ = textRows;
    if (mode_ == ScreenMode::text) {
        std::copy(cells_.begin() + textColumnsText, cells_.end(), cells_.begin());
        std::fill(cells_.end() - textColumnsText, cells_.end(), TextCell{});
        changed();
        return;
    }
    constexpr int rowBytes = 8 * width;
    std::memmove(pixels_.data(), pixels_.data() + rowBytes, pixels_.size() - rowBytes);
    std::memset(pixels_.data() + pixels_.size() - rowBytes, 0, rowBytes);
    changed();
    clock_.advance(cost::fillPixel * width * height);
}

}  // namespace korvalix

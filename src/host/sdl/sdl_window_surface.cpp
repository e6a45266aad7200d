#include "host/sdl/sdl_window_surface.hpp"

#include <algorithm>
#include <cstring>

#include "host/screen_image.hpp"

namespace korvalix {

SdlWindowSurface::SdlWindowSurface(SDL_Window* window, bool integerScale)
    : window_(window), integerScale_(integerScale) {}

bool SdlWindowSurface::usable() {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return false;
    const SDL_PixelFormat* f = surface->format;
    return f->BytesPerPixel == 4 && f->Rmask == 0xFF0000 && f->Gmask == 0xFF00 && f->Bmask == 0xFF;
}

SDL_Rect SdlWindowSurface::pictureRect(int surfaceWidth, int surfaceHeight, bool integerScale) {
    int w = 0, h = 0;
    if (integerScale) {
        const int scale = std::max(1, std::min(surfaceWidth / 320, surfaceHeight / 240));
        w = 320 * scale;
        h = 240 * scale;
    } else if (surfaceWidth * 3 > surfaceHeight * 4) {
        h = surfaceHeight;
        w = surfaceHeight * 4 / 3;
    } else {
        w = surfaceWidth;
        h = surfaceWidth * 3 / 4;
    }
    w = std::max(w, 1);
    h = std::max(h, 1);
    return {(surfaceWidth - w) / 2, (surfaceHeight - h) / 2, w, h};
}

bool SdlWindowSurface::layout() {
    surface_ = usable() ? SDL_GetWindowSurface(window_) : nullptr;
    if (!surface_) return false;
    picture_ = pictureRect(surface_->w, surface_->h, integerScale_);
    // The picture may stand out of a very small window: draw only what fits.
    picture_.w = std::min(picture_.w, surface_->w - std::max(picture_.x, 0));
    picture_.h = std::min(picture_.h, surface_->h - std::max(picture_.y, 0));
    picture_.x = std::max(picture_.x, 0);
    picture_.y = std::max(picture_.y, 0);
    SDL_FillRect(surface_, nullptr, 0);
    sourceWidth_ = 0;  // maps made again for the next source
    return picture_.w > 0 && picture_.h > 0;
}

void SdlWindowSurface::mapSource(int width, int height) {
    if (sourceWidth_ == width && sourceHeight_ == height) return;
    sourceWidth_ = width;
    sourceHeight_ = height;
    // The full picture is 320x240 of a 4:3 monitor: `height` source rows fill it.
    const SDL_Rect full = pictureRect(surface_->w, surface_->h, integerScale_);
    columnOf_.resize(picture_.w);
    rowOf_.resize(picture_.h);
    for (int x = 0; x < picture_.w; ++x) columnOf_[x] = int(int64_t(x) * width / full.w);
    for (int y = 0; y < picture_.h; ++y) rowOf_[y] = int(int64_t(y) * height / full.h);
}

void SdlWindowSurface::draw(const std::vector<SDL_Rect>& sourceRects, const uint32_t* image,
                            const std::array<uint32_t, 256>& argb) {
    std::vector<SDL_Rect>& bands = bands_;
    bands.clear();
    if (SDL_MUSTLOCK(surface_)) SDL_LockSurface(surface_);
    for (const SDL_Rect& source : sourceRects) {
        const auto yFirst = std::lower_bound(rowOf_.begin(), rowOf_.end(), source.y) - rowOf_.begin();
        const auto yEnd = std::upper_bound(rowOf_.begin(), rowOf_.end(), source.y + source.h - 1) - rowOf_.begin();
        const auto xFirst = std::lower_bound(columnOf_.begin(), columnOf_.end(), source.x) - columnOf_.begin();
        const auto xEnd =
            std::upper_bound(columnOf_.begin(), columnOf_.end(), source.x + source.w - 1) - columnOf_.begin();
        if (yFirst >= yEnd || xFirst >= xEnd) continue;
        const int width = int(xEnd - xFirst);
        line_.resize(std::size_t(width));
        int converted = -1;
        for (auto y = yFirst; y < yEnd; ++y) {
            const int row = rowOf_[y];
            if (row != converted) {
                const int* columns = &columnOf_[xFirst];
                if (!image && columnOf_.back() == picture_.w - 1) {
                    // One window pixel a screen pixel across: no column map to look through.
                    const uint8_t* in = &pixels_[std::size_t(row) * Screen::width + xFirst];
                    for (int x = 0; x < width; ++x) line_[x] = argb[in[x]];
                } else if (image) {
                    const uint32_t* in = image + std::size_t(row) * sourceWidth_;
                    for (int x = 0; x < width; ++x) line_[x] = in[columns[x]];
                } else {
                    const uint8_t* in = &pixels_[std::size_t(row) * Screen::width];
                    for (int x = 0; x < width; ++x) line_[x] = argb[in[columns[x]]];
                }
                converted = row;
            }
            auto* out = static_cast<uint8_t*>(surface_->pixels) + std::size_t(picture_.y + y) * surface_->pitch +
                        std::size_t(picture_.x + xFirst) * 4;
            std::memcpy(out, line_.data(), std::size_t(width) * 4);
        }
        bands.push_back({picture_.x + int(xFirst), picture_.y + int(yFirst), width, int(yEnd - yFirst)});
    }
    if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
    if (!bands.empty()) SDL_UpdateWindowSurfaceRects(window_, bands.data(), int(bands.size()));
}

namespace {

// The columns [first, last] of a row that differ, in steps of eight pixels;
// first > last when none does.
std::pair<int, int> changedColumns(const uint8_t* now, const uint8_t* was) {
    constexpr int words = Screen::width / 8;
    auto word = [](const uint8_t* p, int i) {
        uint64_t w;
        std::memcpy(&w, p + i * 8, 8);
        return w;
    };
    int first = 0, last = words - 1;
    while (first <= last && word(now, first) == word(was, first)) ++first;
    while (last >= first && word(now, last) == word(was, last)) --last;
    return {first * 8, last * 8 + 7};
}

}  // namespace

void SdlWindowSurface::present(const Screen& screen, bool whole) {
    if (whole || !surface_) {
        if (!layout()) return;
        whole = true;
    }
    std::vector<SDL_Rect>& rects = rects_;
    rects.clear();
    if (screen.mode() == ScreenMode::text) {
        int width = 0, height = 0;
        renderScreenArgb(screen, text_, width, height);
        graphics_ = false;
        mapSource(width, height);
        rects.push_back({0, 0, width, height});
        draw(rects, text_.data(), {});
    } else {
        if (!graphics_ || screen.palette() != palette_) whole = true;
        const uint8_t* now = screen.pixels();
        constexpr int row = Screen::width;
        if (whole) {
            rects.push_back({0, 0, Screen::width, Screen::height});
        } else {
            // Runs of changed rows, each as wide as its changes.
            for (int y = 0; y < Screen::height; ++y) {
                if (std::memcmp(now + y * row, &pixels_[y * row], row) == 0) continue;
                auto [first, last] = changedColumns(now + y * row, &pixels_[y * row]);
                if (first > last) continue;
                SDL_Rect& run = rects.empty() || rects.back().y + rects.back().h != y ? rects.emplace_back(
                                                                                            SDL_Rect{first, y, 0, 0})
                                                                                      : rects.back();
                const int right = std::max(run.x + run.w - 1, last);
                run.x = std::min(run.x, first);
                run.w = right - run.x + 1;
                run.h = y - run.y + 1;
            }
            if (rects.empty()) return;
        }
        std::memcpy(pixels_.data(), now, pixels_.size());
        palette_ = screen.palette();
        graphics_ = true;
        mapSource(Screen::width, Screen::height);
        draw(rects, nullptr, argbPalette(screen));
    }
    // After a new layout the bars around the picture go out too.
    if (whole) SDL_UpdateWindowSurface(window_);
}

}  // namespace korvalix

#include "host/sdl/sdl_window_surface.hpp"

#include <algorithm>
#include <cstring>

#include "host/screen_image.hpp"

namespace korvalix {

SdlWindowSurface::SdlWindowSurface(SDL_Window* window, PictureFilter filter) : window_(window), filter_(filter) {}

bool SdlWindowSurface::usable() {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return false;
    const SDL_PixelFormat* f = surface->format;
    return f->BytesPerPixel == 4 && f->Rmask == 0xFF0000 && f->Gmask == 0xFF00 && f->Bmask == 0xFF;
}

bool SdlWindowSurface::layout() {
    surface_ = usable() ? SDL_GetWindowSurface(window_) : nullptr;
    if (!surface_) return false;
    surfaceWidth_ = surface_->w;
    surfaceHeight_ = surface_->h;
    const PictureRect full = pictureIn(surface_->w, surface_->h, filter_);
    picture_ = {full.x, full.y, full.width, full.height};
    // The picture may stand out of a very small window: draw only what fits.
    picture_.w = std::min(picture_.w, surface_->w - std::max(picture_.x, 0));
    picture_.h = std::min(picture_.h, surface_->h - std::max(picture_.y, 0));
    picture_.x = std::max(picture_.x, 0);
    picture_.y = std::max(picture_.y, 0);
    SDL_FillRect(surface_, nullptr, 0);
    sourceWidth_ = 0;  // maps made again for the next source
    return picture_.w > 0 && picture_.h > 0;
}

void SdlWindowSurface::Taps::map(int pictureSize, int fullSize, int sourceSize, bool sharp) {
    of.resize(std::size_t(pictureSize));
    next.resize(std::size_t(pictureSize));
    weight.assign(std::size_t(pictureSize), 0);
    if (!sharp) {
        for (int i = 0; i < pictureSize; ++i) of[i] = next[i] = int(int64_t(i) * sourceSize / fullSize);
        return;
    }
    // A window pixel lies inside one screen pixel, or across the edge of two
    // (a window pixel is never wider than a screen pixel): it takes of each
    // as much as it covers. It looks as a whole-factor enlargement stretched
    // smoothly does (the renderer's way), with one blended pixel at an edge.
    for (int i = 0; i < pictureSize; ++i) {
        // Its left and right edge in 1/fullSize of a screen pixel.
        const int64_t left = int64_t(i) * sourceSize, right = left + sourceSize;
        const int64_t edge = (left / fullSize + 1) * fullSize;
        of[i] = int(left / fullSize);
        next[i] = right > edge && of[i] + 1 < sourceSize ? of[i] + 1 : of[i];
        weight[i] = next[i] == of[i] ? 0 : int((right - edge) * 256 / sourceSize);
    }
}

void SdlWindowSurface::mapSource(int width, int height) {
    if (sourceWidth_ == width && sourceHeight_ == height) return;
    sourceWidth_ = width;
    sourceHeight_ = height;
    // The full picture is 320x240 of a 4:3 monitor: `height` source rows fill it.
    const PictureRect full = pictureIn(surface_->w, surface_->h, filter_);
    const bool sharp = filter_ == PictureFilter::sharp;
    columns_.map(picture_.w, full.width, width, sharp);
    rows_.map(picture_.h, full.height, height, sharp);
}

namespace {

// `weight`/256 of q mixed into p, each channel apart.
inline uint32_t mix(uint32_t p, uint32_t q, int weight) {
    if (weight == 0) return p;
    const uint32_t w = uint32_t(weight), keep = 256 - w;
    const uint32_t redBlue = (((p & 0xFF00FF) * keep + (q & 0xFF00FF) * w) >> 8) & 0xFF00FF;
    const uint32_t green = (((p & 0x00FF00) * keep + (q & 0x00FF00) * w) >> 8) & 0x00FF00;
    return 0xFF000000u | redBlue | green;
}

}  // namespace

void SdlWindowSurface::draw(const std::vector<SDL_Rect>& sourceRects, const uint32_t* image,
                            const std::array<uint32_t, 256>& argb) {
    std::vector<SDL_Rect>& bands = bands_;
    bands.clear();
    const std::vector<int>& rowOf = rows_.of;
    const std::vector<int>& columnOf = columns_.of;
    const bool sharp = filter_ == PictureFilter::sharp;
    // One source row as the picture's columns show it, from xFirst on.
    auto convert = [&](int row, std::ptrdiff_t xFirst, int width, std::vector<uint32_t>& out) {
        out.resize(std::size_t(width));
        const int* columns = &columnOf[std::size_t(xFirst)];
        if (sharp) {
            const int* nexts = &columns_.next[std::size_t(xFirst)];
            const int* weights = &columns_.weight[std::size_t(xFirst)];
            auto at = [&](int column) {
                return image ? image[std::size_t(row) * sourceWidth_ + column]
                             : argb[pixels_[std::size_t(row) * Screen::width + column]];
            };
            for (int x = 0; x < width; ++x) out[x] = mix(at(columns[x]), at(nexts[x]), weights[x]);
        } else if (!image && columnOf.back() == picture_.w - 1) {
            // One window pixel a screen pixel across: no column map to look through.
            const uint8_t* in = &pixels_[std::size_t(row) * Screen::width + xFirst];
            for (int x = 0; x < width; ++x) out[x] = argb[in[x]];
        } else if (image) {
            const uint32_t* in = image + std::size_t(row) * sourceWidth_;
            for (int x = 0; x < width; ++x) out[x] = in[columns[x]];
        } else {
            const uint8_t* in = &pixels_[std::size_t(row) * Screen::width];
            for (int x = 0; x < width; ++x) out[x] = argb[in[columns[x]]];
        }
    };
    if (SDL_MUSTLOCK(surface_)) SDL_LockSurface(surface_);
    for (const SDL_Rect& source : sourceRects) {
        // A picture pixel shows its `of` and its `next` source pixel, which is
        // the same one or the one after.
        const auto yFirst = std::lower_bound(rows_.next.begin(), rows_.next.end(), source.y) - rows_.next.begin();
        const auto yEnd = std::upper_bound(rowOf.begin(), rowOf.end(), source.y + source.h - 1) - rowOf.begin();
        const auto xFirst =
            std::lower_bound(columns_.next.begin(), columns_.next.end(), source.x) - columns_.next.begin();
        const auto xEnd =
            std::upper_bound(columnOf.begin(), columnOf.end(), source.x + source.w - 1) - columnOf.begin();
        if (yFirst >= yEnd || xFirst >= xEnd) continue;
        const int width = int(xEnd - xFirst);
        int converted = -1, convertedNext = -1, convertedWeight = -1;
        for (auto y = yFirst; y < yEnd; ++y) {
            const int row = rowOf[y], next = rows_.next[y], weight = rows_.weight[y];
            if (row != converted || next != convertedNext || weight != convertedWeight) {
                convert(row, xFirst, width, line_);
                if (weight > 0) {
                    convert(next, xFirst, width, lower_);
                    for (int x = 0; x < width; ++x) line_[x] = mix(line_[x], lower_[x], weight);
                }
                converted = row;
                convertedNext = next;
                convertedWeight = weight;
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

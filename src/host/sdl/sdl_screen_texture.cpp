#include "host/sdl/sdl_screen_texture.hpp"

#include <cstring>

#include "host/screen_image.hpp"

namespace korvalix {

SdlScreenTexture::SdlScreenTexture(Uint32 windowFormat)
    : format_(windowFormat == SDL_PIXELFORMAT_RGB888 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_ARGB8888) {}

SdlScreenTexture::~SdlScreenTexture() { release(); }

void SdlScreenTexture::release() {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
}

bool SdlScreenTexture::resize(SDL_Renderer* renderer, int width, int height) {
    if (texture_ && width == width_ && height == height_) return false;
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer, format_, SDL_TEXTUREACCESS_STREAMING, width, height);
    width_ = width;
    height_ = height;
    return true;
}

void SdlScreenTexture::upload(int firstRow, int lastRow, const std::array<uint32_t, 256>& argb) {
    const SDL_Rect rows{0, firstRow, Screen::width, lastRow - firstRow + 1};
    void* memory = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, &rows, &memory, &pitch) != 0) return;
    for (int y = firstRow; y <= lastRow; ++y) {
        const uint8_t* in = &pixels_[std::size_t(y) * Screen::width];
        auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(memory) + std::size_t(y - firstRow) * pitch);
        for (int x = 0; x < Screen::width; ++x) out[x] = argb[in[x]];
    }
    SDL_UnlockTexture(texture_);
}

bool SdlScreenTexture::update(SDL_Renderer* renderer, const Screen& screen) {
    if (screen.mode() == ScreenMode::text) {
        int width = 0, height = 0;
        renderScreenArgb(screen, text_, width, height);
        resize(renderer, width, height);
        if (!texture_) return false;
        SDL_UpdateTexture(texture_, nullptr, text_.data(), width * 4);
        graphics_ = false;
        return true;
    }
    bool whole = resize(renderer, Screen::width, Screen::height) || !graphics_ || screen.palette() != palette_;
    if (!texture_) return false;
    const uint8_t* now = screen.pixels();
    constexpr std::size_t row = Screen::width;
    int first = 0, last = Screen::height - 1;
    if (!whole) {
        while (first <= last && std::memcmp(now + first * row, &pixels_[first * row], row) == 0) ++first;
        if (first > last) return false;
        while (std::memcmp(now + last * row, &pixels_[last * row], row) == 0) --last;
    }
    std::memcpy(&pixels_[first * row], now + first * row, (last - first + 1) * row);
    palette_ = screen.palette();
    graphics_ = true;
    upload(first, last, argbPalette(screen));
    return true;
}

}  // namespace korvalix

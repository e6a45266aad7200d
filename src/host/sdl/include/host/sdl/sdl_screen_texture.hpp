#pragma once
// The screen as a streaming texture. Only what changed since the last
// upload is converted and uploaded: in graphics mode the band of rows from
// the first changed one to the last, the whole picture after a new palette
// or mode; text mode is converted whole.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/screen.hpp"

namespace korvalix {

class SdlScreenTexture {
public:
    // `windowFormat`: a texture of the window's own 32-bit format is copied
    // to it without a per-pixel conversion (the software renderer).
    explicit SdlScreenTexture(Uint32 windowFormat = SDL_PIXELFORMAT_ARGB8888);
    ~SdlScreenTexture();
    SdlScreenTexture(const SdlScreenTexture&) = delete;
    SdlScreenTexture& operator=(const SdlScreenTexture&) = delete;

    // Brings the texture up to date; false when it already was.
    bool update(SDL_Renderer* renderer, const Screen& screen);
    SDL_Texture* texture() const { return texture_; }
    void release();

private:
    bool resize(SDL_Renderer* renderer, int width, int height);
    void upload(int firstRow, int lastRow, const std::array<uint32_t, 256>& argb);

    Uint32 format_;
    SDL_Texture* texture_ = nullptr;
    int width_ = 0, height_ = 0;
    bool graphics_ = false;  // what the texture holds now
    std::array<uint8_t, Screen::width * Screen::height> pixels_{};
    std::array<Rgb, 256> palette_{};
    std::vector<uint32_t> text_;
};

}  // namespace korvalix

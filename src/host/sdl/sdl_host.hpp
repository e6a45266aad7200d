#pragma once
// The window: 320x200 shown with the shape it had on a 4:3 monitor (each
// pixel 1.2 times as tall as wide), nearest-neighbour, resizable, Alt+Enter
// and --fullscreen for fullscreen, F12 for a screenshot. Real time is kept in
// step with virtual time by sleeping, never by spinning.
#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "host/sdl/sdl_screen_texture.hpp"
#include "platform/host.hpp"

namespace korvalix {

struct SdlHostSettings {
    bool fullscreen = false;
    int scale = 0;  // 0: about three times 320x240
    std::filesystem::path screenshotDirectory;
};

class SdlHost : public Host {
public:
    explicit SdlHost(const SdlHostSettings& settings);
    ~SdlHost() override;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    bool opened() const { return window_ != nullptr; }

    void present(const Screen& screen) override;
    void pumpInput(Keyboard& keyboard) override;
    void waitUntil(cost::Picos virtualTime) override;

private:
    void toggleFullscreen();
    void takeScreenshot();

    SdlHostSettings settings_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::optional<SdlScreenTexture> screenTexture_;
    bool keepsSurface_ = false;  // the software renderer: what was drawn stays between presents
    uint64_t shownChanges_ = 0;  // the screen's change count when it was last shown
    Uint64 lastPresent_ = 0;
    Uint64 lastPump_ = 0;
    bool exposed_ = true;
    Uint64 realStart_ = 0;      // performance counter at virtual time 0
    cost::Picos virtualAtStart_ = 0;
    const Screen* shown_ = nullptr;  // the screen last presented, for F12
};

}  // namespace korvalix

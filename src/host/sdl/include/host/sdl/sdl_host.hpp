#pragma once
// The window: 320x200 shown with the shape it had on a 4:3 monitor (each
// pixel 1.2 times as tall as wide), at the largest whole factor that fits
// (or filled with the sharp filter), resizable down to 320x240, Alt+Enter
// and --fullscreen for fullscreen, F12 for a screenshot. Real time is kept in
// step with virtual time by sleeping, never by spinning.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <filesystem>
#include <optional>
#include <vector>

#include "host/sdl/sdl_pads.hpp"
#include "host/sdl/sdl_remap.hpp"
#include "host/sdl/sdl_screen_texture.hpp"
#include "host/sdl/sdl_window_surface.hpp"
#include "host/settings_file.hpp"
#include "host/window_fit.hpp"
#include "platform/host.hpp"

namespace korvalix {

struct Game;

struct SdlHostSettings {
    bool fullscreen = false;
    int scale = 0;  // 0: about three times 320x240, or width x height
    int width = 0, height = 0;
    PictureFilter filter = PictureFilter::whole;
    std::filesystem::path screenshotDirectory;
    std::vector<Binding> keys;  // [keys]
    std::vector<Binding> pad;   // [pad]
};

class SdlHost : public Host {
public:
    explicit SdlHost(const SdlHostSettings& settings);
    ~SdlHost() override;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    bool opened() const { return window_ != nullptr; }

    // The window's events are looked at no more often than this: each look
    // asks the display server, and keys wait in the queue for the next poll anyway.
    static constexpr int eventIntervalMs = 10;
    // A resize this soon after the window's events are first looked at is
    // the window manager placing it, never the player's hand.
    static constexpr Uint32 windowManagerMs = 1500;

    // The game the window shows, for what its record tells the window and
    // the pads (paused, the speed just set, a pilot hit); null when it ends.
    void watch(const Game* game);
    // What the player changed of the window (its size, fullscreen), for
    // korvalix.ini; nothing when nothing changed.
    const WindowSettings& changedWindow() const { return changedWindow_; }
    SdlPads& pads() { return *pads_; }
    std::string title() const { return title_; }

    void present(const Screen& screen) override;
    void pumpInput(Keyboard& keyboard) override;
    void waitUntil(cost::Picos virtualTime) override;
    void holdLastScreen(const Screen& screen) override;
    // Netplay's word (waiting for the other pilot, playing on alone), in the title bar.
    void showStatus(const std::string& text) override {
        netStatus_ = text;
        showTitle(SDL_GetTicks());
    }

private:
    void toggleFullscreen();
    void takeScreenshot();
    void observeGame(const Keyboard& keyboard);
    void showTitle(Uint32 nowMs);
    void windowEvent(const SDL_WindowEvent& event);
    bool openRenderer();
    SDL_Rect pictureRect() const;

    SdlHostSettings settings_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::optional<SdlScreenTexture> screenTexture_;
    SDL_Texture* enlarged_ = nullptr;  // the sharp filter's whole-factor picture
    int enlargedWidth_ = 0, enlargedHeight_ = 0;
    std::optional<SdlWindowSurface> surface_;  // instead of a renderer, without a GPU
    bool keepsSurface_ = false;  // the software renderer: what was drawn stays between presents
    uint64_t shownChanges_ = 0;  // the screen's change count when it was last shown
    Uint64 lastPresent_ = 0;
    Uint64 lastPump_ = 0;
    bool exposed_ = true;
    Uint64 realStart_ = 0;      // performance counter at virtual time 0
    cost::Picos virtualAtStart_ = 0;
    const Screen* shown_ = nullptr;  // the screen last presented, for F12

    KeyRemap keyRemap_;
    bool swallowText_ = false;  // the text of a remapped key press is not the game's
    std::optional<SdlPads> pads_;
    WindowSize firstSize_;
    WindowSettings changedWindow_;
    Uint32 firstLook_ = 0;             // when the window's events were first looked at
    bool sizedByWindowManager_ = false;  // it changed the size at once: a tiling one
    Uint32 lastMouseMove_ = 0;
    bool cursorShown_ = true;

    const Game* game_ = nullptr;
    bool inPlay_ = false;  // frames run: pads steer; otherwise they move the crosshair
    std::array<int16_t, 2> seenEnergy_{}, seenDestroyed_{};
    int16_t seenSpeed_ = 0;
    bool paused_ = false;
    Uint32 speedShownUntil_ = 0;
    Uint32 screenshotShownUntil_ = 0;
    std::string title_ = "Korvalix";
    std::string netStatus_;
};

}  // namespace korvalix

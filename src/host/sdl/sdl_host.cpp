#include "host/sdl/sdl_host.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "host/png_writer.hpp"
#include "host/screen_image.hpp"
#include "host/sdl/sdl_keys.hpp"
#include "platform/failure.hpp"
#include "platform/keyboard.hpp"
#include "platform/screen.hpp"

namespace korvalix {

namespace {

// Behind by more than this, the game gives up catching up (a dragged window,
// a suspended laptop) instead of racing through the backlog.
constexpr double maxLagSeconds = 0.25;
constexpr double minPresentInterval = 1.0 / 65.0;

}  // namespace

SdlHost::SdlHost(const SdlHostSettings& settings) : settings_(settings) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "korvalix: no window: %s\n", SDL_GetError());
        return;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    int scale = settings.scale > 0 ? settings.scale : 3;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("Korvalix", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * scale,
                               240 * scale, flags);
    if (!window_) {
        std::fprintf(stderr, "korvalix: no window: %s\n", SDL_GetError());
        return;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) {
        std::fprintf(stderr, "korvalix: no renderer: %s\n", SDL_GetError());
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        return;
    }
    SDL_RendererInfo info{};
    keepsSurface_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    screenTexture_.emplace(SDL_GetWindowPixelFormat(window_));
    // 320x200 shown as 320x240: the pixels keep the height they had on a 4:3 monitor.
    SDL_RenderSetLogicalSize(renderer_, 320, 240);
    if (settings.scale > 0) SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
    SDL_StartTextInput();
    realStart_ = SDL_GetPerformanceCounter();
}

SdlHost::~SdlHost() {
    screenTexture_.reset();  // before the renderer it belongs to
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void SdlHost::present(const Screen& screen) {
    shown_ = &screen;
    if (!renderer_) return;
    // Polls and scan-outs come well over 100 times a second; the display
    // needs a picture only when it changed, and no more often than it refreshes.
    const uint64_t changes = screen.changeCount();
    if (!exposed_ && changes == shownChanges_) return;
    Uint64 now = SDL_GetPerformanceCounter();
    if (!exposed_ && double(now - lastPresent_) < minPresentInterval * double(SDL_GetPerformanceFrequency()))
        return;
    lastPresent_ = now;
    shownChanges_ = changes;
    if (!screenTexture_->update(renderer_, screen) && !exposed_) return;
    // The software renderer draws into the window's own surface, which keeps
    // the black bars from the last clear; other renderers start each picture
    // on an undefined back buffer.
    if (exposed_ || !keepsSurface_) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
    }
    SDL_RenderCopy(renderer_, screenTexture_->texture(), nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    exposed_ = false;
}

void SdlHost::pumpInput(Keyboard& keyboard) {
    // A screen that polls without pause asks many thousand times a second;
    // the window's events need looking at every few milliseconds at most.
    Uint64 now = SDL_GetPerformanceCounter();
    if (now - lastPump_ < SDL_GetPerformanceFrequency() / 250) return;
    lastPump_ = now;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT: throw ProgramEnd{0};
            case SDL_WINDOWEVENT:
                exposed_ = true;  // resized, exposed, moved: draw again even if nothing changed
                break;
            case SDL_KEYDOWN: {
                const SDL_Keysym& key = event.key.keysym;
                if ((key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT)) {
                    if (!event.key.repeat) toggleFullscreen();
                    break;
                }
                if (key.sym == SDLK_F12) {
                    if (!event.key.repeat) takeScreenshot();
                    break;
                }
                if (key.mod & (KMOD_ALT | KMOD_GUI)) break;  // the desktop's shortcuts are not the game's
                keyboard.push(keyStringForKeyDown(key.sym, key.mod));
                break;
            }
            case SDL_TEXTINPUT:
                if (SDL_GetModState() & (KMOD_ALT | KMOD_GUI)) break;
                keyboard.push(keyStringForText(event.text.text));
                break;
            default: break;
        }
    }
}

void SdlHost::waitUntil(cost::Picos virtualTime) {
    const double frequency = double(SDL_GetPerformanceFrequency());
    double target = double(virtualTime - virtualAtStart_) / cost::second;
    double real = double(SDL_GetPerformanceCounter() - realStart_) / frequency;
    if (real - target > maxLagSeconds) {
        // Too far behind: let virtual time stand for now instead.
        realStart_ = SDL_GetPerformanceCounter();
        virtualAtStart_ = virtualTime;
        return;
    }
    // Sleep as soon as the game is two milliseconds ahead: a screen that
    // polls the keyboard without pause (the install dialog) would otherwise
    // spin. Oversleeping is made up at once, since the next wait finds the
    // game behind and does not sleep.
    double ahead = target - real;
    if (ahead > 0.002) SDL_Delay(Uint32(std::ceil(ahead * 1000.0)));
}

void SdlHost::toggleFullscreen() {
    Uint32 flags = SDL_GetWindowFlags(window_);
    SDL_SetWindowFullscreen(window_, (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void SdlHost::takeScreenshot() {
    if (!shown_) return;
    std::error_code error;
    std::filesystem::create_directories(settings_.screenshotDirectory, error);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    std::strftime(name, sizeof name, "korvalix-%Y%m%d-%H%M%S", &local);
    std::filesystem::path path = settings_.screenshotDirectory / (std::string(name) + ".png");
    for (int n = 2; std::filesystem::exists(path); ++n)
        path = settings_.screenshotDirectory / (std::string(name) + "-" + std::to_string(n) + ".png");
    if (writePng(path, renderScreen(*shown_))) std::fprintf(stderr, "korvalix: screenshot %s\n", path.c_str());
}

}  // namespace korvalix

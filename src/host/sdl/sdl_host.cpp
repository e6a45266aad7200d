#include "host/sdl/sdl_host.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "game/game.hpp"
#include "host/local_time.hpp"
#include "host/png_writer.hpp"
#include "host/stop_signals.hpp"
#include "host/screen_image.hpp"
#include "host/sdl/sdl_keys.hpp"
#include "host/sdl/sdl_opengl_probe.hpp"
#include "host/sdl/sdl_window_manager.hpp"
#include "platform/failure.hpp"
#include "platform/keyboard.hpp"
#include "platform/screen.hpp"
#include "platform/wide_text.hpp"

namespace korvalix {

namespace {

// Behind by more than this, the game gives up catching up (a dragged window,
// a suspended laptop) instead of racing through the backlog.
constexpr double maxLagSeconds = 0.25;
constexpr double minPresentInterval = 1.0 / 65.0;
// The desktop file's name, without .desktop.
constexpr const char* desktopId = "org.korvalix.Korvalix";

// The program's icon, the one the desktop menu shows, drawn by the art builder.
constexpr int windowIconSize = 64;
constexpr unsigned char windowIcon[] = {
#include "window_icon.inc"
};
static_assert(sizeof windowIcon == windowIconSize * windowIconSize * 4);

void setWindowIcon(SDL_Window* window) {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(windowIcon), windowIconSize,
                                                           windowIconSize, 32, windowIconSize * 4,
                                                           SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;  // a window without its icon still plays
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

}  // namespace

namespace {

// SDL falls back to drivers that show nothing (offscreen, dummy) when no
// display answers: a player would wait for a window that never comes.
bool invisibleVideo() {
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string_view name = driver ? driver : "";
    return name == "offscreen" || name == "dummy" || name == "evdev";
}

// X11 and Wayland name their display in the environment; Windows and macOS
// always have one.
bool displayNamed() {
#if defined(_WIN32) || defined(__APPLE__)
    return true;
#else
    return SDL_getenv("DISPLAY") || SDL_getenv("WAYLAND_DISPLAY");
#endif
}

void sayNoDisplay() {
    std::fprintf(stderr,
                 "korvalix: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set);\n"
                 "korvalix: to play without a window, use --headless --script FILE\n");
}

}  // namespace

SdlHost::SdlHost(const SdlHostSettings& settings) : settings_(settings), keyRemap_(settings.keys) {
    // SIGINT and SIGTERM are ours: they end the game as closing the window does.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The name the desktop knows the program by, that of its desktop file:
    // the X class and the Wayland app id. SDL reads them from the
    // environment as its video starts; a player's own values stay.
    SDL_setenv("SDL_VIDEO_X11_WMCLASS", desktopId, 0);
    SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", desktopId, 0);
    const char* askedDriver = SDL_getenv("SDL_VIDEODRIVER");
    const bool display = displayNamed();
    // Without a GPU, OpenGL is Mesa's software rasteriser inside this
    // process, and costs far more than drawing on the window's own surface.
    // A renderer the player names (SDL_RENDER_DRIVER) is used as named.
    const bool softwareOnly = !SDL_getenv("SDL_RENDER_DRIVER") && (!display || openGlIsSoftware());
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (!askedDriver && !display) sayNoDisplay();
        else std::fprintf(stderr, "korvalix: no window: %s\n", SDL_GetError());
        return;
    }
    if (!askedDriver && invisibleVideo()) {
        sayNoDisplay();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    WindowSize asked{320 * 3, 240 * 3};
    if (settings.scale > 0) asked = {320 * settings.scale, 240 * settings.scale};
    else if (settings.width > 0 && settings.height > 0) asked = {settings.width, settings.height};
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {};
    firstSize_ = fitWindow(asked, settings.scale > 0 ? settings.scale : 0, {usable.w, usable.h});
    firstSize_.width = std::max(firstSize_.width, smallestWindow.width);
    firstSize_.height = std::max(firstSize_.height, smallestWindow.height);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("Korvalix", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, firstSize_.width,
                               firstSize_.height, flags);
    if (!window_) {
        std::fprintf(stderr, "korvalix: no window: %s\n", SDL_GetError());
        return;
    }
    SDL_SetWindowMinimumSize(window_, smallestWindow.width, smallestWindow.height);
    setWindowIcon(window_);
    setWindowTitle(window_, title_);
    if (softwareOnly) {
        // The surface goes straight to the display, not through a texture
        // of a GL renderer that SDL would otherwise put behind it.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        surface_.emplace(window_, settings.filter);
        if (!surface_->usable()) surface_.reset();
    }
    if (!surface_ && !openRenderer()) {
        std::fprintf(stderr, "korvalix: no renderer: %s\n", SDL_GetError());
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        return;
    }
    SDL_StartTextInput();
    if (settings.fullscreen) {
        SDL_ShowCursor(SDL_DISABLE);
        cursorShown_ = false;
    }
    pads_.emplace(settings.pad);
    realStart_ = SDL_GetPerformanceCounter();
    lastMouseMove_ = SDL_GetTicks();
}

bool SdlHost::openRenderer() {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) return false;
    SDL_RendererInfo info{};
    keepsSurface_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    if (keepsSurface_) {
        // SDL's software renderer: the window's own surface, drawn band by
        // band, is cheaper than its whole pictures.
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        surface_.emplace(window_, settings_.filter);
        if (surface_->usable()) return true;
        surface_.reset();
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (!renderer_) return false;
    }
    screenTexture_.emplace(SDL_GetWindowPixelFormat(window_));
    return true;
}

SdlHost::~SdlHost() {
    pads_.reset();
    screenTexture_.reset();  // before the renderer it belongs to
    if (enlarged_) SDL_DestroyTexture(enlarged_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

SDL_Rect SdlHost::pictureRect() const {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    const PictureRect picture = pictureIn(width, height, settings_.filter);
    return {picture.x, picture.y, picture.width, picture.height};
}

void SdlHost::present(const Screen& screen) {
    shown_ = &screen;
    if (!renderer_ && !surface_) return;
    // Polls and scan-outs come well over 100 times a second; the display
    // needs a picture only when it changed, and no more often than it refreshes.
    const uint64_t changes = screen.changeCount();
    if (!exposed_ && changes == shownChanges_) return;
    Uint64 now = SDL_GetPerformanceCounter();
    if (!exposed_ && double(now - lastPresent_) < minPresentInterval * double(SDL_GetPerformanceFrequency()))
        return;
    lastPresent_ = now;
    shownChanges_ = changes;
    if (surface_) {
        surface_->present(screen, exposed_);
        exposed_ = false;
        return;
    }
    if (!screenTexture_->update(renderer_, screen) && !exposed_) return;
    // The software renderer draws into the window's own surface, which keeps
    // the black bars from the last clear; other renderers start each picture
    // on an undefined back buffer.
    if (exposed_ || !keepsSurface_) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
    }
    const SDL_Rect picture = pictureRect();
    SDL_Texture* texture = screenTexture_->texture();
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    if (settings_.filter == PictureFilter::sharp) {
        // Each screen pixel a whole number of pixels first, then one smooth
        // stretch to the window.
        int width = 0, height = 0;
        SDL_QueryTexture(texture, nullptr, nullptr, &width, &height);
        const int across = std::max(1, picture.w / width), down = std::max(1, picture.h / height);
        if (!enlarged_ || enlargedWidth_ != width * across || enlargedHeight_ != height * down) {
            if (enlarged_) SDL_DestroyTexture(enlarged_);
            enlargedWidth_ = width * across;
            enlargedHeight_ = height * down;
            enlarged_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                          enlargedWidth_, enlargedHeight_);
            if (enlarged_) SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
        }
        if (enlarged_ && SDL_SetRenderTarget(renderer_, enlarged_) == 0) {
            SDL_RenderCopy(renderer_, texture, nullptr, nullptr);
            SDL_SetRenderTarget(renderer_, nullptr);
            texture = enlarged_;
        } else {
            SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
        }
    }
    SDL_RenderCopy(renderer_, texture, nullptr, &picture);
    SDL_RenderPresent(renderer_);
    exposed_ = false;
}

void SdlHost::pumpInput(Keyboard& keyboard) {
    if (stopRequested()) throw ProgramEnd{0};
    observeGame(keyboard);
    // A screen that polls without pause asks many thousand times a second;
    // the window's events need looking at every few milliseconds at most,
    // and each look asks the display server once.
    Uint64 now = SDL_GetPerformanceCounter();
    if (now - lastPump_ < SDL_GetPerformanceFrequency() * eventIntervalMs / 1000) return;
    lastPump_ = now;
    const Uint32 nowMs = SDL_GetTicks();
    SDL_Event event;
    pads_->poll(nowMs);
    SDL_PumpEvents();
    // Events carry the time of the look that found them: the window
    // manager's first ones come with the first look, however slow the start.
    if (!firstLook_) firstLook_ = std::max<Uint32>(nowMs, 1);
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        switch (event.type) {
            case SDL_QUIT: throw ProgramEnd{0};
            case SDL_WINDOWEVENT:
                exposed_ = true;  // resized, exposed, moved: draw again even if nothing changed
                windowEvent(event.window);
                break;
            case SDL_MOUSEMOTION:
                lastMouseMove_ = nowMs;
                if (!cursorShown_ && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP)) {
                    SDL_ShowCursor(SDL_ENABLE);
                    cursorShown_ = true;
                }
                break;
            case SDL_KEYDOWN: {
                const SDL_Keysym& key = event.key.keysym;
                swallowText_ = false;
                if ((key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT)) {
                    if (!event.key.repeat) toggleFullscreen();
                    break;
                }
                if (key.sym == SDLK_F12) {
                    if (!event.key.repeat) takeScreenshot();
                    break;
                }
                if (key.mod & (KMOD_ALT | KMOD_GUI)) break;  // the desktop's shortcuts are not the game's
                // A remapped key gives its action's key and not its own
                // character; a typed line takes every key as it is.
                if (const KeyString* remapped = keyboard.readingLine() ? nullptr : keyRemap_.find(key.sym)) {
                    keyboard.push(*remapped);
                    swallowText_ = true;
                    break;
                }
                keyboard.push(keyStringForKeyDown(key.sym, key.mod));
                break;
            }
            case SDL_TEXTINPUT:
                if (swallowText_) {
                    swallowText_ = false;
                    break;
                }
                if (SDL_GetModState() & (KMOD_ALT | KMOD_GUI)) break;
                keyboard.push(keyStringForText(event.text.text));
                break;
            case SDL_CONTROLLERDEVICEADDED:
            case SDL_CONTROLLERDEVICEREMOVED:
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP:
            case SDL_CONTROLLERAXISMOTION: pads_->handle(event, keyboard, inPlay_, nowMs); break;
            default: break;
        }
    }
    pads_->repeat(keyboard, inPlay_, nowMs);
    // The pointer hides in fullscreen, and after two idle seconds in a window.
    if (cursorShown_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP ||
                         SDL_TICKS_PASSED(nowMs, lastMouseMove_ + 2000))) {
        SDL_ShowCursor(SDL_DISABLE);
        cursorShown_ = false;
    }
    showTitle(nowMs);
}

void SdlHost::watch(const Game* game) {
    game_ = game;
    inPlay_ = false;
    paused_ = false;
    if (!game) return;
    // What the record holds now is where the game starts, not news.
    for (int i = 0; i < 2; ++i) {
        seenEnergy_[i] = game->state.pilots[i].energy;
        seenDestroyed_[i] = game->state.pilots[i].destroyed;
    }
    seenSpeed_ = game->state.gameSpeed;
}

// What the record says after each poll: whether frames run, a pilot hit,
// the pause, the speed.
void SdlHost::observeGame(const Keyboard&) {
    if (!game_) return;
    const GameState& state = game_->state;
    inPlay_ = game_->phase == Phase::play;
    paused_ = game_->phase == Phase::paused;
    for (int i = 0; i < 2; ++i) {
        const Pilot& pilot = state.pilots[i];
        if (inPlay_ && pilot.destroyed == 1 && seenDestroyed_[i] == 0) pads_->rumble(i + 1, true);
        else if (inPlay_ && pilot.energy < seenEnergy_[i]) pads_->rumble(i + 1, false);
        seenEnergy_[i] = pilot.energy;
        seenDestroyed_[i] = pilot.destroyed;
    }
    if (inPlay_ && state.gameSpeed != seenSpeed_) speedShownUntil_ = SDL_GetTicks() + 2000;
    seenSpeed_ = state.gameSpeed;
}

void SdlHost::showTitle(Uint32 nowMs) {
    std::string title = "Korvalix";
    if (screenshotShownUntil_ && !SDL_TICKS_PASSED(nowMs, screenshotShownUntil_)) title += " \u2014 Screenshot saved";
    else if (paused_) title += " \u2014 Paused";
    else if (game_ && speedShownUntil_ && !SDL_TICKS_PASSED(nowMs, speedShownUntil_))
        title += " \u2014 speed " + std::to_string(game_->state.gameSpeed);
    if (!netStatus_.empty()) title += " \u2014 " + netStatus_;
    if (title == title_) return;
    title_ = title;
    setWindowTitle(window_, title_);
}

void SdlHost::windowEvent(const SDL_WindowEvent& event) {
    // Only the player's own resizing of a floating window is kept in
    // korvalix.ini. A window manager that changes the size as the window
    // appears (a tiling one, or one that fits it to the screen) holds the
    // size itself for the whole run; maximised, snapped to a side or
    // fullscreen, the size is the window manager's too.
    if (event.event != SDL_WINDOWEVENT_RESIZED) return;
    if (sizedByWindowManager_) return;
    if (!SDL_TICKS_PASSED(event.timestamp, firstLook_ + windowManagerMs)) {
        sizedByWindowManager_ = true;
        return;
    }
    if (sizeHeldByWindowManager(window_)) return;
    if (event.data1 == firstSize_.width && event.data2 == firstSize_.height && !changedWindow_.width) return;
    changedWindow_.width = event.data1;
    changedWindow_.height = event.data2;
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
    if (ahead > 0.010) SDL_Delay(Uint32(std::ceil(ahead * 1000.0)));
}

void SdlHost::holdLastScreen(const Screen& screen) {
    if (!renderer_ && !surface_) return;
    exposed_ = true;
    present(screen);
    // Waiting on events sleeps: no core spins while the message is read. A
    // stop signal ends the wait as a key does.
    SDL_Event event;
    while (!stopRequested()) {
        if (!SDL_WaitEventTimeout(&event, 100)) continue;
        if (event.type == SDL_QUIT) return;
        if (event.type == SDL_KEYDOWN) {
            const SDL_Keysym& key = event.key.keysym;
            if ((key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT)) {
                if (!event.key.repeat) toggleFullscreen();
            } else if (key.sym == SDLK_F12) {
                if (!event.key.repeat) takeScreenshot();
            } else if (!(key.mod & (KMOD_ALT | KMOD_GUI))) {
                return;
            }
        }
        if (event.type == SDL_WINDOWEVENT || event.type == SDL_KEYDOWN) {
            exposed_ = true;
            present(screen);
        }
    }
}

void SdlHost::toggleFullscreen() {
    const bool fullscreen = !(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    changedWindow_.fullscreen = fullscreen;
    if (!fullscreen) lastMouseMove_ = SDL_GetTicks();
}

void SdlHost::takeScreenshot() {
    if (!shown_) return;
    const std::filesystem::path& folder = settings_.screenshotDirectory;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::time_t now = std::time(nullptr);
    const std::tm local = localTime(now);
    char name[64];
    std::strftime(name, sizeof name, "korvalix-%Y%m%d-%H%M%S", &local);
    std::filesystem::path path = folder / (std::string(name) + ".png");
    for (int n = 2; std::filesystem::exists(path); ++n)
        path = folder / (std::string(name) + "-" + std::to_string(n) + ".png");
    // The shape and the whole factor the window shows.
    int width = 0, height = 0;
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &width, &height);
    const int factor = surface_ ? surface_->factor() : wholeFactor(width, height);
    if (!writePng(path, fourByThree(renderScreen(*shown_), factor))) return;
    std::fprintf(stderr, "korvalix: screenshot %s\n", utf8Of(path).c_str());
    screenshotShownUntil_ = SDL_GetTicks() + 2000;
    showTitle(SDL_GetTicks());
}

}  // namespace korvalix

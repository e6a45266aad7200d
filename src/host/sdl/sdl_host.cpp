#include "host/sdl/sdl_host.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "game/game.hpp"
#include "host/local_time.hpp"
#include "host/png_writer.hpp"
#include "host/stop_signals.hpp"
#include "host/screen_image.hpp"
#include "host/sdl/sdl_keys.hpp"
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

SdlHost::SdlHost(const SdlHostSettings& settings) : settings_(settings), keyRemap_(settings.keys) {
    // SIGINT and SIGTERM are ours: they end the game as closing the window does.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "korvalix: no window: %s\n", SDL_GetError());
        return;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    WindowSize asked{320 * 3, 240 * 3};
    if (settings.scale > 0) asked = {320 * settings.scale, 240 * settings.scale};
    else if (settings.width > 0 && settings.height > 0) asked = {settings.width, settings.height};
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {};
    firstSize_ = fitWindow(asked, settings.scale > 0 ? settings.scale : 0, {usable.w, usable.h});
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("Korvalix", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, firstSize_.width,
                               firstSize_.height, flags);
    if (!window_) {
        std::fprintf(stderr, "korvalix: no window: %s\n", SDL_GetError());
        return;
    }
    setWindowIcon(window_);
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
    if (keepsSurface_) {
        // No GPU: the window's own surface, drawn band by band, is cheaper
        // than a software renderer's whole pictures.
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        surface_.emplace(window_, settings.scale > 0);
        if (!surface_->usable()) {
            surface_.reset();
            renderer_ = SDL_CreateRenderer(window_, -1, 0);
        }
    }
    if (renderer_) screenTexture_.emplace(SDL_GetWindowPixelFormat(window_));
    // 320x200 shown as 320x240: the pixels keep the height they had on a 4:3 monitor.
    if (renderer_) {
        SDL_RenderSetLogicalSize(renderer_, 320, 240);
        if (settings.scale > 0) SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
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

SdlHost::~SdlHost() {
    pads_.reset();
    screenTexture_.reset();  // before the renderer it belongs to
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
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
    SDL_RenderCopy(renderer_, screenTexture_->texture(), nullptr, nullptr);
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
    seenFrames_ = game->framesBegun;
    seenPolls_ = game->machine.keyboard.polls();
    for (int i = 0; i < 2; ++i) {
        seenEnergy_[i] = game->state.pilots[i].energy;
        seenDestroyed_[i] = game->state.pilots[i].destroyed;
    }
    seenSpeed_ = game->state.gameSpeed;
}

// What the record says after each poll: whether frames run, a pilot hit,
// the pause, the speed.
void SdlHost::observeGame(const Keyboard& keyboard) {
    if (!game_) return;
    const GameState& state = game_->state;
    // A frame polls once; screens (the key chart too) poll on their own.
    if (game_->framesBegun != seenFrames_) inPlay_ = true;
    else if (keyboard.polls() != seenPolls_) inPlay_ = false;
    seenFrames_ = game_->framesBegun;
    seenPolls_ = keyboard.polls();
    for (int i = 0; i < 2; ++i) {
        const Pilot& pilot = state.pilots[i];
        if (inPlay_ && pilot.destroyed == 1 && seenDestroyed_[i] == 0) pads_->rumble(i + 1, true);
        else if (inPlay_ && pilot.energy < seenEnergy_[i]) pads_->rumble(i + 1, false);
        seenEnergy_[i] = pilot.energy;
        seenDestroyed_[i] = pilot.destroyed;
    }
    if (inPlay_ && state.gameSpeed != seenSpeed_) speedShownUntil_ = SDL_GetTicks() + 2000;
    seenSpeed_ = state.gameSpeed;
    // The pause is the frame's "p" waiting for any key, before anything else polls.
    paused_ = inPlay_ && keyboard.waitingForKey() && (state.frameKey == "p" || state.frameKey == "P");
}

void SdlHost::showTitle(Uint32 nowMs) {
    std::string title = "Korvalix";
    if (paused_) title += " \u2014 Paused";
    else if (game_ && speedShownUntil_ && !SDL_TICKS_PASSED(nowMs, speedShownUntil_))
        title += " \u2014 speed " + std::to_string(game_->state.gameSpeed);
    if (title == title_) return;
    title_ = title;
    SDL_SetWindowTitle(window_, title_.c_str());
}

void SdlHost::windowEvent(const SDL_WindowEvent& event) {
    // The player's own resizing of a window, for korvalix.ini.
    if (event.event != SDL_WINDOWEVENT_RESIZED) return;
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) return;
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
    std::error_code error;
    std::filesystem::create_directories(settings_.screenshotDirectory, error);
    std::time_t now = std::time(nullptr);
    const std::tm local = localTime(now);
    char name[64];
    std::strftime(name, sizeof name, "korvalix-%Y%m%d-%H%M%S", &local);
    std::filesystem::path path = settings_.screenshotDirectory / (std::string(name) + ".png");
    for (int n = 2; std::filesystem::exists(path); ++n)
        path = settings_.screenshotDirectory / (std::string(name) + "-" + std::to_string(n) + ".png");
    if (writePng(path, renderScreen(*shown_))) std::fprintf(stderr, "korvalix: screenshot %s\n", utf8Of(path).c_str());
}

}  // namespace korvalix

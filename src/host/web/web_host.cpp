#include "host/web/web_host.hpp"

#include <emscripten.h>

#include <cmath>

#include "host/screen_image.hpp"
#include "host/web/web_keys.hpp"
#include "platform/keyboard.hpp"
#include "platform/screen.hpp"

// The page's side of the host (web/page.js): its event queue, its pads and its canvas.
// clang-format off
EM_JS(double, korvalixNow, (), { return performance.now(); });
EM_JS(int, korvalixNextKey, (char* code, int codeSize, char* key, int keySize), {
    const event = KorvalixPage.nextKey();
    if (!event) return 0;
    stringToUTF8(event.code, code, codeSize);
    stringToUTF8(event.key, key, keySize);
    return event.numLock ? 3 : 1;
});
EM_JS(int, korvalixPad, (float* axes), {
    const pad = KorvalixPage.pad();
    if (!pad) return -1;
    HEAPF32[axes >> 2] = pad.x;
    HEAPF32[(axes >> 2) + 1] = pad.y;
    return pad.buttons;
});
// How many times real time the game runs: 1, or more while a watched run is fast-forwarded.
EM_JS(double, korvalixPace, (), { return KorvalixPage.pace ? KorvalixPage.pace() : 1; });
EM_JS(void, korvalixDraw, (const uint32_t* pixels, int width, int height, int now), {
    const bytes = HEAPU8.slice(pixels, pixels + width * height * 4);
    KorvalixPage.draw(new Uint8ClampedArray(bytes.buffer), width, height, now);
});
// clang-format on

namespace korvalix {

namespace {

// Behind by more than this (a hidden tab, a stall), real time is taken up
// again from where the game stands instead of racing through the backlog.
constexpr double maxLagMilliseconds = 250;
// The page is never left without a turn for longer than this, even when
// the game is behind or runs at the headless pace.
constexpr double longestTurnMilliseconds = 50;
// The screen is looked at no more often than a display refreshes.
constexpr double minPresentMilliseconds = 1000.0 / 65.0;

constexpr unsigned bit(PadButton button) { return 1u << static_cast<unsigned>(button); }

}  // namespace

WebHost::WebHost(const WebHostSettings& settings) : settings_(settings) {
    realStart_ = korvalixNow();
    lastYield_ = realStart_;
}

bool WebHost::convert(const Screen& screen) {
    renderScreenArgb(screen, argb_, width_, height_);
    // ImageData wants red, green, blue, alpha in memory order.
    rgba_.resize(argb_.size());
    for (std::size_t i = 0; i < argb_.size(); ++i) {
        uint32_t c = argb_[i];
        rgba_[i] = 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
    }
    return width_ != shownWidth_ || height_ != shownHeight_ || rgba_ != shown_;
}

void WebHost::present(const Screen& screen) {
    double now = korvalixNow();
    if (now - lastPresent_ < minPresentMilliseconds) return;
    lastPresent_ = now;
    if (!convert(screen)) return;
    // The page copies the picture and puts it up at the next display refresh.
    korvalixDraw(rgba_.data(), width_, height_, 0);
    shown_ = rgba_;
    shownWidth_ = width_;
    shownHeight_ = height_;
}

void WebHost::showLast(const Screen& screen) {
    convert(screen);
    korvalixDraw(rgba_.data(), width_, height_, 1);
    shown_ = rgba_;
    shownWidth_ = width_;
    shownHeight_ = height_;
}

void WebHost::pumpInput(Keyboard& keyboard) {
    char code[32];
    char key[32];
    for (int event; (event = korvalixNextKey(code, sizeof code, key, sizeof key)) != 0;)
        keyboard.push(keyStringForKeyEvent(code, key, (event & 2) != 0));
    pumpPad(keyboard);
}

void WebHost::pumpPad(Keyboard& keyboard) {
    float axes[2] = {0, 0};
    int buttons = korvalixPad(axes);
    if (buttons < 0) {
        padHeld_ = 0;
        return;
    }
    unsigned held = 0;
    for (int index = 0; index < 17; ++index)
        if (buttons & (1 << index))
            if (std::optional<PadButton> button = padButtonForIndex(index)) held |= bit(*button);
    // The stick counts as the D-pad direction it leans to.
    if (StickDirection stick = stickDirection(axes[0], axes[1]); stick.held) held |= bit(stick.button);
    // A press is a key; holding a button does not repeat it (steering lasts anyway).
    unsigned pressed = held & ~padHeld_;
    padHeld_ = held;
    for (int b = 0; b <= static_cast<int>(PadButton::dpadRight); ++b)
        if (pressed & (1u << b)) keyboard.push(keyStringForPadButton(static_cast<PadButton>(b)));
}

void WebHost::yieldToPage(double milliseconds) {
    emscripten_sleep(static_cast<unsigned>(milliseconds));
    lastYield_ = korvalixNow();
}

void WebHost::waitUntil(cost::Picos virtualTime) {
    double now = korvalixNow();
    if (!settings_.paced) {
        if (now - lastYield_ > longestTurnMilliseconds) yieldToPage(0);
        return;
    }
    // A change of pace starts the count again from here.
    if (double pace = korvalixPace(); pace != pace_) {
        pace_ = pace;
        realStart_ = now;
        virtualAtStart_ = virtualTime;
    }
    double target = double(virtualTime - virtualAtStart_) / double(cost::millisecond) / pace_;
    double real = now - realStart_;
    if (real - target > maxLagMilliseconds) {
        realStart_ = now;
        virtualAtStart_ = virtualTime;
        target = real = 0;
    }
    // Sleep as soon as the game is two milliseconds ahead, as the window does;
    // a sleep is the page's turn to run its events and draw.
    double ahead = target - real;
    if (ahead > 2) yieldToPage(std::ceil(ahead));
    else if (now - lastYield_ > longestTurnMilliseconds) yieldToPage(0);
}

}  // namespace korvalix

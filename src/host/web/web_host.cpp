#include "host/web/web_host.hpp"

#include <emscripten.h>

#include <cmath>
#include <cstring>

#include "host/screen_image.hpp"
#include "host/web/web_keys.hpp"
#include "platform/keyboard.hpp"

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
EM_JS(int, korvalixPadsConnected, (), { return KorvalixPage.padsConnected(); });
EM_JS(int, korvalixPad, (float* axes), {
    const pad = KorvalixPage.pad();
    if (!pad) return -1;
    HEAPF32[axes >> 2] = pad.x;
    HEAPF32[(axes >> 2) + 1] = pad.y;
    return pad.buttons;
});
// How many times real time the game runs: 1, or more while a watched run is fast-forwarded.
EM_JS(double, korvalixPace, (), { return KorvalixPage.pace ? KorvalixPage.pace() : 1; });
EM_JS(void, korvalixDraw, (const uint32_t* pixels, int width, int height), {
    KorvalixPage.draw(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), width, height);
});
EM_JS(void, korvalixStatus, (const char* text), { KorvalixPage.note('status', text ? UTF8ToString(text) : null); });
EM_JS(void, korvalixReadingLine, (int reading), { KorvalixPage.readingLine(!!reading); });
// Resolves at the page's next input, or after `milliseconds` unless that is negative.
EM_ASYNC_JS(void, korvalixRest, (double milliseconds), { await KorvalixPage.rest(milliseconds); });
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
// A screen that polls and has not changed for this long waits for a key:
// the title, the pictures that wait for the space bar, the end screens.
constexpr cost::Picos stillScreen = 250 * cost::millisecond;
// With a pad connected, a rest ends to look at it once per display refresh.
constexpr double padLookMilliseconds = 1000.0 / 60.0;

constexpr unsigned bit(PadButton button) { return 1u << static_cast<unsigned>(button); }

}  // namespace

WebHost::WebHost(const WebHostSettings& settings) : settings_(settings) {
    realStart_ = korvalixNow();
    lastYield_ = realStart_;
}

bool WebHost::sameAsShown(const Screen& screen) const {
    if (screen.mode() != shownMode_ || rgba_.empty()) return false;
    if (screen.mode() == ScreenMode::text) return screen.textCells() == shownCells_;
    return std::memcmp(screen.pixels(), shownPixels_.data(), shownPixels_.size()) == 0 &&
           screen.palette() == shownPalette_;
}

void WebHost::draw(const Screen& screen) {
    int width = Screen::width, height = Screen::height;
    // ImageData wants red, green, blue, alpha in memory order.
    auto rgba = [](uint32_t argb) { return 0xFF000000u | ((argb & 0xFFu) << 16) | (argb & 0xFF00u) | ((argb >> 16) & 0xFFu); };
    if (screen.mode() == ScreenMode::graphics) {
        std::array<uint32_t, 256> palette = argbPalette(screen);
        for (uint32_t& c : palette) c = rgba(c);
        rgba_.resize(std::size_t(width) * height);
        const uint8_t* pixels = screen.pixels();
        for (std::size_t i = 0; i < rgba_.size(); ++i) rgba_[i] = palette[pixels[i]];
        shownPixels_.assign(pixels, pixels + rgba_.size());
        shownPalette_ = screen.palette();
    } else {
        renderScreenArgb(screen, rgba_, width, height);
        for (uint32_t& c : rgba_) c = rgba(c);
        shownCells_ = screen.textCells();
    }
    shownMode_ = screen.mode();
    // The page puts the picture up at once; the display shows it at its next refresh.
    korvalixDraw(rgba_.data(), width, height);
}

void WebHost::present(const Screen& screen) {
    screen_ = &screen;
    double now = korvalixNow();
    if (now - lastPresent_ < minPresentMilliseconds) {
        pending_ = true;
        return;
    }
    lastPresent_ = now;
    pending_ = false;
    if (sameAsShown(screen)) return;
    draw(screen);
    lastChange_ = now_;
}

void WebHost::showLast(const Screen& screen) {
    draw(screen);
    pending_ = false;
}

void WebHost::showStatus(const std::string& text) { korvalixStatus(text.empty() ? nullptr : text.c_str()); }

void WebHost::pumpInput(Keyboard& keyboard) {
    live_ = keyboard.live();
    waitingForKey_ = keyboard.waitingForKey();
    if (keyboard.readingLine() != readingLine_) {
        readingLine_ = keyboard.readingLine();
        korvalixReadingLine(readingLine_);
    }
    char code[32];
    char key[32];
    for (int event; (event = korvalixNextKey(code, sizeof code, key, sizeof key)) != 0;) {
        keyboard.push(keyStringForKeyEvent(code, key, (event & 2) != 0));
        lastChange_ = now_;
    }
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
    if (held != padHeld_) lastChange_ = now_;
    padHeld_ = held;
    for (int b = 0; b <= static_cast<int>(PadButton::dpadRight); ++b)
        if (pressed & (1u << b)) keyboard.push(keyStringForPadButton(static_cast<PadButton>(b)));
}

void WebHost::yieldToPage(double milliseconds) {
    emscripten_sleep(static_cast<unsigned>(milliseconds));
    lastYield_ = korvalixNow();
}

// Only a key can change what comes next: the game waits for one, or polls
// on a screen that has stood still (a screen that animates by itself changes,
// a timed wait or a pause of counted loops is no poll). Scripts and the
// autopilot bring their own keys and never rest.
bool WebHost::restful() const {
    if (!settings_.paced || !live_) return false;
    if (cause_ == SyncCause::keyWait && waitingForKey_) return true;
    if (cause_ != SyncCause::poll || now_ - lastChange_ < stillScreen) return false;
    return screen_ && (!pending_ || sameAsShown(*screen_));
}

void WebHost::rest(cost::Picos virtualTime) {
    // What the game drew last goes up before the page rests.
    if (screen_ && !sameAsShown(*screen_)) draw(*screen_);
    pending_ = false;
    korvalixRest(korvalixPadsConnected() ? padLookMilliseconds : -1);
    realStart_ = lastYield_ = korvalixNow();
    virtualAtStart_ = virtualTime;
}

void WebHost::waitUntil(cost::Picos virtualTime) {
    now_ = virtualTime;
    if (restful()) {
        rest(virtualTime);
        return;
    }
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

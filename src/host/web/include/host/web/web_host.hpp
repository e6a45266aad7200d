#pragma once
// The page: the screen drawn into the first <canvas> (its backing store holds
// exactly the screenshot's pixels), keys, pads and touch controls from the
// page's own code, and real time kept in step with virtual time by sleeping,
// which hands the page back to the browser. The page draws at most once per
// display refresh and only when the screen changed. While only a key can
// change what the game does next (a wait for a key, or a screen that polls
// and stays still) the page rests until input comes, so that an idle page
// costs next to nothing.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/host.hpp"
#include "platform/screen.hpp"

namespace korvalix {

struct WebHostSettings {
    bool paced = true;  // false: as fast as the headless host (fast=1)
};

class WebHost : public Host {
public:
    explicit WebHost(const WebHostSettings& settings);

    void syncing(SyncCause cause) override { cause_ = cause; }
    void present(const Screen& screen) override;
    void pumpInput(Keyboard& keyboard) override;
    void waitUntil(cost::Picos virtualTime) override;

    // At the end of a run: the last screen goes onto the canvas at once.
    void showLast(const Screen& screen) override;
    // A note under the picture (empty: none).
    void showStatus(const std::string& text) override;

private:
    void pumpPad(Keyboard& keyboard);
    void yieldToPage(double milliseconds);
    // Until input comes (or a pad's next look, with a pad connected); real
    // time is then taken up again from where the game stands.
    void rest(cost::Picos virtualTime);
    bool restful() const;
    void draw(const Screen& screen);
    bool sameAsShown(const Screen& screen) const;

    WebHostSettings settings_;
    SyncCause cause_ = SyncCause::poll;
    const Screen* screen_ = nullptr;  // the machine's, once presented
    std::vector<uint32_t> rgba_;
    // What the canvas shows now, as the screen held it.
    ScreenMode shownMode_ = ScreenMode::graphics;
    std::vector<uint8_t> shownPixels_;
    std::array<Rgb, 256> shownPalette_{};
    std::array<TextCell, 80 * 25> shownCells_{};
    bool pending_ = false;          // the screen changed since it was last drawn
    cost::Picos lastChange_ = 0;    // virtual time of the last change of the screen or key
    cost::Picos now_ = 0;           // virtual time of this sync
    double lastPresent_ = -1e9;     // milliseconds of the page's clock
    double lastYield_ = 0;
    double realStart_ = 0;          // the page's clock at virtual time virtualAtStart_
    cost::Picos virtualAtStart_ = 0;
    double pace_ = 1;               // virtual time per real time
    unsigned padHeld_ = 0;          // bit per PadButton, for presses rather than holds
    bool readingLine_ = false;       // as the page was last told
    bool live_ = false;              // the keys come from the player
    bool waitingForKey_ = false;     // the game waits for any key, without a time limit
};

}  // namespace korvalix

#pragma once
// The page: the screen drawn into the first <canvas> (its backing store holds
// exactly the screenshot's pixels), keys, pads and touch controls from the
// page's own code, and real time kept in step with virtual time by sleeping,
// which hands the page back to the browser. The page draws at most once per
// display refresh and only when the screen changed.
#include <cstdint>
#include <vector>

#include "platform/host.hpp"

namespace korvalix {

struct WebHostSettings {
    bool paced = true;  // false: as fast as the headless host (fast=1)
};

class WebHost : public Host {
public:
    explicit WebHost(const WebHostSettings& settings);

    void present(const Screen& screen) override;
    void pumpInput(Keyboard& keyboard) override;
    void waitUntil(cost::Picos virtualTime) override;

    // At the end of a run: the last screen goes onto the canvas at once.
    void showLast(const Screen& screen) override;

private:
    void pumpPad(Keyboard& keyboard);
    void yieldToPage(double milliseconds);
    bool convert(const Screen& screen);  // true when the picture differs from the one shown

    WebHostSettings settings_;
    std::vector<uint32_t> argb_;
    std::vector<uint32_t> rgba_;
    std::vector<uint32_t> shown_;  // what the canvas holds now
    int width_ = 0, height_ = 0;
    int shownWidth_ = 0, shownHeight_ = 0;
    double lastPresent_ = -1e9;    // milliseconds of the page's clock
    double lastYield_ = 0;
    double realStart_ = 0;         // the page's clock at virtual time virtualAtStart_
    cost::Picos virtualAtStart_ = 0;
    double pace_ = 1;              // virtual time per real time
    unsigned padHeld_ = 0;         // bit per PadButton, for presses rather than holds
};

}  // namespace korvalix

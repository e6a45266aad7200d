#pragma once
// No window, no audio, no real-time pacing: a whole game runs in seconds and
// the same script gives the same result every time.
#include "platform/host.hpp"

namespace korvalix {

class HeadlessHost : public Host {
public:
    void present(const Screen&) override {}
    void pumpInput(Keyboard&) override {}
    void waitUntil(cost::Picos) override {}
};

}  // namespace korvalix

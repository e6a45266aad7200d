#pragma once
// No window, no audio, no real-time pacing: a whole game runs in seconds and
// the same script gives the same result every time.
#include "host/stop_signals.hpp"
#include "platform/failure.hpp"
#include "platform/host.hpp"

namespace korvalix {

class HeadlessHost : public Host {
public:
    void present(const Screen&) override {}
    void pumpInput(Keyboard&) override {
        if (stopRequested()) throw ProgramEnd{0};
    }
    void waitUntil(cost::Picos) override {}
};

}  // namespace korvalix

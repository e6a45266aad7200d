#include "platform/machine.hpp"

#include "platform/host.hpp"

namespace korvalix {

void Machine::attachHost(Host* host) {
    if (!host) {
        keyboard.setHostSync(nullptr);
        clock.setScanOutHook(nullptr);
        return;
    }
    keyboard.setHostSync([this, host] {
        host->waitUntil(clock.now());
        host->pumpInput(keyboard);
        host->present(screen);
    });
    // During long stretches without a poll (explosions, typed texts) the host
    // still shows the screen 70 times a second of virtual time.
    clock.setScanOutHook([this, host] {
        host->waitUntil(clock.now());
        host->present(screen);
        host->pumpInput(keyboard);
    });
}

}  // namespace korvalix

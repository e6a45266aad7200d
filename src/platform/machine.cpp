#include "platform/machine.hpp"

#include "platform/host.hpp"

namespace korvalix {

void Machine::sync(SyncCause cause) {
    const cost::Picos now = clock.now();
    if (host_) {
        host_->syncing(cause);
        host_->waitUntil(now);
    }
    if (audio_) audio_->update(now);
    if (host_) host_->pumpInput(keyboard);
    keyboard.takeInput(cause);
    if (host_) host_->present(screen);
    if (cause == SyncCause::scanOut && scanOutWatcher_) scanOutWatcher_();
}

}  // namespace korvalix

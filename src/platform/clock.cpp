#include "platform/clock.hpp"

#include <cmath>

namespace korvalix {

float Clock::timer() const {
    double t = std::fmod(startOfDay_ + seconds(), 86400.0);
    return static_cast<float>(t);
}

void Clock::crossScanOut() {
    // Skip boundaries passed in one long step: one scan-out shows the screen once.
    while (nextScanOut_ <= now_) nextScanOut_ += cost::scanOut;
    if (syncPoint_) syncPoint_->sync(SyncCause::scanOut);
}

}  // namespace korvalix

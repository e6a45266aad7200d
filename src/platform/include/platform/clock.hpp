#pragma once
// One virtual clock for the whole machine. Every costed operation advances
// it; the host keeps real time in step (SDL) or ignores it (headless).
#include <cstdint>
#include "platform/sync.hpp"
#include "platform/timing.hpp"

namespace korvalix {

class Clock {
public:
    cost::Picos now() const { return now_; }

    // Advance virtual time; at every 70 Hz scan-out boundary crossed the
    // machine syncs (real time, audio, input, the screen shown).
    void advance(cost::Picos picos) {
        now_ += picos;
        if (now_ >= nextScanOut_) crossScanOut();
    }

    // timer(): seconds since midnight, single precision. The day starts at
    // `startOfDay` seconds (taken from the host clock, or 0 with a fixed seed).
    float timer() const;
    void setStartOfDay(double seconds) { startOfDay_ = seconds; }

    void connect(SyncPoint* syncPoint) { syncPoint_ = syncPoint; }
    double seconds() const { return static_cast<double>(now_) / cost::second; }

private:
    void crossScanOut();

    cost::Picos now_ = 0;
    cost::Picos nextScanOut_ = cost::scanOut;
    double startOfDay_ = 0;
    SyncPoint* syncPoint_ = nullptr;
};

}  // namespace korvalix

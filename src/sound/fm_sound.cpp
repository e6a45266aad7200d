#include "sound/fm_sound.hpp"

#include <adplug/temuopl.h>

#include <algorithm>

namespace korvalix {

namespace {

// A YM3812 reads its status with bits 1 and 2 set; the timer flags (bits 5
// to 7) stay clear because the game never starts a timer.
constexpr uint8_t idleStatus = 0x06;

// Emulating in slices keeps the core's work buffer small on a long render.
constexpr int64_t sliceSamples = 4096;

}  // namespace

FmSound::FmSound() : opl_(std::make_unique<CTemuopl>(sampleRate, true, false)) {
    // Power-on state: every register 0, waveform select off (register 0x01 is never written).
    opl_->init();
}

FmSound::~FmSound() = default;

int64_t FmSound::sampleAt(cost::Picos time) {
    if (time <= 0) return 0;
    // Split at whole seconds so that hours of virtual time do not overflow.
    return (time / cost::second) * sampleRate + (time % cost::second) * sampleRate / cost::second;
}

void FmSound::advanceTo(int64_t sample) {
    while (produced_ < sample) {
        int64_t count = std::min(sample - produced_, sliceSamples);
        std::size_t start = waiting_.size();
        waiting_.resize(start + static_cast<std::size_t>(count));
        opl_->update(waiting_.data() + start, static_cast<int>(count));
        produced_ += count;
    }
}

void FmSound::writeRegister(uint8_t reg, uint8_t value, cost::Picos at) {
    // Everything before the write sounds as the chip stood before it.
    advanceTo(sampleAt(at));
    opl_->write(reg, value);
}

uint8_t FmSound::status() const { return idleStatus; }

std::size_t FmSound::render(cost::Picos until, std::vector<int16_t>& out) {
    advanceTo(sampleAt(until));
    std::size_t count = waiting_.size();
    out.insert(out.end(), waiting_.begin(), waiting_.end());
    waiting_.clear();
    return count;
}

}  // namespace korvalix

#pragma once
// The YM3812 behind ports 0x388/0x389, emulated by MAME's OPL2 core and fed
// in virtual time: each register write takes effect at the sample of the
// moment it was made, so an effect starts exactly when the game played it,
// however seldom the host collects the audio.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ports.hpp"
#include "platform/timing.hpp"

class CTemuopl;

namespace korvalix {

class FmSound : public FmChip {
public:
    static constexpr int sampleRate = 44100;

    FmSound();
    ~FmSound() override;
    FmSound(const FmSound&) = delete;
    FmSound& operator=(const FmSound&) = delete;

    void writeRegister(uint8_t reg, uint8_t value, cost::Picos at) override;
    uint8_t status() const override;

    // Appends to `out` every sample up to the virtual time `until` (mono,
    // 16-bit) and returns how many it appended.
    std::size_t render(cost::Picos until, std::vector<int16_t>& out);

    // The sample a moment of virtual time falls in.
    static int64_t sampleAt(cost::Picos time);

private:
    void advanceTo(int64_t sample);

    std::unique_ptr<CTemuopl> opl_;
    int64_t produced_ = 0;          // samples made so far, taken or waiting
    std::vector<int16_t> waiting_;  // made before a write, not yet taken by render
};

}  // namespace korvalix

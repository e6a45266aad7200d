#pragma once
// The random generator: a 24-bit linear congruential generator, the kind the
// BASIC of the day used. Deterministic for a seed, so scripts replay exactly.
#include <cstdint>

namespace korvalix {

class Rnd {
public:
    void randomize(double seed);
    // A single uniform in [0, 1).
    float rnd() {
        state_ = (state_ * 214013u + 2531011u) & 0xFFFFFFu;
        return static_cast<float>(state_) / 16777216.0f;
    }
    uint32_t state() const { return state_; }

private:
    uint32_t state_ = 0x50000;
};

}  // namespace korvalix

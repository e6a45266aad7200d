#include "platform/rnd.hpp"

#include <cstring>

namespace korvalix {

// RANDOMIZE mixes the seed's bits into the middle of the generator's state,
// so neighbouring seeds give different sequences.
void Rnd::randomize(double seed) {
    float single = static_cast<float>(seed);
    uint32_t bits;
    std::memcpy(&bits, &single, sizeof bits);
    state_ = ((bits ^ (bits >> 16)) << 8 & 0xFFFF00u) | (state_ & 0xFFu);
}

}  // namespace korvalix

#pragma once
// The machine's numbers: 16-bit signed integers whose results outside
// -32768..32767 are the failure "Overflow", and singles stored into integers
// rounded to the nearest integer, halves to even.
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/failure.hpp"

namespace korvalix {

// An integer result: the failure "Overflow" when it does not fit 16 bits.
inline int16_t int16(int32_t value) {
    if (value < -32768 || value > 32767) throw Failure(Failure::overflow);
    return static_cast<int16_t>(value);
}

inline int16_t add16(int32_t a, int32_t b) { return int16(a + b); }
inline int16_t sub16(int32_t a, int32_t b) { return int16(a - b); }

// A single stored into an integer: round half to even, then the 16-bit check.
inline int16_t roundToInt16(float value) {
    float r = std::nearbyint(value);  // default rounding mode: to nearest, ties to even
    if (!(r >= -32768.0f && r <= 32767.0f)) throw Failure(Failure::overflow);
    return static_cast<int16_t>(r);
}

// Integer result kept at the top of its range instead of overflowing: used
// where a rising counter (score, energy) must never throw a player out of a game.
inline int16_t addSaturated16(int32_t a, int32_t b) {
    int32_t v = a + b;
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// A number in its printed form, on the screen and in files alike: a blank
// (or a minus), the digits, one blank.
inline std::string numberText(int value) {
    return (value < 0 ? "-" : " ") + std::to_string(value < 0 ? -static_cast<long>(value) : value) + " ";
}

}  // namespace korvalix

#pragma once
// What each costed operation of the emulated PC takes, in picoseconds of
// virtual time. This table is the one knob for the speed of the machine:
// the frame loop's busy wait, the typed texts, the explosions and the menu
// all pace themselves by these costs.
#include <cstdint>

namespace korvalix::cost {

using Picos = int64_t;
constexpr Picos microsecond = 1'000'000;
constexpr Picos millisecond = 1'000 * microsecond;
constexpr Picos second = 1'000 * millisecond;

constexpr Picos emptyLoopIteration = 80'000;         // one pass of a counted empty FOR loop
constexpr Picos putCall = 250 * microsecond;         // set-up of one sprite put
constexpr Picos putPixel = 500'000;                  // each pixel a put copies
constexpr Picos fillPixel = 50'000;                  // each pixel of a filled box, clear, view fill
constexpr Picos linePixel = 500'000;                 // each pixel of a line, box outline, pset
constexpr Picos circlePoint = 60 * microsecond;      // each step of an ellipse (BASIC worked it out in floating point)
constexpr Picos paintPixel = 1 * microsecond;        // each pixel a flood fill visits
constexpr Picos printCharacter = 350 * microsecond;  // one character cell printed
constexpr Picos capturePixel = 250'000;              // each pixel captured into a sprite block
constexpr Picos portAccess = 1 * microsecond;        // one in or out on the ISA bus
constexpr Picos pollKeyboard = 20 * microsecond;     // one poll of the keyboard queue
constexpr Picos fileByte = 2 * microsecond;          // each byte read from or written to a file
constexpr Picos gifPixel = 300'000;                  // each pixel the picture decoder stores

// The host shows the screen at least this often while the game runs without
// polling the keyboard (explosions, typed texts): the VGA's 70 Hz scan-out.
constexpr Picos scanOut = second / 70;
// A wait that ends on a key spends this long per poll while nothing comes.
constexpr Picos waitPollInterval = second / 70;

}  // namespace korvalix::cost

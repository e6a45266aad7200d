#pragma once
// The picture decoder's rules once more, written the slow and obvious way:
// a byte at a time, every string walked through the pixel stack, every pixel
// stored on its own. The fuzzer decodes each input with both and requires the
// same screen, palette and clock, so the game's fast decoder is held to the
// rules on inputs no one thought of.
#include <cstdint>
#include <span>

namespace korvalix {

struct Machine;

// As showGif: ends the program (ProgramEnd) after printing a refusal.
void showGifLiterally(Machine& machine, std::span<const uint8_t> bytes);

}  // namespace korvalix

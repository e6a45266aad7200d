#pragma once
// loadGif: shows one GIF87a picture from the current directory, with its
// palette, straight into screen memory.
#include <cstdint>
#include <span>
#include <string_view>

namespace korvalix {

struct Machine;

// Refused pictures print their one-line message at the text position and end
// the program with exit status 1 (ProgramEnd).
void loadGif(Machine& machine, std::string_view fileName);

// The decoder itself, on the bytes of a whole file: what loadGif does once
// the file is open. `--show` feeds it a host file; the fuzzer feeds it noise.
void showGif(Machine& machine, std::span<const uint8_t> bytes);

}  // namespace korvalix

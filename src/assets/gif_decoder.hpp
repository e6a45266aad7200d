#pragma once
// loadGif: shows one GIF87a picture from the current directory, with its
// palette, straight into screen memory.
#include <string_view>

namespace korvalix {

struct Machine;

// Refused pictures print their one-line message at the text position and end
// the program with exit status 1 (ProgramEnd).
void loadGif(Machine& machine, std::string_view fileName);

}  // namespace korvalix

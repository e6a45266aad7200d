#pragma once
// What the player reads on stderr when the program ends with status 1 or
// meets its first failure: one line a line of the message, each led by the
// program's name ("korvalix: File not found").
#include <string_view>

namespace korvalix {

void sayOnStderr(std::string_view message);

}  // namespace korvalix

#pragma once
// What the player reads on stderr when the program ends with status 1 or
// meets its first failure: one line a line of the message, each led by the
// program's name ("korvalix: File not found").
#include <string>
#include <string_view>

namespace korvalix {

void sayOnStderr(std::string_view message);

// A text from a file or a script, fit to quote in a message: each control
// byte (and DEL) as \xHH, so none reaches the terminal as itself.
std::string escapeControlBytes(std::string_view text);

}  // namespace korvalix

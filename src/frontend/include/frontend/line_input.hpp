#pragma once
// The prompted line input the name prompts use: the prompt, an echoed line,
// and "Redo from start" for a line that is not one field.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvalix {

struct Game;

// Prints `prompt` (and "? " when `questionMark`) at the text position, reads
// one line of at most `longest` characters and returns it as one text field.
// A line that is not one field is asked for again below.
std::string promptedLineInput(Game& game, std::string_view prompt, bool questionMark, std::size_t longest);

// The typed line as one field: blanks around it dropped, a leading double
// quote taking the text up to the next one and dropping what follows it.
// Empty when the line holds a comma, outside the quotes (a second field) or
// inside them (which the high-score files could not keep).
std::optional<std::string> takeNameField(std::string_view line);

}  // namespace korvalix

#pragma once
#include <cstddef>

namespace korvalix {
struct Game;
void enterNames(Game& game);

// The longest name each prompt takes. A high-score row is its six-character
// rank label, the name line, two blanks and the score (at most seven
// characters); these keep every row within 39 columns, for a two-player game
// the name line of both names joined by " & ".
constexpr std::size_t longestSoloName = 24;
constexpr std::size_t longestPairName = 10;
}  // namespace korvalix

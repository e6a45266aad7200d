#pragma once
// The help text, the key chart and the credits, each left with Esc.
#include <array>
#include <string>

namespace korvalix {
struct Game;
void showHelpText(Game& game);
void showKeys(Game& game);
void showCredits(Game& game);

// The twelve fields of "hlp.f", read as the names of a high-score table are.
std::array<std::string, 12> readHelpLines(Game& game);
}  // namespace korvalix

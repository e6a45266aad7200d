#pragma once
namespace korvalix {
struct Game;
void showHelpText(Game& game);
void showKeys(Game& game);
void showCredits(Game& game);
}  // namespace korvalix

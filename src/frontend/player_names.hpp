#pragma once
namespace korvalix {
struct Game;
void enterNames(Game& game);
}  // namespace korvalix

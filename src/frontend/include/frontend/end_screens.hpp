#pragma once
// The two endings of play when the helicopters are lost.
namespace korvalix {
struct Game;
void endByParachute(Game& game);
void endByCrash(Game& game);
}  // namespace korvalix

#pragma once
// The background: five drifting objects, lightning on the storm sky, stars at night.
namespace korvalix {
struct Game;
void resetScenery(Game& game);  // the five objects to their start positions (mission start)
void scrollScenery(Game& game);
void drawLightning(Game& game);
void drawStars(Game& game);
}  // namespace korvalix

#pragma once
// The world-map briefing before each mission and the banner after it.
namespace korvalix {
struct Game;
void briefMission(Game& game);
void missionAccomplished(Game& game);
}  // namespace korvalix

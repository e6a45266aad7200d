#include "frontend/briefings.hpp"

#include "game/game.hpp"

namespace korvalix {

void briefMission(Game&) {}
void missionAccomplished(Game&) {}

}  // namespace korvalix

#pragma once
// The world-map briefing before each mission and the banner after it.
#include <cstdint>
#include <string_view>

namespace korvalix {
struct Game;
void briefMission(Game& game);
void missionAccomplished(Game& game);

// Types `text` at (row, column) in `steps` steps, each reprinting the
// growing text from the start and then counting an empty loop.
void typeText(Game& game, std::string_view text, int row, int column, int steps, long iterations);
}  // namespace korvalix

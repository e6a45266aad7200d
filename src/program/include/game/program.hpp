#pragma once
// The start-up, the failure handlers in force and the three nested loops.
#include <functional>

#include "game/frame.hpp"

namespace korvalix {
struct Game;
// Runs the program until it ends; returns its exit status. ProgramEnd and a
// second failure are turned into the status here.
int runProgram(Game& game);
void resetGame(Game& game);     // top of the menu loop; ends by calling mainMenu
void startMission(Game& game);  // top of the mission loop

// Looks at the game after every frame (tests, benchmarks, tools); false
// stops play there.
using FrameObserver = std::function<bool(FrameOutcome outcome)>;
// The mission and frame loops: a mission starts, its frames run, and the
// next mission starts until a frame goes back to the menu. Returns the
// outcome of the last frame played.
FrameOutcome playMissions(Game& game, const FrameObserver& afterFrame = {});
}  // namespace korvalix

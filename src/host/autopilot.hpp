#pragma once
// A one-player game played unattended, for the whole-game test, the
// benchmarks and the screenshot tool: the game as the title menu leaves it
// (a pilot with a name, the installation directory current, a fixed seed),
// and a hand on the keyboard that presses a key at every frame's poll (fire,
// unless told otherwise) and answers the banners and briefings in between
// with Esc and the space bar in turn, which is what they wait for.
#include <functional>
#include <string>

#include "platform/keyboard.hpp"

namespace korvalix {

struct Game;

// The key for the poll of frame `frame` (counted from 1).
using FrameKeys = std::function<KeyString(long frame)>;

// Sets the game up, takes over its keyboard and shows the first briefing;
// the caller then runs the mission and frame loops.
void startAutopilotGame(Game& game, const std::string& pilotName, double seed, FrameKeys frameKeys = {});

}  // namespace korvalix

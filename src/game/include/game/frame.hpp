#pragma once
// One frame of play.
namespace korvalix {
struct Game;
enum class FrameOutcome { nextFrame, restartMission, backToMenu };
FrameOutcome runFrame(Game& game);
}  // namespace korvalix

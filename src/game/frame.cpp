#include "game/frame.hpp"

#include "game/game.hpp"

namespace korvalix {

FrameOutcome runFrame(Game& game) {
    ++game.framesBegun;
    return FrameOutcome::nextFrame;
}

}  // namespace korvalix

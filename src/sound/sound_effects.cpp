#include "sound/sound_effects.hpp"

#include "game/game.hpp"

namespace korvalix {

void playEffect(Game&, int) {}

}  // namespace korvalix

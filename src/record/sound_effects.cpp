#include "game/sound_effects.hpp"

#include "game/game.hpp"
#include "sound/fm_patches.hpp"

namespace korvalix {

void playEffect(Game& game, int effect) {
    // The switch is checked before anything else: a silent game never touches the chip.
    if (game.state.soundDisabled == 1) return;
    // The game plays only effects of its own table; anything else has no patch to write.
    if (effect < 0 || effect >= static_cast<int>(fmPatches.size())) return;
    writeFmPatch(game.machine.ports, fmPatches[static_cast<std::size_t>(effect)]);
}

}  // namespace korvalix

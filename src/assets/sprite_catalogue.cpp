#include "assets/sprite_catalogue.hpp"

#include "assets/gif_decoder.hpp"
#include "platform/machine.hpp"

namespace korvalix {

namespace {

constexpr bool everySpriteFitsItsStorage() {
    for (const SpriteRectangle& sprite : spriteRectangles) {
        const int pixels = (sprite.x2 - sprite.x1 + 1) * (sprite.y2 - sprite.y1 + 1);
        if (2 + (pixels + 1) / 2 > sprite.capacityWords) return false;
    }
    return true;
}
static_assert(everySpriteFitsItsStorage(), "a sprite rectangle outgrows the storage it was given");

}  // namespace

void captureSprites(Machine& machine, std::string_view sheet, SpriteCatalogue& sprites) {
    loadGif(machine, sheet);
    // Captures read the screen whatever the view: the missiles start in
    // column 0, left of the play view.
    for (const SpriteRectangle& sprite : spriteRectangles) {
        SpriteBlock& block = sprites.*sprite.block;
        block.capacityWords = sprite.capacityWords;
        machine.screen.capture(sprite.x1, sprite.y1, sprite.x2, sprite.y2, block);
    }
}

}  // namespace korvalix

#include "game/explosions.hpp"

#include "game/game.hpp"
#include "platform/numbers.hpp"
#include "game/sound_effects.hpp"

namespace korvalix {

namespace {

// Right of this column an explosion picture would not fit the view: the
// enemy just vanishes.
constexpr int16_t pictureLimitX = 260;

// Putting the picture again and again holds it on the screen: the game
// stands still for as long as the puts take.
constexpr int holdingPuts = 200;

struct CircleSeries {
    int16_t dx, dy;
    int16_t lastRadius;
    int colourKind3, colourKind4;
};
// Rings of growing radius, one after the other; kind 4 (a helicopter) in its own colours.
constexpr CircleSeries circleSeries[5] = {
    // centre    radii 1..  colour kind 3  colour kind 4
    {3, -5,      50,        50,            233},
    {5, -4,      50,        60,            254},
    {-3, 3,      30,        60,            233},
    {2, 2,       30,        50,            254},
    {3, 5,       30,        50,            233},
};

void holdPicture(Game& game, int16_t x, int16_t y, const SpriteBlock& picture, int effect) {
    Screen& screen = game.screen();
    playEffect(game, effect);
    for (int put = 0; put < holdingPuts; ++put) screen.put(x, y, picture);
    screen.fillBox(sub16(x, 10), sub16(y, 20), add16(x, 50), add16(y, 50), game.state.skyColour);
}

void growRings(Game& game, int16_t x, int16_t y, int kind) {
    Screen& screen = game.screen();
    const int16_t sky = game.state.skyColour;
    playEffect(game, 4);
    for (const CircleSeries& series : circleSeries) {
        const int colour = kind == 3 ? series.colourKind3 : series.colourKind4;
        for (int16_t radius = 1; radius <= series.lastRadius; ++radius)
            screen.circle(add16(x, series.dx), add16(y, series.dy), radius, colour);
    }
    // The whole play area becomes sky: every picture on it is gone.
    screen.setView(1, 1, 319, 199, sky, sky);
}

}  // namespace

void explode(Game& game) {
    const HitProbe probe = game.state.probe;
    const int16_t x = probe.x, y = probe.y, kind = probe.damage;
    if (kind == 1 && x < pictureLimitX) holdPicture(game, x, y, game.sprites.explosionA, 13);
    if (kind == 2 && x < pictureLimitX) holdPicture(game, x, y, game.sprites.explosionB, 17);
    if (x >= pictureLimitX)
        game.screen().fillBox(sub16(x, 5), sub16(y, 5), add16(x, 40), add16(y, 50), game.state.skyColour);
    // The big rings come whatever the column.
    if (kind == 3 || kind == 4) growRings(game, x, y, kind);
}

}  // namespace korvalix

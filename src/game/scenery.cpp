#include "game/scenery.hpp"

#include "game/game.hpp"
#include "platform/numbers.hpp"

namespace korvalix {

namespace {

enum class SceneryPicture { large, small };

struct SceneryStart {
    SceneryPicture picture;
    float x, y;
    float step;
};

// Three speeds give the background its depth.
constexpr SceneryStart sceneryObjects[5] = {
    // picture                 start x  start y  step per frame
    {SceneryPicture::large,    200,     120,     -2},
    {SceneryPicture::large,    250,     30,      -2},
    {SceneryPicture::small,    100,     140,     -4},
    {SceneryPicture::small,    50,      90,      -2},
    {SceneryPicture::small,    80,      80,      -3},
};

constexpr float wrapX = 4;          // an object left of this column leaves
constexpr float reentryX = 270;     // and comes back here
constexpr float reentrySpan = 160;  // at a random height 0..160
constexpr int16_t eraseWidth = 50, eraseHeight = 30;

struct Point {
    int16_t x, y;
};
constexpr Point stars[12] = {
    {100, 50}, {150, 10}, {200, 88}, {300, 111}, {10, 160}, {30, 180},
    {80, 190}, {130, 150}, {180, 120}, {240, 110}, {290, 60}, {310, 20},
};
constexpr int starColour = 255;

constexpr float boltCentreSpan = 300;
constexpr int boltRowStep = 5, boltLastRow = 175;
constexpr float boltSwing = 20;  // sideways offsets of -10..10
constexpr int boltColour = 255;
constexpr int16_t boltClearHalfWidth = 20, boltClearBottom = 185;

const SpriteBlock& pictureOf(const SpriteCatalogue& sprites, SceneryPicture picture) {
    return picture == SceneryPicture::large ? sprites.sceneryLarge : sprites.scenerySmall;
}

}  // namespace

void resetScenery(Game& game) {
    for (int i = 0; i < 5; ++i) game.state.scenery[i] = {sceneryObjects[i].x, sceneryObjects[i].y};
}

void scrollScenery(Game& game) {
    GameState& state = game.state;
    Screen& screen = game.screen();
    for (int i = 0; i < 5; ++i) state.scenery[i].x += sceneryObjects[i].step;
    for (int i = 0; i < 5; ++i)
        screen.put(roundToInt16(state.scenery[i].x), roundToInt16(state.scenery[i].y),
                   pictureOf(game.sprites, sceneryObjects[i].picture));
    // On the frame of the wrap the object is drawn at its last place and wiped
    // at once; it comes back one step left of the re-entry column next frame.
    for (SceneryObject& object : state.scenery) {
        if (object.x < wrapX) {
            // The far corner is worked out on the single and rounded after.
            screen.fillBox(roundToInt16(object.x), roundToInt16(object.y), roundToInt16(object.x + eraseWidth),
                           roundToInt16(object.y + eraseHeight), state.skyColour);
            object.x = reentryX;
            object.y = game.machine.rnd.rnd() * reentrySpan;
        }
    }
}

void drawLightning(Game& game) {
    Screen& screen = game.screen();
    Rnd& rnd = game.machine.rnd;
    const int16_t centre = roundToInt16(rnd.rnd() * boltCentreSpan);
    int16_t previousX = centre, previousY = 0;
    for (int16_t row = boltRowStep; row <= boltLastRow; row += boltRowStep) {
        const int16_t swing = roundToInt16(rnd.rnd() * boltSwing - boltSwing / 2);
        // Each segment starts two pixels right of where the one before ended.
        screen.line(add16(add16(centre, swing), 1), row, previousX, previousY, boltColour);
        previousX = sub16(add16(centre, swing), 1);
        previousY = row;
    }
    // One flash: the bolt is gone again before anything else is drawn.
    screen.fillBox(sub16(centre, boltClearHalfWidth), 0, add16(centre, boltClearHalfWidth), boltClearBottom,
                   game.state.skyColour);
}

void drawStars(Game& game) {
    for (const Point& star : stars) game.screen().pset(star.x, star.y, starColour);
}

}  // namespace korvalix

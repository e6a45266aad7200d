#pragma once
// A small game for the play tests: two pilots at their mission-start places,
// the play view painted in the sky colour, and every sprite a solid block of
// its own colour (100 + its place in the catalogue), so a test can tell from
// the screen which picture was put where. The sound switch is on and the
// ports are logged, so a test can tell which effects were played.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "game/game.hpp"
#include "platform/ports.hpp"
#include "game/sound_effects.hpp"

namespace korvalix::testing {

struct SpriteShape {
    SpriteBlock SpriteCatalogue::*block;
    int width, height;
};

// The catalogue's sprites with their sizes, in capture order.
inline constexpr SpriteShape spriteShapes[31] = {
    {&SpriteCatalogue::heliIntact, 49, 25},    {&SpriteCatalogue::heliDamaged, 49, 25},
    {&SpriteCatalogue::heliCritical, 49, 24},  {&SpriteCatalogue::parachute, 25, 40},
    {&SpriteCatalogue::sceneryLarge, 49, 25},  {&SpriteCatalogue::scenerySmall, 31, 19},
    {&SpriteCatalogue::missileLevel0, 19, 9},  {&SpriteCatalogue::missileLevel1, 19, 9},
    {&SpriteCatalogue::missileLevel2, 19, 8},  {&SpriteCatalogue::enemyShotA, 17, 9},
    {&SpriteCatalogue::enemyShotB, 17, 11},    {&SpriteCatalogue::enemyShotC, 19, 19},
    {&SpriteCatalogue::bossShot, 20, 19},      {&SpriteCatalogue::enemyA, 45, 22},
    {&SpriteCatalogue::enemyB, 45, 27},        {&SpriteCatalogue::enemyC, 39, 22},
    {&SpriteCatalogue::enemyD, 39, 24},        {&SpriteCatalogue::enemyE, 25, 46},
    {&SpriteCatalogue::enemyF, 23, 46},        {&SpriteCatalogue::enemyG, 30, 21},
    {&SpriteCatalogue::enemyH, 29, 23},        {&SpriteCatalogue::enemyI, 25, 47},
    {&SpriteCatalogue::guardianA, 35, 44},     {&SpriteCatalogue::guardianB, 40, 43},
    {&SpriteCatalogue::guardianC, 49, 49},     {&SpriteCatalogue::finalBoss, 33, 91},
    {&SpriteCatalogue::explosionA, 40, 23},    {&SpriteCatalogue::explosionB, 40, 26},
    {&SpriteCatalogue::powerUpEnergy, 10, 15}, {&SpriteCatalogue::powerUpShield, 10, 15},
    {&SpriteCatalogue::powerUpWeapon, 10, 15},
};

inline void fillSprites(SpriteCatalogue& sprites) {
    for (int i = 0; i < 31; ++i) {
        const SpriteShape& shape = spriteShapes[i];
        SpriteBlock& block = sprites.*shape.block;
        block.width = shape.width;
        block.height = shape.height;
        block.pixels.assign(static_cast<std::size_t>(shape.width * shape.height), static_cast<uint8_t>(100 + i));
    }
}

// The colour a fixture sprite is filled with.
inline int colourOf(const SpriteBlock& block) { return block.pixels.at(0); }

// The block's top-left and bottom-right corners show its colour at (x, y).
inline bool shownAt(const Screen& screen, const SpriteBlock& block, int x, int y) {
    const int colour = colourOf(block);
    return screen.pixel(x, y) == colour && screen.pixel(x + block.width - 1, y + block.height - 1) == colour;
}

// How many pixels of a rectangle (corners inclusive, clipped to the screen) have this colour.
inline int countColour(const Screen& screen, int x1, int y1, int x2, int y2, int colour) {
    int count = 0;
    for (int y = y1 < 0 ? 0 : y1; y <= y2 && y < Screen::height; ++y)
        for (int x = x1 < 0 ? 0 : x1; x <= x2 && x < Screen::width; ++x) count += screen.pixel(x, y) == colour;
    return count;
}

inline std::filesystem::path testDrive() { return KORVALIX_TEST_DRIVE; }

// What the ports see when these effects are played, in this order.
inline std::vector<PortAccess> effectPorts(std::initializer_list<int> effects) {
    Game reference(testDrive());
    std::vector<PortAccess> log;
    reference.machine.ports.setLog(&log);
    reference.state.soundDisabled = 0;
    for (int effect : effects) playEffect(reference, effect);
    return log;
}

struct TestGame {
    explicit TestGame(int players = 1, int16_t sky = 3) : owned(std::make_unique<Game>(testDrive())), game(*owned) {
        GameState& s = game.state;
        s.playerCount = static_cast<int16_t>(players);
        s.skyColour = sky;
        s.soundDisabled = 0;
        constexpr int16_t startY[2] = {80, 120};
        for (int i = 0; i < 2; ++i) {
            s.pilots[i].x = 100;
            s.pilots[i].y = startY[i];
            s.pilots[i].energy = 3000;
        }
        s.powerUpX = 290;
        fillSprites(game.sprites);
        game.screen().setMode(ScreenMode::graphics);
        game.screen().setView(1, 1, 319, 199, sky, sky);
        game.machine.ports.setLog(&portLog);
    }
    TestGame(const TestGame&) = delete;
    TestGame& operator=(const TestGame&) = delete;

    GameState& state() { return game.state; }
    Screen& screen() { return game.screen(); }
    Pilot& pilot(int number) { return game.state.pilots[number - 1]; }
    MissileSlot& missile(int number) { return pilot((number - 1) / 3 + 1).missiles[(number - 1) % 3]; }
    const SpriteCatalogue& sprites() const { return game.sprites; }

    std::unique_ptr<Game> owned;
    Game& game;
    std::vector<PortAccess> portLog;
};

}  // namespace korvalix::testing

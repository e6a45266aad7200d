#pragma once
// The record and the machine travel together: every operation of the game
// takes a Game by reference, and a test builds a fresh one in one line.
#include <filesystem>
#include <memory>
#include <optional>

#include "assets/sprite_catalogue.hpp"
#include "game/game_state.hpp"
#include "platform/machine.hpp"

namespace korvalix {

// The title menu's crosshair: its position and where it was last drawn.
struct MenuCursor {
    int16_t x = 150, y = 100;
    int16_t drawnX = 150, drawnY = 100;
};

struct Game {
    explicit Game(std::filesystem::path driveDirectory) : machine(std::move(driveDirectory)) {}

    Machine machine;
    GameState state;
    SpriteCatalogue sprites;
    std::optional<MenuCursor> menuCursor;  // once the menu has run
    long framesBegun = 0;                  // runFrame calls begun
    bool soundRequested = false;           // --sound: start-up leaves the switch off
    std::optional<double> fixedSeed;       // --seed: instead of the time of day
    // The pilot whose name is being typed (1 or 2; 0 otherwise): two
    // machines playing one game each type their own pilot's line.
    int namingPilot = 0;

    Screen& screen() { return machine.screen; }
    Keyboard& keyboard() { return machine.keyboard; }
    Files& files() { return machine.files; }
};

}  // namespace korvalix

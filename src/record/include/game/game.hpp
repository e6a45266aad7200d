#pragma once
// The record and the machine travel together: every operation of the game
// takes a Game by reference, and a test builds a fresh one in one line.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/sprite_catalogue.hpp"
#include "game/game_state.hpp"
#include "platform/machine.hpp"

namespace korvalix {

// The title menu's crosshair: its position and where it was last drawn.
struct MenuCursor {
    int16_t x = 150, y = 100;
    int16_t drawnX = 150, drawnY = 100;
};

// A score whose table another game on the same drive held for too long: it
// waits in the run and is entered at the next try.
struct WaitingScore {
    int16_t playerCount = 1;
    int16_t score = 0;
    std::string nameLine;
    bool told = false;  // the player has been told it waits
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
    std::vector<WaitingScore> waitingScores;
    // How long entering a score waits for another game that is entering its
    // own on the same drive.
    std::chrono::milliseconds tablePatience{5000};

    Screen& screen() { return machine.screen; }
    Keyboard& keyboard() { return machine.keyboard; }
    Files& files() { return machine.files; }
};

}  // namespace korvalix

#pragma once
// The record and the machine travel together: every operation of the game
// takes a Game by reference, and a test builds a fresh one in one line.
#include <chrono>
#include <filesystem>
#include <functional>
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

// Where the game is, for the hosts (pads steer in play and move the
// crosshair in screens; the title bar shows the pause). The game sets it;
// no rule reads it.
enum class Phase { screens, play, paused };

struct Game {
    explicit Game(std::filesystem::path driveDirectory) : machine(std::move(driveDirectory)) {}

    Machine machine;
    GameState state;
    SpriteCatalogue sprites;
    std::optional<MenuCursor> menuCursor;  // once the menu has run
    long framesBegun = 0;                  // runFrame calls begun
    Phase phase = Phase::screens;
    bool soundRequested = false;           // --sound: start-up leaves the switch off
    std::optional<double> fixedSeed;       // --seed: instead of the time of day
    std::vector<WaitingScore> waitingScores;
    // How long entering a score waits for another game that is entering its
    // own on the same drive.
    std::chrono::milliseconds tablePatience{5000};
    // The pilot whose name is being typed (1 or 2; 0 otherwise): two
    // machines playing one game each type their own pilot's line.
    int namingPilot = 0;
    // Told of every end of a game that records its score (a landing, a crash,
    // the last mission), before the table is read: --game-ends and the hall
    // of fame's verifier collect them. The game itself never looks.
    std::function<void(const Game&)> onGameEnd;

    Screen& screen() { return machine.screen; }
    Keyboard& keyboard() { return machine.keyboard; }
    Files& files() { return machine.files; }
};

// The phase for a stretch of the game; the one before comes back after it,
// however the stretch ends.
class PhaseScope {
public:
    PhaseScope(Game& game, Phase phase) : game_(game), before_(game.phase) { game.phase = phase; }
    ~PhaseScope() { game_.phase = before_; }
    PhaseScope(const PhaseScope&) = delete;
    PhaseScope& operator=(const PhaseScope&) = delete;

private:
    Game& game_;
    Phase before_;
};

}  // namespace korvalix

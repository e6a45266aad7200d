#pragma once
// What a run leaves behind for tests, benchmarks and bug reports: the raw
// screen, the whole game record as JSON, and a screenshot.
#include <filesystem>
#include <string>

#include "host/host_file.hpp"
#include <vector>

namespace korvalix {

struct Game;

// Graphics mode: 64000 palette indices row by row, then 768 bytes of
// palette (0..63); text mode: 4000 bytes of character and attribute pairs.
std::string screenDump(const Game& game);
std::string stateJson(const Game& game);
// Text as a JSON string, quotes included: bytes outside printable ASCII as \u00XX.
std::string jsonString(const std::string& text);

// One end of a game with its score, as --game-ends lists them.
struct GameEnd {
    long score = 0;
    int players = 0;
    std::vector<std::string> names;
    double virtualSeconds = 0;  // the game's own time when it ended
};
// {"virtualSeconds", "timeRanOut", "gameEnds": [{"score", "players", "names", "virtualSeconds"}]}
std::string gameEndsJson(const std::vector<GameEnd>& ends, double virtualSeconds, bool timeRanOut);
GameEnd gameEndOf(const Game& game);


}  // namespace korvalix

#pragma once
// What a run leaves behind for tests, benchmarks and bug reports: the raw
// screen, the whole game record as JSON, and a screenshot.
#include <filesystem>
#include <string>

namespace korvalix {

struct Game;

// Graphics mode: 64000 palette indices row by row, then 768 bytes of
// palette (0..63); text mode: 4000 bytes of character and attribute pairs.
std::string screenDump(const Game& game);
std::string stateJson(const Game& game);

bool writeFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace korvalix

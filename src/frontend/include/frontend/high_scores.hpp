#pragma once
// The two tables of the ten best games, "scores.1" (one player) and
// "scores.2" (two players), in the installation directory.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvalix {
struct Game;
// Games on one drive enter their scores one after another: reading,
// merging and writing a table is one section that holds the drive's lock.
// A game that cannot have the lock within its patience says so on stderr and
// keeps the score for the next try (the next score entered, or the end of
// the run).
void recordHighScore(Game& game);
// The scores still waiting, entered now if the lock can be had. False when
// some still wait.
bool enterWaitingScores(Game& game);
// The run's last try: what still cannot be entered is named on stderr.
void enterWaitingScoresAtEnd(Game& game);
void showHighScores(Game& game);

struct HighScoreRow {
    int16_t score = 0;
    std::string name;
    bool operator==(const HighScoreRow&) const = default;
};
// Rank I first. The rows stay best first only through the way rows are
// inserted: nothing sorts a table.
using HighScoreTable = std::array<HighScoreRow, 10>;

HighScoreTable readHighScoreTable(Game& game, std::string_view fileName);
void writeHighScoreTable(Game& game, std::string_view fileName, const HighScoreTable& table);
// Line 1 of a table file, without its CR LF: ranks I to IX fourteen
// characters each, rank X after them with no padding.
std::string highScoreLine(const HighScoreTable& table);
}  // namespace korvalix

#include "frontend/high_scores.hpp"

#include "frontend/open_file.hpp"
#include "platform/failure.hpp"
#include "game/game.hpp"
#include "platform/host_files.hpp"
#include "platform/last_words.hpp"
#include "platform/numbers.hpp"

namespace korvalix {

namespace {

constexpr std::array<const char*, 10> rankLabels = {
    "I   : ", "II  : ", "III : ", "IV  : ", "V   : ", "VI  : ", "VII : ", "VIII: ", "IX  : ", "X   : ",
};

// Each score but the last fills a print zone of fourteen characters.
constexpr std::size_t scoreZone = 14;

const char* tableFileFor(int playerCount) { return playerCount == 2 ? "scores.2" : "scores.1"; }

std::string waitingText(const WaitingScore& waiting) {
    return "the score " + std::to_string(waiting.score) + " of \"" + escapeControlBytes(waiting.nameLine) + "\" for " +
           tableFileFor(waiting.playerCount);
}

// Merges one score into its table, as the game always has.
void enterScore(Game& game, const WaitingScore& waiting) {
    const char* fileName = tableFileFor(waiting.playerCount);
    HighScoreTable table = readHighScoreTable(game, fileName);
    // The first rank strictly below: a tie goes after every row with its score.
    std::size_t rank = 0;
    while (rank < table.size() && table[rank].score >= waiting.score) ++rank;
    // Nothing qualifies: the file keeps its bytes.
    if (rank == table.size()) return;

    for (std::size_t below = table.size() - 1; below > rank; --below) table[below] = table[below - 1];
    table[rank] = {waiting.score, waiting.nameLine};
    writeHighScoreTable(game, fileName, table);
}

void printTable(Screen& screen, const HighScoreTable& table) {
    for (std::size_t rank = 0; rank < table.size(); ++rank) {
        screen.print(rankLabels[rank]);
        screen.print(table[rank].name);
        screen.print("  ");
        screen.printNumber(table[rank].score, true);
    }
}

}  // namespace

HighScoreTable readHighScoreTable(Game& game, std::string_view fileName) {
    HighScoreTable table;
    OpenFile file(game.files(), fileName, OpenMode::input);
    for (HighScoreRow& row : table) row.score = file->readNumberField();
    for (HighScoreRow& row : table) row.name = file->readField();
    file.close();
    return table;
}

std::string highScoreLine(const HighScoreTable& table) {
    std::string line;
    for (std::size_t rank = 0; rank < table.size(); ++rank) {
        std::string number = numberText(table[rank].score);
        line += number;
        if (rank + 1 < table.size()) line.append(scoreZone - number.size(), ' ');
    }
    return line;
}

void writeHighScoreTable(Game& game, std::string_view fileName, const HighScoreTable& table) {
    OpenFile file(game.files(), fileName, OpenMode::output);
    file->write(highScoreLine(table));
    file->writeLineEnd();
    for (const HighScoreRow& row : table) {
        file->write(row.name);
        file->writeLineEnd();
    }
    file.close();
}

void recordHighScore(Game& game) {
    if (game.onGameEnd) game.onGameEnd(game);
    const GameState& state = game.state;
    std::string nameLine = state.pilots[0].name;
    if (state.playerCount == 2) nameLine += " & " + state.pilots[1].name;
    game.waitingScores.push_back({state.playerCount, state.score, std::move(nameLine)});
    enterWaitingScores(game);
}

bool enterWaitingScores(Game& game) {
    if (game.waitingScores.empty()) return true;
    const DriveLock lock(game.files().root(), game.tablePatience);
    if (!lock.held()) {
        for (WaitingScore& waiting : game.waitingScores) {
            if (waiting.told) continue;
            sayOnStderr("another game on this drive is entering its score; " + waitingText(waiting) +
                        " waits and is entered at the next try");
            waiting.told = true;
        }
        return false;
    }
    // In the order the games ended. A score leaves the queue before its
    // table is read: a failure there loses it, as it always has.
    while (!game.waitingScores.empty()) {
        const WaitingScore waiting = std::move(game.waitingScores.front());
        game.waitingScores.erase(game.waitingScores.begin());
        enterScore(game, waiting);
        if (waiting.told) sayOnStderr(waitingText(waiting) + " is entered now");
    }
    return true;
}

void enterWaitingScoresAtEnd(Game& game) {
    try {
        if (enterWaitingScores(game)) return;
    } catch (const Failure& failure) {
        game.files().abandon();
        sayOnStderr(failure.described() + ": the waiting scores cannot be entered");
    }
    for (const WaitingScore& waiting : game.waitingScores)
        sayOnStderr(waitingText(waiting) + " could not be entered: another game held the drive to the end");
    game.waitingScores.clear();
}

void showHighScores(Game& game) {
    Screen& screen = game.screen();
    screen.setTextColour(200);
    // If "scores.2" is missing, the one-player table is already on the screen
    // when the failure is taken.
    HighScoreTable solo = readHighScoreTable(game, "scores.1");
    screen.clearAll();
    screen.print("One player game high score !", true);
    printTable(screen, solo);
    screen.print("", true);
    HighScoreTable pairs = readHighScoreTable(game, "scores.2");
    screen.print("Two player game high score !", true);
    printTable(screen, pairs);
    game.keyboard().waitFor(keys::esc);
}

}  // namespace korvalix

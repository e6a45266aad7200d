#include "support/shared_drive.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "support/command_run.hpp"
#include "support/file_bytes.hpp"
#include "support/scratch_drive.hpp"

namespace korvalix::testing {

namespace fs = std::filesystem;

namespace {

// Ten rows of 0, so that every game's score (35 with this seed) gets in:
// ties go below, so the games' rows stand in the order they were entered.
std::string emptyTable() {
    std::string line;
    for (int rank = 0; rank < 10; ++rank) line += rank < 9 ? " 0            " : " 0 ";
    std::string table = line + "\r\n";
    for (int rank = 0; rank < 10; ++rank) table += "-\r\n";
    return table;
}

std::string gameScript(const std::string& name) {
    return "seed=5\n"
           "left*3 enter space \"A\" enter space space*50 esc\n"  // Esc in play: speed.cfg
           "left*3 enter space \"" + name + "\" enter space space*1000 idle*20000\n";  // shot down: scores.1
}

// Empty or missing; a read that fails for another reason counts too.
bool emptyOrMissing(const fs::path& path) {
#ifdef _WIN32
    // Shared for deletion, as the game's own reads are: this look must not
    // hold up a game replacing the file.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return true;
    char byte;
    DWORD got = 0;
    const BOOL read = ReadFile(file, &byte, 1, &got, nullptr);
    CloseHandle(file);
    return !read || got != 1;
#else
    std::ifstream in(path, std::ios::binary);
    char byte;
    return !in.get(byte);
#endif
}

}  // namespace

SharedDriveTally raceGamesOnOneDrive(int games, int rounds) {
    SharedDriveTally tally;
    ScratchDrive drive;
    for (int i = 0; i < games; ++i) writeFileBytes(drive.beside("script" + std::to_string(i) + ".txt"), gameScript("G" + std::to_string(i)));
    for (int round = 0; round < rounds; ++round) {
        drive.put("KORVALIX/scores.1", emptyTable());
        std::atomic<bool> playing{true};
        std::atomic<long> reads{0}, bad{0};
        std::thread reader([&] {
            while (playing) {
                for (const char* name : {"KORVALIX/speed.cfg", "korvalix.dat"}) {
                    ++reads;
                    if (emptyOrMissing(drive / name)) ++bad;
                }
            }
        });
        std::vector<int> statuses(games, -1);
        std::vector<std::thread> players;
        for (int i = 0; i < games; ++i)
            players.emplace_back([&, i] {
                const std::string n = std::to_string(i);
                statuses[i] = runCommand({korvalixBinary().string(), "--headless", "--drive", drive.path().string(),
                                          "--script", drive.beside("script" + n + ".txt").string()},
                                         {.input = {}, .output = {}, .errors = drive.beside("errors" + n + ".txt"), .environment = {}});
            });
        for (std::thread& player : players) player.join();
        playing = false;
        reader.join();
        tally.reads += reads;
        tally.emptyOrMissingReads += bad;

        const std::optional<std::string> table = drive.get("KORVALIX/scores.1");
        for (int i = 0; i < games; ++i) {
            ++tally.entriesMade;
            if (!table || table->find("\r\nG" + std::to_string(i) + "\r\n") == std::string::npos) ++tally.entriesLost;
            const std::string errors = fileBytes(drive.beside("errors" + std::to_string(i) + ".txt"));
            if (statuses[i] != 0 || !errors.empty()) {
                if (tally.troubledRuns++ == 0)
                    tally.firstTrouble = "status " + std::to_string(statuses[i]) + ": " + errors;
            }
        }
        if (!drive.get("korvalix.dat")) {
            ++tally.pointerFilesDeleted;
            drive.put("korvalix.dat", "C:\\KORVALIX\r\n");
        }
    }
    return tally;
}

}  // namespace korvalix::testing

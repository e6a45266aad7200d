// Every write of the three files the game rewrites (a high-score table, the
// speed, the pointer file) meets a disk that fails it: each write, flush,
// rename and close in turn, with the disk full or an I/O error. Each time the
// old file is there whole, the failure is the game's own, for its handler to
// take, and the next start finds no temporary left beside the file.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frontend/game_speed.hpp"
#include "frontend/install_dialog.hpp"
#include "frontend/high_scores.hpp"
#include "platform/clock.hpp"
#include "support/faulty_files.hpp"
#include "frontend_fixture.hpp"

namespace korvalix {
namespace {

namespace fs = std::filesystem;
using testing::FailingCall;

class WriteFaults : public testing::FrontEndTest {
protected:
    std::vector<std::string> namesIn(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(WriteFaults, EveryFailingCallLeavesTheOldFileWhole) {
    struct Write {
        const char* name;
        std::string file;                    // host path below the drive
        std::string oldBytes, newBytes;
        std::function<void(Game&)> write;
    };
    HighScoreTable table{};
    table[0] = {900, "New"};
    const std::string newTable = [&] {
        std::string bytes = highScoreLine(table) + "\r\nNew\r\n";
        for (int i = 1; i < 10; ++i) bytes += "\r\n";
        return bytes;
    }();
    const Write writes[] = {
        {"a high-score table", "scores.1", testing::soloTable, newTable,
         [&](Game& game) { writeHighScoreTable(game, "scores.1", table); }},
        {"the speed", "speed.cfg", " 5000 \r\n", " 4500 \r\n",
         [](Game& game) {
             game.state.gameSpeed = 4500;
             saveGameSpeed(game);
         }},
        {"the pointer file from the dialog", "korvalix.dat", "C:\\OLD\\KORVALIX\r\n", "C:\\KORVALIX\r\n",
         [](Game& game) {
             std::vector<ScriptToken> keys;
             for (char c : std::string("C:\\KORVALIX\r")) keys.push_back({KeyString(1, c)});
             game.keyboard().useScript(std::move(keys));
             game.state.installPath.clear();
             installDialog(game);
         }},
    };
    fs::create_directories(drive / "KORVALIX");
    state().baseName = "korvalix";
    for (const Write& w : writes) {
        for (FileCall call : {FileCall::write, FileCall::flush, FileCall::rename, FileCall::close}) {
            for (int error : {ENOSPC, EIO}) {
                for (int nth = 1;; ++nth) {
                    SCOPED_TRACE(std::string(w.name) + ": " + testing::callName(call) + " " + std::to_string(nth) +
                                 (error == ENOSPC ? " with the disk full" : " with an I/O error"));
                    writeFile(w.file, w.oldBytes);
                    game = std::make_unique<Game>(drive);
                    state().baseName = "korvalix";
                    std::string failure;
                    bool fired = false;
                    {
                        FailingCall failing(game->files(), call, nth, error);
                        try {
                            w.write(*game);
                        } catch (const Failure& caught) {
                            failure = caught.what();
                        }
                        fired = failing.fired();
                        game->files().abandon();
                    }
                    if (!fired) {
                        EXPECT_EQ(failure, "");
                        EXPECT_EQ(readFile(w.file), w.newBytes) << "no fault: the new file is in place";
                        break;  // every call of this kind has failed once
                    }
                    EXPECT_EQ(failure, error == ENOSPC ? "Disk full" : "Device I/O error");
                    EXPECT_EQ(readFile(w.file), w.oldBytes);
                    game.reset();
                    Clock clock;
                    Files nextStart(drive, clock);
                    for (const std::string& name : namesIn(drive))
                        EXPECT_EQ(name.find(".korvalix-new"), std::string::npos) << name;
                }
            }
        }
    }
}

}  // namespace
}  // namespace korvalix

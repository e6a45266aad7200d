// Without --drive the game plays on the player's own drive, laid out from
// the installed data on the first run and kept up to date after.
#include <gtest/gtest.h>

#include "support/file_bytes.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "host/player_drive.hpp"
#include "support/scratch_drive.hpp"

namespace korvalix {
namespace {

namespace fs = std::filesystem;

using testing::fileBytes;
using testing::ScratchDrive;
using testing::writeFileBytes;


TEST(PlayerDrive, LaidOutOnceThenThePlayersFilesAreKept) {
    const ScratchDrive scratch(ScratchDrive::Start::empty);
    const fs::path root = scratch.beside("player");
    fs::create_directories(root / "installed");
    writeFileBytes(root / "installed" / "alku.gif", "title 1");
    writeFileBytes(root / "installed" / "scores.1", "installed scores");
    writeFileBytes(root / "installed" / "speed.cfg", " 2000 \r\n");
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("KORVALIX_DATA", (root / "installed").c_str(), 1);

    const fs::path drive = layOutPlayerDrive();
    EXPECT_EQ(drive, root / "data" / "korvalix");
    EXPECT_EQ(fileBytes(drive / "korvalix.dat"), "C:\\KORVALIX\r\n");
    EXPECT_EQ(fileBytes(drive / "KORVALIX" / "alku.gif"), "title 1");
    EXPECT_EQ(fileBytes(drive / "KORVALIX" / "scores.1"), "installed scores");

    // The player plays; a newer game is installed.
    writeFileBytes(drive / "KORVALIX" / "scores.1", "my scores");
    writeFileBytes(drive / "KORVALIX" / "speed.cfg", " 3500 \r\n");
    writeFileBytes(drive / "korvalix.dat", "C:\\KORVALIX\r\n");
    writeFileBytes(root / "installed" / "alku.gif", "title 2");
    fs::last_write_time(root / "installed" / "alku.gif",
                        fs::last_write_time(drive / "KORVALIX" / "alku.gif") + std::chrono::hours(1));
    writeFileBytes(root / "installed" / "scores.1", "newer installed scores");
    layOutPlayerDrive();
    EXPECT_EQ(fileBytes(drive / "KORVALIX" / "alku.gif"), "title 2");
    EXPECT_EQ(fileBytes(drive / "KORVALIX" / "scores.1"), "my scores");
    EXPECT_EQ(fileBytes(drive / "KORVALIX" / "speed.cfg"), " 3500 \r\n");

    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("KORVALIX_DATA");
}

// Each installed file against the player's copy, the way a package manager
// treats configuration files: the record of what was installed last tells an
// untouched file from one the player changed.
TEST(PlayerDrive, InstalledFilesMoveOnUnlessThePlayerChangedThem) {
    const ScratchDrive scratch(ScratchDrive::Start::empty);
    const fs::path installed = scratch.beside("installed"), data = scratch.beside("data");
    const fs::path drive = data / "korvalix", folder = drive / "KORVALIX";
    struct Case {
        const char* name;
        const char* file;
        std::optional<std::string> players;  // the player's copy before the new version comes; nothing: deleted
        std::string expected;                // the player's copy after
    };
    const Case cases[] = {
        {"untouched: follows the new version", "alku.gif", "picture 1", "picture 2"},
        {"changed by the player: stays", "nimet.gif", "my own picture", "my own picture"},
        {"deleted: restored", "pam.gif", std::nullopt, "picture 2"},
        {"left empty by the game: restored", "keys.gif", "", "picture 2"},
        {"help text untouched: follows", "hlp.f", "picture 1", "picture 2"},
        {"help text changed: stays", "selitys.gif", "my help", "my help"},
        {"the player's scores: kept", "scores.1", "my scores", "my scores"},
        {"the player's speed: kept", "speed.cfg", " 3500 \r\n", " 3500 \r\n"},
        {"the player's scores, empty: kept", "scores.2", "", ""},
    };
    fs::create_directories(installed);
    for (const Case& c : cases) writeFileBytes(installed / c.file, "picture 1");
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("KORVALIX_DATA", installed.c_str(), 1);
    layOutPlayerDrive();
    EXPECT_TRUE(fs::exists(drive / installedRecordName));

    for (const Case& c : cases) {
        if (c.players)
            writeFileBytes(folder / c.file, *c.players);
        else
            fs::remove(folder / c.file);
        writeFileBytes(installed / c.file, "picture 2");
    }
    layOutPlayerDrive();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fileBytes(folder / c.file), c.expected);
    }

    // The next version: the file the player changed is still the player's,
    // the one restored moves on again.
    for (const Case& c : cases) writeFileBytes(installed / c.file, "picture 3");
    layOutPlayerDrive();
    EXPECT_EQ(fileBytes(folder / "nimet.gif"), "my own picture");
    EXPECT_EQ(fileBytes(folder / "pam.gif"), "picture 3");
    EXPECT_EQ(fileBytes(folder / "alku.gif"), "picture 3");
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().string().find(".korvalix-new"), std::string::npos) << entry.path();

    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("KORVALIX_DATA");
}

}  // namespace
}  // namespace korvalix

// Without --drive the game plays on the player's own drive, laid out from
// the installed data on the first run and kept up to date after.
#include <gtest/gtest.h>

#include "support/file_bytes.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/run.hpp"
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

}  // namespace
}  // namespace korvalix

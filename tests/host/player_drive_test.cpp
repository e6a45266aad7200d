// Without --drive the game plays on the player's own drive, laid out from
// the installed data on the first run and kept up to date after.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/run.hpp"

namespace korvalix {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void put(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(PlayerDrive, LaidOutOnceThenThePlayersFilesAreKept) {
    const fs::path root = fs::temp_directory_path() / ("korvalix-player-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "installed");
    put(root / "installed" / "alku.gif", "title 1");
    put(root / "installed" / "scores.1", "installed scores");
    put(root / "installed" / "speed.cfg", " 2000 \r\n");
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("KORVALIX_DATA", (root / "installed").c_str(), 1);

    const fs::path drive = layOutPlayerDrive();
    EXPECT_EQ(drive, root / "data" / "korvalix");
    EXPECT_EQ(slurp(drive / "korvalix.dat"), "C:\\KORVALIX\r\n");
    EXPECT_EQ(slurp(drive / "KORVALIX" / "alku.gif"), "title 1");
    EXPECT_EQ(slurp(drive / "KORVALIX" / "scores.1"), "installed scores");

    // The player plays; a newer game is installed.
    put(drive / "KORVALIX" / "scores.1", "my scores");
    put(drive / "KORVALIX" / "speed.cfg", " 3500 \r\n");
    put(drive / "korvalix.dat", "C:\\KORVALIX\r\n");
    put(root / "installed" / "alku.gif", "title 2");
    fs::last_write_time(root / "installed" / "alku.gif",
                        fs::last_write_time(drive / "KORVALIX" / "alku.gif") + std::chrono::hours(1));
    put(root / "installed" / "scores.1", "newer installed scores");
    layOutPlayerDrive();
    EXPECT_EQ(slurp(drive / "KORVALIX" / "alku.gif"), "title 2");
    EXPECT_EQ(slurp(drive / "KORVALIX" / "scores.1"), "my scores");
    EXPECT_EQ(slurp(drive / "KORVALIX" / "speed.cfg"), " 3500 \r\n");

    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("KORVALIX_DATA");
    fs::remove_all(root);
}

}  // namespace
}  // namespace korvalix

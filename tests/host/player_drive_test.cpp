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
#include <vector>

#include "host/player_drive.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "support/limited_child.hpp"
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

// What the set-up writes into: a link planted at any temporary name, at a
// file or at a folder the set-up uses changes nothing outside. Links in a
// file's place are replaced, a folder that is a link is refused with a
// message, and a temporary name already taken is never opened.
TEST(PlayerDrive, PlantedLinksChangeNothingOutside) {
    const ScratchDrive scratch(ScratchDrive::Start::empty);
    const fs::path installed = scratch.beside("installed"), data = scratch.beside("data");
    const fs::path outside = scratch.beside("outside"), drive = data / "korvalix", folder = drive / "KORVALIX";
    fs::create_directories(installed);
    fs::create_directories(outside);
    for (const char* name : {"alku.gif", "hlp.f", "scores.1"}) writeFileBytes(installed / name, std::string("installed ") + name);
    writeFileBytes(outside / "victim", "the player's own file");
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("KORVALIX_DATA", installed.c_str(), 1);
    auto outsideUntouched = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(outside)) names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"victim"});
        EXPECT_EQ(fileBytes(outside / "victim"), "the player's own file");
    };

    // Before the first run: links at the old fixed temporaries and at files.
    fs::create_directories(folder);
    const char* const planted[] = {"korvalix.dat.korvalix-new", "KORVALIX/alku.gif.korvalix-new",
                                   ".korvalix-installed.korvalix-new", "KORVALIX/hlp.f", "korvalix.dat"};
    for (const char* name : planted) fs::create_symlink(outside / "victim", drive / name);
    layOutPlayerDrive();
    outsideUntouched();
    EXPECT_EQ(fileBytes(folder / "alku.gif"), "installed alku.gif");
    EXPECT_EQ(fileBytes(folder / "hlp.f"), "installed hlp.f");
    EXPECT_FALSE(fs::is_symlink(folder / "hlp.f"));
    EXPECT_EQ(fileBytes(drive / "korvalix.dat"), "C:\\KORVALIX\r\n");
    EXPECT_FALSE(fs::is_symlink(drive / "korvalix.dat"));

    // The game folder, or the drive itself, a link: refused, never followed.
    fs::create_directories(scratch.beside("elsewhere"));
    fs::rename(folder, scratch.beside("parked"));
    fs::create_directory_symlink(outside, folder);
    EXPECT_THROW(layOutPlayerDrive(), PlayerDriveRefused);
    outsideUntouched();
    fs::remove(folder);
    fs::rename(scratch.beside("parked"), folder);
    fs::rename(drive, scratch.beside("parked"));
    fs::create_directory_symlink(outside, drive);
    EXPECT_THROW(layOutPlayerDrive(), PlayerDriveRefused);
    outsideUntouched();

    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("KORVALIX_DATA");
}

// A help file grown to 8 GB (sparse) counts as changed by the player and is
// not read: the start costs what a normal one does.
TEST(PlayerDrive, AHugeFileIsNotReadWhole) {
    const ScratchDrive scratch(ScratchDrive::Start::empty);
    const fs::path installed = scratch.beside("installed"), data = scratch.beside("data");
    const fs::path folder = data / "korvalix" / "KORVALIX";
    fs::create_directories(installed);
    writeFileBytes(installed / "hlp.f", "help");
    writeFileBytes(installed / "alku.gif", "title");
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("KORVALIX_DATA", installed.c_str(), 1);
    layOutPlayerDrive();
    fs::resize_file(folder / "hlp.f", 8ull << 30);
    const std::string result = testing::inLimitedChild([] {
        const auto start = std::chrono::steady_clock::now();
        layOutPlayerDrive();
        return std::chrono::steady_clock::now() - start < std::chrono::seconds(5) ? "quick" : "slow";
    });
    EXPECT_EQ(result, "quick");
    EXPECT_EQ(fs::file_size(folder / "hlp.f"), 8ull << 30);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("KORVALIX_DATA");
}

// The drive swapped for a link to an outside copy between the set-up and
// the game: the game plays in the folder that was laid out.
TEST(PlayerDrive, TheGamePlaysInTheFolderLaidOut) {
    const ScratchDrive scratch(ScratchDrive::Start::empty);
    const fs::path installed = scratch.beside("installed"), data = scratch.beside("data");
    const fs::path drive = data / "korvalix", outside = scratch.beside("outside");
    fs::create_directories(installed);
    writeFileBytes(installed / "alku.gif", "title");
    writeFileBytes(installed / "speed.cfg", " 2000 \r\n");
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("KORVALIX_DATA", installed.c_str(), 1);
    HostFolder root;
    ASSERT_EQ(layOutPlayerDrive(&root), drive);
    fs::create_directories(outside / "KORVALIX");
    writeFileBytes(outside / "KORVALIX" / "speed.cfg", " 1 \r\n");
    fs::rename(drive, scratch.beside("parked"));
    fs::create_directory_symlink(outside, drive);

    Clock clock;
    Files files(drive, clock);
    files.holdRoot(std::move(root));
    files.open("\\KORVALIX\\SPEED.CFG", OpenMode::input);
    EXPECT_EQ(files.readNumberField(), 2000);
    files.close();
    files.open("\\KORVALIX\\SPEED.CFG", OpenMode::output);
    files.writeNumber(3000);
    files.close();
    EXPECT_EQ(fileBytes(outside / "KORVALIX" / "speed.cfg"), " 1 \r\n");
    EXPECT_EQ(fileBytes(scratch.beside("parked") / "KORVALIX" / "speed.cfg"), " 3000 ");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("KORVALIX_DATA");
}

}  // namespace
}  // namespace korvalix

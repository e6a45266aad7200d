// How the settings file is read and written back: only a regular file, and
// only up to 1 MB, is read; the write-back never follows a planted link,
// keeps a korvalix.ini that is a link a link, leaves no temporary behind and
// removes those older games left.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "host/settings_file.hpp"
#include "support/file_bytes.hpp"
#include "support/limited_child.hpp"
#include "support/scratch_drive.hpp"

namespace korvalix {
namespace {

namespace fs = std::filesystem;
using testing::fileBytes;
using testing::writeFileBytes;

const HostNames noNames{};

std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

TEST(SettingsFileSafety, WriteBackFollowsNoPlantedLinkAndKeepsTheFilesOwnLink) {
    const testing::ScratchDrive scratch(testing::ScratchDrive::Start::empty);
    const fs::path config = scratch.beside("config"), dotfiles = scratch.beside("dotfiles");
    const fs::path outside = scratch.beside("outside");
    fs::create_directories(config);
    fs::create_directories(dotfiles);
    fs::create_directories(outside);
    writeFileBytes(outside / "victim", "the player's own file");
    writeFileBytes(dotfiles / "korvalix.ini", "[window]\nscale = 2\n");
    fs::permissions(dotfiles / "korvalix.ini", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(dotfiles / "korvalix.ini", config / "korvalix.ini");
    // Links planted at an older game's temporary, ours and another process's.
    fs::create_symlink(outside / "victim", config / ("korvalix.ini.new-" + std::to_string(::getpid())));
    fs::create_symlink(outside / "victim", dotfiles / ("korvalix.ini.new-" + std::to_string(::getpid())));
    fs::create_symlink(outside / "victim", dotfiles / "korvalix.ini.korvalix-new");
    // Left by older games killed while writing: their processes are gone.
    writeFileBytes(dotfiles / "korvalix.ini.new-2147483646", "half");
    writeFileBytes(dotfiles / "korvalix.ini.new-999999999", "half");

    ASSERT_TRUE(saveWindowSettings(config / "korvalix.ini", {std::nullopt, 1000, 750, std::nullopt}));
    EXPECT_EQ(fileBytes(outside / "victim"), "the player's own file");
    EXPECT_EQ(names(outside), std::vector<std::string>{"victim"});
    EXPECT_TRUE(fs::is_symlink(config / "korvalix.ini"));
    EXPECT_EQ(fs::read_symlink(config / "korvalix.ini"), dotfiles / "korvalix.ini");
    EXPECT_EQ(fileBytes(dotfiles / "korvalix.ini"), "[window]\nscale = 2\nwidth = 1000\nheight = 750\n");
    EXPECT_EQ(names(dotfiles), std::vector<std::string>{"korvalix.ini"});
    // Kept private, as the player had it.
    EXPECT_EQ(fs::status(dotfiles / "korvalix.ini").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(SettingsFileSafety, OnlyARegularFileOfAtMostAMegabyteIsRead) {
    const testing::ScratchDrive scratch(testing::ScratchDrive::Start::empty);
    const fs::path folder = scratch.beside("config");
    fs::create_directories(folder);
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"over a megabyte", [](const fs::path& p) { writeFileBytes(p, "[window]\n" + std::string(1u << 20, '#')); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path path = folder / "korvalix.ini";
        fs::remove(path);
        c.make(path);
        const std::string result = testing::inLimitedChild(
            [&] {
                ::testing::internal::CaptureStderr();
                const Settings settings = loadSettings(path, noNames);
                const bool saved = saveWindowSettings(path, {2, std::nullopt, std::nullopt, std::nullopt});
                const std::string told = ::testing::internal::GetCapturedStderr();
                return std::string(settings.window == WindowSettings{} ? "defaults" : "read") +
                       (saved ? " saved" : " kept") + (told.find("cannot read the settings") != std::string::npos ? " told" : "");
            },
            256u << 20, 10);
        EXPECT_EQ(result, "defaults kept told");
    }
}

TEST(SettingsFileSafety, WarningsQuoteControlBytesEscaped) {
    const testing::ScratchDrive scratch(testing::ScratchDrive::Start::empty);
    const fs::path path = scratch.beside("korvalix.ini");
    writeFileBytes(path, "[window]\n\x1b[2Jbad line\n");
    ::testing::internal::CaptureStderr();
    loadSettings(path, noNames);
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(told.find('\x1b'), std::string::npos) << told;
    EXPECT_NE(told.find("\\x1b[2Jbad line"), std::string::npos) << told;
}

}  // namespace
}  // namespace korvalix

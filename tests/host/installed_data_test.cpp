// Where the program finds the pictures and data it lays out into the player's
// drive: wherever it is installed, or beside it in a build tree, never an
// empty folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/file_bytes.hpp"

#include <filesystem>
#include <string>

#include "host/installed_data.hpp"
#include "host/player_drive.hpp"
#include "support/environment.hpp"

namespace korvalix {
namespace {

namespace fs = std::filesystem;

using testing::writeFileBytes;

struct Tree {
    Tree() : root(fs::temp_directory_path() / ("korvalix-installed-" + std::to_string(::getpid()))) {
        fs::remove_all(root);
    }
    ~Tree() { fs::remove_all(root); }
    // A folder holding the title picture, as every installation does.
    fs::path data(const std::string& folder) const {
        fs::create_directories(root / folder);
        writeFileBytes(root / folder / "alku.gif", "title");
        return root / folder;
    }
    fs::path root;
};

TEST(InstalledData, FoundFromTheProgramWhereverItIsInstalled) {
    struct Case {
        const char* what;
        const char* program;
        const char* found;  // made with a title picture
        const char* loser;  // made too, but not taken; empty: none
        const char* override;
    };
    const Case cases[] = {
        {"installed under /usr", "usr/games/korvalix", "usr/share/games/korvalix", "", ""},
        {"installed under another prefix", "opt/kv/games/korvalix", "opt/kv/share/games/korvalix",
         "usr/share/games/korvalix", ""},
        {"a build tree, before the share folder", "build/korvalix", "build/drive/KORVALIX", "share/games/korvalix", ""},
        {"KORVALIX_DATA before all", "usr/games/korvalix", "elsewhere", "usr/share/games/korvalix", "elsewhere"},
    };
    for (const Case& c : cases) {
        Tree tree;
        tree.data(c.found);
        if (*c.loser) tree.data(c.loser);
        const fs::path override = *c.override ? tree.root / c.override : fs::path();
        EXPECT_EQ(installedData(tree.root / c.program, override), tree.root / c.found) << c.what;
    }
}

TEST(InstalledData, AFolderWithoutTheGamesDataIsAClearMessage) {
    struct Case {
        const char* what;
        const char* program;
        const char* emptyFolder;
        const char* override;
        const char* said;
    };
    const Case cases[] = {
        {"nothing installed", "usr/games/korvalix", "usr/share/games/korvalix", "",
         "share/games/korvalix holds no alku.gif (reinstall the game"},
        {"an empty build drive", "build/korvalix", "build/drive/KORVALIX", "", "drive/KORVALIX holds no alku.gif"},
        {"KORVALIX_DATA names an empty folder", "usr/games/korvalix", "empty", "empty",
         "empty holds no alku.gif (KORVALIX_DATA names that folder)"},
    };
    for (const Case& c : cases) {
        Tree tree;
        fs::create_directories(tree.root / c.emptyFolder);
        const fs::path override = *c.override ? tree.root / c.override : fs::path();
        try {
            installedData(tree.root / c.program, override);
            ADD_FAILURE() << c.what << ": found data";
        } catch (const MissingInstalledData& missing) {
            EXPECT_NE(std::string(missing.what()).find(c.said), std::string::npos) << c.what << ": " << missing.what();
        }
    }
}

TEST(InstalledData, MissingDataLaysOutNoPlayersDrive) {
    Tree tree;
    fs::create_directories(tree.root / "empty");
    testing::setVariable("XDG_DATA_HOME", (tree.root / "data").string());
    testing::setVariable("KORVALIX_DATA", (tree.root / "empty").string());
    EXPECT_THROW(layOutPlayerDrive(), MissingInstalledData);
    EXPECT_FALSE(fs::exists(tree.root / "data"));
    testing::removeVariable("XDG_DATA_HOME");
    testing::removeVariable("KORVALIX_DATA");
}

}  // namespace
}  // namespace korvalix

// The pointer file, speed.cfg, the install dialog and the two handlers, on a
// drive of their own: korvalix.dat in the root, speed.cfg in KORVALIX.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "frontend/configuration.hpp"
#include "game/game.hpp"
#include "platform/failure.hpp"
#include "platform/timing.hpp"

namespace fs = std::filesystem;

namespace korvalix {
namespace {

class Configuration : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> serial{0};
        drive = fs::temp_directory_path() /
                ("korvalix-configuration-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        fs::remove_all(drive);
        fs::create_directories(drive / "KORVALIX");
        put("korvalix.dat", "C:\\KORVALIX\r\n");
        put("KORVALIX/speed.cfg", " 5000 \r\n");
        game = std::make_unique<Game>(drive);
        game->state.baseName = "korvalix";
    }
    void TearDown() override {
        game.reset();
        fs::remove_all(drive);
    }

    void put(const std::string& name, const std::string& bytes) { std::ofstream(drive / name, std::ios::binary) << bytes; }
    std::optional<std::string> get(const std::string& name) const {
        if (!fs::exists(drive / name)) return std::nullopt;
        std::ifstream in(drive / name, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Each character of `typed` as its key, then the keys given.
    void script(const std::string& typed, const std::vector<KeyString>& more = {}) {
        std::vector<ScriptToken> tokens;
        for (char c : typed) tokens.push_back({KeyString(1, c)});
        for (const KeyString& key : more) tokens.push_back({key});
        game->keyboard().useScript(std::move(tokens));
    }
    // The status the program ended with, or nothing when `step` returned.
    std::optional<int> run(const std::function<void(Game&)>& step) {
        try {
            step(*game);
        } catch (const ProgramEnd& end) {
            return end.status;
        }
        return std::nullopt;
    }

    std::string row(int r) const {
        std::string text;
        for (int c = 0; c < 80; ++c) text += static_cast<char>(game->screen().textCells()[(r - 1) * 80 + c].character);
        return text;
    }
    TextCell cell(int r, int c) const { return game->screen().textCells()[(r - 1) * 80 + (c - 1)]; }

    fs::path drive;
    std::unique_ptr<Game> game;
};

constexpr uint8_t attribute(int foreground, int background) { return static_cast<uint8_t>(foreground + 16 * background); }

TEST_F(Configuration, StartUpReadsThePointerFileAndTheSpeed) {
    put("korvalix.dat", "c:\\korvalix\r\n");  // written by hand, in lower case
    game->files().chdir("KORVALIX");           // the root is where the pointer is looked for
    readInstallPath(*game);
    EXPECT_EQ(game->state.installPath, "c:\\korvalix");
    EXPECT_EQ(game->files().currentDirectory(), "C:\\KORVALIX");
    readGameSpeed(*game);
    EXPECT_EQ(game->state.gameSpeed, 5000);
}

TEST_F(Configuration, APointerFileThatLeadsNowhereFails) {
    fs::create_directories(drive.parent_path() / (drive.filename().string() + "-outside"));
    const std::string outside = "C:\\..\\" + drive.filename().string() + "-outside";
    struct Case {
        std::optional<std::string> pointer;  // nothing: no pointer file
        const char* failure;
    } const cases[] = {
        {std::nullopt, Failure::fileNotFound},
        {"", Failure::inputPastEnd},
        {"\r\n", Failure::pathNotFound},
        {"C:\\GAMES\r\n", Failure::pathNotFound},
        {outside + "\r\n", Failure::pathNotFound},
        {"C:/KORVALIX\r\n", Failure::pathNotFound},
        {"D:\\KORVALIX\r\n", Failure::pathNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pointer.value_or("(none)"));
        fs::remove(drive / "korvalix.dat");
        if (c.pointer) put("korvalix.dat", *c.pointer);
        try {
            readInstallPath(*game);
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_STREQ(failure.what(), c.failure);
        }
        game->files().abandon();
        EXPECT_EQ(game->files().currentDirectory(), "C:\\");
    }
    fs::remove_all(drive.parent_path() / (drive.filename().string() + "-outside"));
}

TEST_F(Configuration, SpeedIsSavedInItsNumberForm) {
    game->files().chdir("KORVALIX");
    for (int speed : {4500, 0, 32000}) {
        game->state.gameSpeed = static_cast<int16_t>(speed);
        saveGameSpeed(*game);
        game->state.gameSpeed = -1;
        readGameSpeed(*game);
        EXPECT_EQ(game->state.gameSpeed, speed);
    }
    EXPECT_EQ(get("KORVALIX/speed.cfg"), " 32000 \r\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(drive / "KORVALIX")) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"speed.cfg"}) << "no temporary left beside it";

    put("KORVALIX/speed.cfg", " 40000 \r\n");
    EXPECT_THROW(readGameSpeed(*game), Failure);
    fs::remove(drive / "KORVALIX" / "speed.cfg");
    EXPECT_THROW(readGameSpeed(*game), Failure);
}

TEST_F(Configuration, TheDialogIsDrawnAtItsPlacesAndWritesThePointerFile) {
    fs::remove(drive / "korvalix.dat");
    game->state.installPath = "";
    script("c:\\korvalix", {keys::enter});
    EXPECT_EQ(run(installDialog), std::nullopt);

    const Screen& screen = game->screen();
    EXPECT_EQ(screen.mode(), ScreenMode::text);
    EXPECT_EQ(row(16).substr(26, 26), " Change Install Directory ");
    EXPECT_EQ(cell(16, 27).attribute, attribute(7, 1));
    EXPECT_EQ(cell(16, 52).attribute, attribute(7, 1));
    EXPECT_EQ(row(18).substr(28, 22), " Do not end with a  \\ ");
    EXPECT_EQ(cell(18, 50).attribute, attribute(7, 1));
    EXPECT_EQ(row(9).substr(22, 11), " Install To");
    EXPECT_EQ(cell(9, 23).attribute, attribute(0, 7));
    EXPECT_EQ(row(9).substr(35, 11), "C:\\KORVALIX");
    EXPECT_EQ(cell(9, 36).attribute, attribute(7, 0));
    EXPECT_EQ(cell(9, 47), (TextCell{177, attribute(15, 0)}));
    EXPECT_EQ(cell(9, 48), (TextCell{' ', attribute(7, 0)}));
    EXPECT_EQ(row(1), std::string(80, ' '));

    EXPECT_EQ(get("korvalix.dat"), "C:\\KORVALIX\r\n");
    EXPECT_EQ(game->state.installPath, "C:\\KORVALIX");
    EXPECT_EQ(game->files().currentDirectory(), "C:\\KORVALIX");
}

// What typing does to the path; each script stops in the middle of the
// dialog, where the path and row 9 are looked at.
TEST_F(Configuration, TypingTheInstallPath) {
    const std::string fortyFour(44, 'A');
    struct Case {
        const char* name;
        std::string start;
        std::string typed;
        std::vector<KeyString> more;
        std::string path;
    } const cases[] = {
        {"lower case is stored in upper case", "", "c:\\korvalix", {}, "C:\\KORVALIX"},
        {"every allowed character", "", "az:\\!?1234567890$-_", {}, "AZ:\\!?1234567890$-_"},
        {"blanks, dots and commas change nothing", "", "a .,b;\"", {}, "AB"},
        {"keys without a character change nothing", "C:", "", {keys::left, keys::up, keys::del, keys::tab, keys::esc}, "C:"},
        {"the 44th character is refused", "", fortyFour, {}, std::string(43, 'A')},
        {"Backspace makes room again", "", fortyFour, {keys::backspace, "b", "c"}, std::string(42, 'A') + "B"},
        {"Backspace on an empty path", "", "", {keys::backspace, "x"}, "X"},
        {"a trailing backslash ignores Enter", "", "c:\\", {keys::enter, "k"}, "C:\\K"},
        {"the path read before is kept", "C:\\KORVALIX", "", {keys::backspace}, "C:\\KORVALI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game->state.installPath = c.start;
        script(c.typed, c.more);
        EXPECT_EQ(run(installDialog), 0) << "the dialog is still waiting when the keys run out";
        EXPECT_EQ(game->state.installPath, c.path);
        const int end = 36 + static_cast<int>(c.path.size());
        EXPECT_EQ(row(9).substr(35, c.path.size()), c.path);
        EXPECT_EQ(cell(9, end), (TextCell{177, attribute(15, 0)}));
        EXPECT_EQ(cell(9, end + 1), (TextCell{' ', attribute(7, 0)})) << "the block a Backspace left is wiped";
    }
}

TEST_F(Configuration, AWrongFolderNameEndsTheProgramWithTwoMessages) {
    for (const std::string typed : {"C:\\GAMES", "C:", "", "C:\\KORVALIX2", "KORVALIX", "C:\\KORVALIX\\X"}) {
        SCOPED_TRACE(typed);
        game->state.installPath = "";
        script(typed, {keys::enter});
        EXPECT_EQ(run(installDialog), 1);
        const std::string first = "Either the Folder Name in the path or the foldername$ is incorrect!";
        const std::string second = "They do not match - Please make the correction and run again!";
        EXPECT_EQ(row(5), first + std::string(80 - first.size(), ' '));
        EXPECT_EQ(row(6), second + std::string(80 - second.size(), ' '));
        EXPECT_EQ(cell(5, 1).attribute, attribute(7, 0));
        EXPECT_EQ(get("korvalix.dat"), "C:\\KORVALIX\r\n") << "the pointer file is not touched";
    }
}

TEST_F(Configuration, ThePointerFileGoesToTheDriveThePathNames) {
    fs::create_directories(drive / "GAMES" / "KORVALIX");
    game->state.installPath = "";
    script("C:\\GAMES\\KORVALIX", {keys::enter});
    EXPECT_EQ(run(installDialog), std::nullopt);
    EXPECT_EQ(get("korvalix.dat"), "C:\\GAMES\\KORVALIX\r\n");
    EXPECT_EQ(game->files().currentDirectory(), "C:\\GAMES\\KORVALIX");

    // Another drive does not exist here: the failure of a handler ends the run.
    game->files().goToRoot();
    game->state.installPath = "";
    script("D:\\KORVALIX", {keys::enter});
    try {
        installDialog(*game);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), Failure::pathNotFound);
    }
    EXPECT_EQ(get("korvalix.dat"), "C:\\GAMES\\KORVALIX\r\n");
}

TEST_F(Configuration, ForgettingTheInstallPathDeletesThePointerFileFirst) {
    game->files().chdir("KORVALIX");
    readInstallPath(*game);
    // Enter alone accepts the path in use again.
    script("", {keys::enter});
    EXPECT_EQ(run(forgetInstallPath), std::nullopt);
    EXPECT_EQ(get("korvalix.dat"), "C:\\KORVALIX\r\n");
    EXPECT_EQ(game->files().currentDirectory(), "C:\\KORVALIX");

    // The check fails: the pointer file stays deleted.
    script("", {keys::backspace, keys::enter});
    EXPECT_EQ(run(forgetInstallPath), 1);
    EXPECT_EQ(get("korvalix.dat"), std::nullopt);
}

TEST_F(Configuration, TheSpeedBarRunsLeftwardsFromTwoHundredFifty) {
    struct Case {
        int16_t speed;
        int left, right;  // the bar's columns on the screen
    } const cases[] = {
        {5000, 201, 250},   // 250 - 49.02
        {32000, 1, 250},    // runs off the view's left edge
        {-500, 250, 255},   // "+" at speed 0, before the clamp
        {0, 250, 250},
        {51, 250, 250},     // 249.5 rounds to the even 250
        {153, 248, 250},    // 248.5 rounds to the even 248
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        auto fresh = std::make_unique<Game>(drive);
        Game& g = *fresh;
        g.screen().setMode(ScreenMode::graphics);
        g.state.skyColour = 3;
        g.screen().setView(1, 1, 319, 199, 3, 3);
        g.state.gameSpeed = c.speed;

        // Look at the screen at the scan-out that falls in the pause, before
        // the playfield is cleared again.
        std::vector<uint8_t> shown;
        g.machine.clock.setScanOutHook([&] { shown.assign(g.screen().pixels(), g.screen().pixels() + 64000); });
        const int width = c.right - c.left + 1;
        const cost::Picos drawing = 10 * cost::printCharacter + cost::fillPixel * width * 19;
        g.machine.clock.advance(cost::scanOut - g.machine.clock.now() - drawing - 1);
        ASSERT_TRUE(shown.empty());
        showGameSpeed(g);
        ASSERT_FALSE(shown.empty());

        int minX = 999, maxX = -1, minY = 999, maxY = -1, count = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                if (shown[y * 320 + x] == 255) {
                    minX = std::min(minX, x), maxX = std::max(maxX, x);
                    minY = std::min(minY, y), maxY = std::max(maxY, y);
                    ++count;
                }
        EXPECT_EQ(minX, c.left);
        EXPECT_EQ(maxX, c.right);
        EXPECT_EQ(minY, 102);
        EXPECT_EQ(maxY, 120);
        EXPECT_EQ(count, width * 19);
        // The label's first letter in colour 200 at row 10, column 8, on colour 0.
        const auto& g8 = font8x8('g');
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(shown[(72 + y) * 320 + 56 + x], (g8[y] & (0x80 >> x)) ? 200 : 0) << x << "," << y;

        EXPECT_TRUE(std::all_of(g.screen().pixels(), g.screen().pixels() + 64000, [](uint8_t p) { return p == 3; }))
            << "the playfield is cleared to the sky afterwards";
    }
}

}  // namespace
}  // namespace korvalix

// The pointer file, speed.cfg, the install dialog and the two handlers:
// step by step in this process, and through the whole program at start-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "configuration_fixture.hpp"
#include "configuration_run_fixture.hpp"
#include "frontend/game_speed.hpp"
#include "frontend/install_dialog.hpp"
#include "platform/timing.hpp"

namespace fs = std::filesystem;

namespace korvalix {
namespace {

// Reading the pointer also moves the game into the directory it names. The speed has to be read
// after that, because speed.cfg is looked for in the current directory.
TEST_F(Configuration, StartUpReadsThePointerFileAndTheSpeed) {
    put("korvalix.dat", "c:\\korvalix\r\n");  // written by hand, in lower case
    game->files().chdir("KORVALIX");           // the root is where the pointer is looked for
    readInstallPath(*game);
    // The path is kept as the file spells it, while the current directory comes back in upper
    // case.
    EXPECT_EQ(game->state.installPath, "c:\\korvalix");
    EXPECT_EQ(game->files().currentDirectory(), "C:\\KORVALIX");
    readGameSpeed(*game);
    EXPECT_EQ(game->state.gameSpeed, 5000);
}

// Each case must fail with its own message and leave the game at the root. An empty file has no
// line to read and gives inputPastEnd, whereas a blank line is read as an empty path and gives
// pathNotFound.
TEST_F(Configuration, APointerFileThatLeadsNowhereFails) {
    fs::create_directories(drive.parent_path() / (drive.filename().string() + "-outside"));
    // The directory really exists beside the drive, so a check for existence alone would accept
    // this path; it must be refused because it climbs above the root.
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
        // The file of the case before is removed first, otherwise the case without a pointer file
        // would read that one.
        fs::remove(drive / "korvalix.dat");
        if (c.pointer) put("korvalix.dat", *c.pointer);
        try {
            readInstallPath(*game);
            // Reached only when nothing was thrown; without it a path that is wrongly accepted
            // would pass unnoticed.
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_STREQ(failure.what(), c.failure);
        }
        game->files().abandon();
        EXPECT_EQ(game->files().currentDirectory(), "C:\\");
    }
    // This directory lies beside the drive and not in it, so the test removes it itself.
    fs::remove_all(drive.parent_path() / (drive.filename().string() + "-outside"));
}

TEST_F(Configuration, SpeedIsSavedInItsNumberForm) {
    game->files().chdir("KORVALIX");
    // Zero and 32000 are tried as well as a middle value; 32000 comes last, and the check of the
    // file's bytes after the loop relies on that.
    for (int speed : {4500, 0, 32000}) {
        game->state.gameSpeed = static_cast<int16_t>(speed);
        saveGameSpeed(*game);
        // A value that was not saved, so the check passes only if the read really sets the speed
        // again.
        game->state.gameSpeed = -1;
        readGameSpeed(*game);
        EXPECT_EQ(game->state.gameSpeed, speed);
    }
    EXPECT_EQ(get("KORVALIX/speed.cfg"), " 32000 \r\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(drive / "KORVALIX")) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"speed.cfg"}) << "no temporary left beside it";

    // 40000 is more than the 32767 a 16-bit speed can hold, so the read has to fail and not wrap
    // to a negative number.
    put("KORVALIX/speed.cfg", " 40000 \r\n");
    EXPECT_THROW(readGameSpeed(*game), Failure);
    fs::remove(drive / "KORVALIX" / "speed.cfg");
    EXPECT_THROW(readGameSpeed(*game), Failure);
}

// Follows one full pass through the dialog: the labels and their colours, the typed path with its
// cursor, then the file, the state and the current directory that Enter leaves behind.
TEST_F(Configuration, TheDialogIsDrawnAtItsPlacesAndWritesThePointerFile) {
    fs::remove(drive / "korvalix.dat");
    game->state.installPath = "";
    script("c:\\korvalix", {keys::enter});
    // Nothing means the dialog returned by itself; a status would mean that the program ended
    // inside it.
    EXPECT_EQ(run(installDialog), std::nullopt);

    const Screen& screen = game->screen();
    EXPECT_EQ(screen.mode(), ScreenMode::text);
    // row() gives a string counted from 0 and cell() counts columns from 1, so offset 26 is column
    // 27 and the 26 characters end in column 52. The two cells below are the label's ends.
    EXPECT_EQ(row(16).substr(26, 26), " Change Install Directory ");
    EXPECT_EQ(cell(16, 27).attribute, attribute(7, 1));
    EXPECT_EQ(cell(16, 52).attribute, attribute(7, 1));
    EXPECT_EQ(row(18).substr(28, 22), " Do not end with a  \\ ");
    EXPECT_EQ(cell(18, 50).attribute, attribute(7, 1));
    EXPECT_EQ(row(9).substr(22, 11), " Install To");
    EXPECT_EQ(cell(9, 23).attribute, attribute(0, 7));
    EXPECT_EQ(row(9).substr(35, 11), "C:\\KORVALIX");
    EXPECT_EQ(cell(9, 36).attribute, attribute(7, 0));
    // The path starts in column 36 and has 11 characters, so the cursor block stands in column 47
    // with a plain blank after it.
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
    // One more than the 43 characters a path may have. In the Backspace case 43 are kept, one is
    // deleted, "b" fills the place and "c" is refused.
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
        // Running out of keys ends the program with status 0, which is how each case stops inside
        // the dialog without an Enter that is accepted.
        EXPECT_EQ(run(installDialog), 0) << "the dialog is still waiting when the keys run out";
        EXPECT_EQ(game->state.installPath, c.path);
        // The cursor follows the path: 36 plus the length. A path of 43 characters puts it in
        // column 79 and the blank after it in column 80, the last of the row.
        const int end = 36 + static_cast<int>(c.path.size());
        EXPECT_EQ(row(9).substr(35, c.path.size()), c.path);
        EXPECT_EQ(cell(9, end), (TextCell{177, attribute(15, 0)}));
        EXPECT_EQ(cell(9, end + 1), (TextCell{' ', attribute(7, 0)})) << "the block a Backspace left is wiped";
    }
}

// The last part of the path has to be the game's base name, whatever its case. A longer name, a
// further folder below it, a bare drive and a name without any backslash all fail.
TEST_F(Configuration, AWrongFolderNameEndsTheProgramWithTwoMessages) {
    const std::optional<std::string> pointer = "C:\\KORVALIX\r\n";
    const struct {
        std::string typed;
        std::optional<std::string> pointerBefore;  // nothing: no pointer file yet
    } cases[] = {
        {"C:\\GAMES", pointer}, {"C:", pointer}, {"", pointer}, {"C:\\KORVALIX2", pointer},
        {"KORVALIX", pointer}, {"C:\\KORVALIX\\X", pointer},
        // Typed in lower case at the first start, before there is a pointer file.
        {"c:\\games", std::nullopt}, {"c:", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        if (c.pointerBefore)
            put("korvalix.dat", *c.pointerBefore);
        else
            scratch.remove("korvalix.dat");
        // The dialog goes on from the path in the state, so what the case before typed has to be
        // cleared.
        game->state.installPath = "";
        script(c.typed, {keys::enter});
        // Status 1 tells the refusal apart from a dialog that is still waiting, which would end
        // with 0 once the keys run out.
        EXPECT_EQ(run(installDialog), 1);
        const std::string first = "Either the Folder Name in the path or the foldername$ is incorrect!";
        const std::string second = "They do not match - Please make the correction and run again!";
        EXPECT_EQ(row(5), first + std::string(80 - first.size(), ' '));
        EXPECT_EQ(row(6), second + std::string(80 - second.size(), ' '));
        EXPECT_EQ(cell(5, 1).attribute, attribute(7, 0));
        // The check comes before any writing: an old pointer keeps its bytes, and where there was
        // none, none is made.
        EXPECT_EQ(get("korvalix.dat"), c.pointerBefore) << "the pointer file is not touched";
    }
}

TEST_F(Configuration, ThePointerFileGoesToTheDriveThePathNames) {
    fs::create_directories(drive / "GAMES" / "KORVALIX");
    game->state.installPath = "";
    script("C:\\GAMES\\KORVALIX", {keys::enter});
    EXPECT_EQ(run(installDialog), std::nullopt);
    // The pointer goes into the root even though the path lies two folders deep, since the root is
    // where start-up looks for it.
    EXPECT_EQ(get("korvalix.dat"), "C:\\GAMES\\KORVALIX\r\n");
    EXPECT_EQ(game->files().currentDirectory(), "C:\\GAMES\\KORVALIX");

    // Another drive does not exist here: the failure of a handler ends the run.
    game->files().goToRoot();
    game->state.installPath = "";
    script("D:\\KORVALIX", {keys::enter});
    try {
        // Called directly because run() catches only ProgramEnd, and a Failure would pass through
        // it.
        installDialog(*game);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), Failure::pathNotFound);
    }
    EXPECT_EQ(get("korvalix.dat"), "C:\\GAMES\\KORVALIX\r\n");
}

// The dialog can offer the old path after the file is gone because the path is still in the state.
// Accepting it writes the file anew.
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
    // One Backspace leaves C:\KORVALI, which fails the folder check, so the dialog ends the
    // program before it writes a pointer.
    EXPECT_EQ(run(forgetInstallPath), 1);
    EXPECT_EQ(get("korvalix.dat"), std::nullopt);
}

// The bar reaches from column 250 to 250 - speed / 102, rounded to the nearest column and, on a
// half, to the even one. For 5000 that is 200.98, so column 201 and a bar of 50 columns.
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
        // A new game for each case starts with its own clock and screen, which the timing below
        // depends on.
        auto fresh = std::make_unique<Game>(drive);
        Game& g = *fresh;
        g.screen().setMode(ScreenMode::graphics);
        g.state.skyColour = 3;
        g.screen().setView(1, 1, 319, 199, 3, 3);
        g.state.gameSpeed = c.speed;

        // Look at the screen at the scan-out that falls in the pause, before
        // the playfield is cleared again.
        std::vector<uint8_t> shown;
        // A later scan-out overwrites the copy, so it holds the last picture that was scanned out.
        g.machine.watchScanOuts([&] { shown.assign(g.screen().pixels(), g.screen().pixels() + 64000); });
        const int width = c.right - c.left + 1;
        const cost::Picos drawing = 10 * cost::printCharacter + cost::fillPixel * width * 19;
        // Sets the clock so that it stands one unit before the scan-out when ten characters and
        // the bar have been drawn. The pause then crosses it with the whole picture in place; a
        // change in the drawing's cost would move that moment.
        g.machine.clock.advance(cost::scanOut - g.machine.clock.now() - drawing - 1);
        // The advance itself must not reach a scan-out, or the copy could show the screen before
        // anything was drawn.
        ASSERT_TRUE(shown.empty());
        showGameSpeed(g);
        ASSERT_FALSE(shown.empty());

        // The limits start beyond the screen, so the first pixel found replaces them, and a
        // missing bar leaves them at values that fail.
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
        // As many pixels as the limits enclose means that the bar is solid, with no gaps: 50 * 19
        // = 950 for speed 5000.
        EXPECT_EQ(count, width * 19);
        // The label's first letter in colour 200 at row 10, column 8, on colour 0.
        const auto& g8 = font8x8('g');
        // Text places count from 1 in cells of 8 pixels, so row 10 starts at y = 72 and column 8
        // at x = 56. The highest bit of a font byte is the leftmost pixel.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(shown[(72 + y) * 320 + 56 + x], (g8[y] & (0x80 >> x)) ? 200 : 0) << x << "," << y;

        EXPECT_TRUE(std::all_of(g.screen().pixels(), g.screen().pixels() + 64000, [](uint8_t p) { return p == 3; }))
            << "the playfield is cleared to the sky afterwards";
    }
}


TEST_F(ConfigurationRun, WithoutAPointerFileTheDialogComesFirst) {
    fs::remove(drive / "korvalix.dat");
    EXPECT_EQ(run("idle"), 0);
    EXPECT_EQ(field("mode"), "text");
    // No frame and no picture: the dialog stands before the title, not over it.
    EXPECT_EQ(field("frames"), "0");
    EXPECT_EQ(field("picture"), "");
    EXPECT_EQ(row(9), padded(std::string(22, ' ') + " Install To  " + cursor));
    EXPECT_EQ(row(16), padded(std::string(26, ' ') + " Change Install Directory "));
    EXPECT_EQ(row(18), padded(std::string(28, ' ') + " Do not end with a  \\ "));
    EXPECT_EQ(row(1), padded(""));
}

TEST_F(ConfigurationRun, APathTypedInLowerCaseIsStoredInUpperCase) {
    fs::remove(drive / "korvalix.dat");
    EXPECT_EQ(run("\"c:\\korvalix\" enter idle"), 0);
    EXPECT_EQ(get("korvalix.dat"), "C:\\KORVALIX\r\n");
    EXPECT_EQ(field("installPath"), "C:\\KORVALIX");
    EXPECT_EQ(field("mode"), "graphics") << "on to the title";
    EXPECT_EQ(field("picture"), "alku.gif");
}

// The three characters of the drive and 41 letters make 44, so 40 letters are kept. Backspace
// leaves 39, "b" brings the path back to 43 and "c" is refused.
TEST_F(ConfigurationRun, TheFortyFourthCharacterIsRefusedAndBackspaceMakesRoom) {
    fs::remove(drive / "korvalix.dat");
    EXPECT_EQ(run("\"c:\\\" a*41 backspace b c"), 0);
    const std::string path = "C:\\" + std::string(39, 'A') + "B";
    EXPECT_EQ(field("installPath"), path);
    EXPECT_EQ(row(9), pathRow(path));
}

TEST_F(ConfigurationRun, ATrailingBackslashIgnoresEnter) {
    fs::remove(drive / "korvalix.dat");
    EXPECT_EQ(run("\"c:\\\" enter idle"), 0);
    EXPECT_EQ(field("mode"), "text");
    EXPECT_EQ(row(9), pathRow("C:\\"));
    // The ignored Enter must not have written anything either.
    EXPECT_EQ(get("korvalix.dat"), std::nullopt);
}

TEST_F(ConfigurationRun, APointerFileLeadingOutOfTheDriveBringsTheDialog) {
    // As the folder exists beside the drive, only the rule against leaving the drive can turn the
    // path down.
    fs::create_directories(scratch.beside("KORVALIX"));
    put("korvalix.dat", "C:\\..\\KORVALIX\r\n");
    EXPECT_EQ(run("idle"), 0);
    EXPECT_EQ(field("mode"), "text");
    EXPECT_EQ(row(9), pathRow("C:\\..\\KORVALIX"));
    EXPECT_EQ(get("korvalix.dat"), "C:\\..\\KORVALIX\r\n") << "not yet forgotten: it was never reached";
}

// The pointer is good here, but the speed cannot be read, so the program forgets the path and asks
// for it again.
TEST_F(ConfigurationRun, ADeletedSpeedFileForgetsThePathAndEndsAfterTheDialog) {
    fs::remove(drive / "KORVALIX" / "speed.cfg");
    EXPECT_EQ(run("idle"), 0);
    EXPECT_EQ(get("korvalix.dat"), std::nullopt) << "the pointer file is deleted before the dialog";
    EXPECT_EQ(row(9), pathRow("C:\\KORVALIX")) << "the dialog offers the path in use";

    // The first run deleted the pointer, and without it the second would meet the dialog for
    // another reason.
    put("korvalix.dat", "C:\\KORVALIX\r\n");
    // Accepting the path doesn't bring the speed file back: the dialog writes the pointer, then
    // the program still ends with status 1 and the error that started it.
    EXPECT_EQ(run("enter idle"), 1);
    EXPECT_NE(errors.find("File not found"), std::string::npos) << errors;
    EXPECT_EQ(get("korvalix.dat"), "C:\\KORVALIX\r\n") << "written again by the dialog";
}

// Into a one-player game: "1 p", the explanation, a name, the briefing.
const std::string startGame = "left*3 enter space \"Bob\" enter space idle*3 ";

// "+" takes 500 off the stored number and "-" adds 500, so a smaller number is the faster setting:
// 32000 becomes 31500, and two "-" make 6000 of 5000. At 0 a "+" changes nothing.
TEST_F(ConfigurationRun, SpeedKeysChangeTheSpeedAndOnlyEscStoresIt) {
    struct Case {
        const char* stored;
        std::string keys;
        const char* speed;      // gameSpeed at the end
        // Differs from the stored text only in the case with Esc; in the first case the game runs
        // at 31500 while the file still says 32000.
        const char* storedAfter;
    } const cases[] = {
        {" 32000 \r\n", "+ idle", "31500", " 32000 \r\n"},
        {" 0 \r\n", "+ idle", "0", " 0 \r\n"},
        {" 5000 \r\n", "- - esc idle", "6000", " 6000 \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys + " from " + c.stored);
        // All cases share one drive, so each writes its own starting speed over what the case
        // before left.
        put("KORVALIX/speed.cfg", c.stored);
        EXPECT_EQ(run(startGame + c.keys), 0);
        EXPECT_EQ(field("gameSpeed"), c.speed);
        EXPECT_EQ(get("KORVALIX/speed.cfg"), c.storedAfter);
    }
}

}  // namespace
}  // namespace korvalix

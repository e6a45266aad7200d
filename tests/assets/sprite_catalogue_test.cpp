// captureSprites shows the mission's sheet and cuts the 31 sprites out of it,
// each from its own rectangle, into its own storage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/sprite_catalogue.hpp"
#include "platform/machine.hpp"
#include "gif_encoder.hpp"
#include "gif_files.hpp"
#include "platform/failure.hpp"

namespace korvalix::testing {
namespace {

using C = SpriteCatalogue;

// Where each sprite sits on a sheet, corners inclusive, as the sheets are
// drawn, and the storage it was given.
struct Expected {
    const char* name;
    // A pointer to member lets each row name its field, so one loop can read every block out of a
    // catalogue with sprites.*e.block.
    SpriteBlock C::*block;
    int x1, y1, x2, y2;
    // Counted in words of two pixels, with two words on top of the pixels: a block of w by h needs
    // 2 + (w * h + 1) / 2. The parachute, 25 by 40, needs 502 of its 701.
    int capacityWords;
};
// Rectangles may share pixels, so a cut must leave the sheet as it was: missileLevel1 ends on row
// 40, where missileLevel0 begins, and enemyShotA and enemyShotB overlap in columns 33 to 36.
constexpr Expected sheetLayout[31] = {
    {"heliIntact",    &C::heliIntact,       1,   1,   49,  25,  1226},
    {"heliDamaged",   &C::heliDamaged,      1,   51,  49,  75,  1226},
    {"heliCritical",  &C::heliCritical,     1,   76,  49,  99,  1226},
    {"parachute",     &C::parachute,        1,   101, 25,  140, 701},
    {"sceneryLarge",  &C::sceneryLarge,     51,  1,   99,  25,  651},
    {"scenerySmall",  &C::scenerySmall,     60,  27,  90,  45,  301},
    {"missileLevel0", &C::missileLevel0,    0,   40,  18,  48,  88},
    {"missileLevel1", &C::missileLevel1,    0,   32,  18,  40,  101},
    {"missileLevel2", &C::missileLevel2,    0,   25,  18,  32,  101},
    {"enemyShotA",    &C::enemyShotA,       33,  40,  49,  48,  101},
    {"enemyShotB",    &C::enemyShotB,       20,  37,  36,  47,  101},
    {"enemyShotC",    &C::enemyShotC,       181, 52,  199, 70,  201},
    {"bossShot",      &C::bossShot,         251, 180, 270, 198, 301},
    {"enemyA",        &C::enemyA,           103, 1,   147, 22,  1001},
    {"enemyB",        &C::enemyB,           103, 23,  147, 49,  1501},
    {"enemyC",        &C::enemyC,           152, 1,   190, 22,  1001},
    {"enemyD",        &C::enemyD,           152, 25,  190, 48,  1001},
    {"enemyE",        &C::enemyE,           101, 52,  125, 97,  1001},
    {"enemyF",        &C::enemyF,           127, 52,  149, 97,  1001},
    {"enemyG",        &C::enemyG,           151, 78,  180, 98,  1001},
    {"enemyH",        &C::enemyH,           151, 52,  179, 74,  701},
    {"enemyI",        &C::enemyI,           51,  102, 75,  148, 1001},
    {"guardianA",     &C::guardianA,        215, 2,   249, 45,  2001},
    {"guardianB",     &C::guardianB,        210, 51,  249, 93,  2001},
    {"guardianC",     &C::guardianC,        251, 51,  299, 99,  2001},
    {"finalBoss",     &C::finalBoss,        265, 105, 297, 195, 2001},
    {"explosionA",    &C::explosionA,       254, 1,   293, 23,  801},
    {"explosionB",    &C::explosionB,       254, 24,  293, 49,  801},
    {"powerUpEnergy", &C::powerUpEnergy,    52,  54,  61,  68,  81},
    {"powerUpShield", &C::powerUpShield,    68,  54,  77,  68,  81},
    {"powerUpWeapon", &C::powerUpWeapon,    84,  54,  93,  68,  81},
};

// A sheet where no two neighbouring pixels agree, so a rectangle one pixel
// off shows, with a palette of its own.
gif::Picture syntheticSheet() {
    gif::Picture sheet;
    sheet.width = Screen::width;
    sheet.height = Screen::height;
    sheet.background = 3;
    // Components run from 0 to 63 before they are expanded, and four neighbouring entries share a
    // colour: entries 200 to 203 are all (50, 7, 13).
    for (int i = 0; i < 256; ++i)
        sheet.palette.push_back({gif::expandComponent(static_cast<uint8_t>(i / 4)), gif::expandComponent(7),
                                 gif::expandComponent(static_cast<uint8_t>(63 - i / 4))});
    // Values wrap at 256. One step to the right adds 7 + y, which is 7 to 206 on this sheet and so
    // never wraps to the same value: (2, 3) holds 59 and (3, 3) holds 69.
    for (int y = 0; y < sheet.height; ++y)
        for (int x = 0; x < sheet.width; ++x) sheet.pixels.push_back(static_cast<uint8_t>(x * 7 + y * 13 + x * y));
    return sheet;
}

struct SheetGame {
    // The machine is built on the drive's root, so drive must stay declared before machine;
    // members are built in the order of their declaration.
    SheetGame() : machine(drive.root) {
        drive.write("dodezuz3.gif", gif::encodeGif87a(sheet));
        machine.screen.setMode(ScreenMode::graphics);
        // This view leaves out column 0 and row 0, yet the missiles are cut from column 0, so the
        // capture has to reach beyond it.
        machine.screen.setView(1, 1, 319, 199);  // as the mission sets it just before
    }
    // The name is read at the time of the call, so a test can change sheetName first and ask for a
    // sheet the drive doesn't hold.
    void capture() { captureSprites(machine, sheetName, sprites); }
    uint8_t sheetPixel(int x, int y) const { return sheet.pixels[static_cast<std::size_t>(y) * sheet.width + x]; }

    TestDrive drive;
    gif::Picture sheet = syntheticSheet();
    Machine machine;
    SpriteCatalogue sprites;
    std::string sheetName = "dodezuz3.gif";
};

TEST(SpriteCatalogue, EveryBlockIsCutFromItsRectangleOfTheSheet) {
    SheetGame sheet;
    sheet.capture();
    for (const Expected& e : sheetLayout) {
        const SpriteBlock& block = sheet.sprites.*e.block;
        // Both corners belong to the sprite, hence the + 1: heliIntact from 1 to 49 is 49 pixels
        // wide, not 48.
        const int w = e.x2 - e.x1 + 1, h = e.y2 - e.y1 + 1;
        // A wrong size stops the test here, since comparing the pixels of differently shaped
        // blocks would tell nothing useful.
        ASSERT_EQ(block.width, w) << e.name;
        ASSERT_EQ(block.height, h) << e.name;
        std::vector<uint8_t> expected;
        for (int y = e.y1; y <= e.y2; ++y)
            for (int x = e.x1; x <= e.x2; ++x) expected.push_back(sheet.sheetPixel(x, y));
        EXPECT_EQ(block.pixels, expected) << e.name;
        EXPECT_EQ(block.capacityWords, e.capacityWords) << e.name;
    }
    // The sheet stays on the screen, column 0 and row 0 too, and its palette in force.
    for (int y = 0; y < Screen::height; y += 7)
        for (int x = 0; x < Screen::width; x += 3) ASSERT_EQ(sheet.machine.screen.pixel(x, y), sheet.sheetPixel(x, y));
    // Entry 200 has 200 / 4 = 50 as red and 63 - 50 = 13 as blue, back in the 0 to 63 range.
    EXPECT_EQ(sheet.machine.screen.palette()[200], (Rgb{50, 7, 13}));
}

TEST(SpriteCatalogue, TheMissilesTakeColumnZeroLeftOfThePlayView) {
    SheetGame sheet;
    sheet.capture();
    const C& sprites = sheet.sprites;
    // Only the first pixel of each row is compared, as that is the one from column 0; a cut
    // clipped to the view would lose or replace it.
    for (const auto& [block, top] : {std::pair{&sprites.missileLevel0, 40}, {&sprites.missileLevel1, 32},
                                     {&sprites.missileLevel2, 25}})
        for (int row = 0; row < block->height; ++row)
            EXPECT_EQ(block->pixels[static_cast<std::size_t>(row) * block->width], sheet.sheetPixel(0, top + row))
                << "row " << top + row;
    // missileLevel0 fills its storage with nothing to spare.
    EXPECT_EQ(sprites.missileLevel0.capacityWords, 88);
    // 19 by 9 is 171 pixels, rounded up to 86 words, and the two further words make 88.
    EXPECT_EQ(2 + (sprites.missileLevel0.width * sprites.missileLevel0.height + 1) / 2, 88);
}

TEST(SpriteCatalogue, AMissingSheetEndsTheProgramAsAPictureDoes) {
    SheetGame sheet;
    sheet.sheetName = "dodezuz4.gif";
    // No expected status is -1, so a capture that returns without ending the program fails the
    // check below.
    int status = -1;
    try {
        sheet.capture();
    } catch (const ProgramEnd& end) {
        status = end.status;
    }
    EXPECT_EQ(status, 1);
}

}  // namespace
}  // namespace korvalix::testing

// The pictures as the game sees them: each installed picture read through
// loadGif from the ready drive, its sprites checked against the margins the
// moving code relies on, and the areas the game prints over kept clear.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/gif_decoder.hpp"
#include "assets/sprite_catalogue.hpp"
#include "platform/machine.hpp"

namespace korvalix::testing {
namespace {

// A machine on the build's ready drive, in the installation folder, in the
// graphics mode: where the game loads its pictures.
struct InstalledPictures {
    InstalledPictures() : machine(KORVALIX_TEST_DRIVE) {
        machine.files.chdir("C:\\KORVALIX");
        machine.screen.setMode(ScreenMode::graphics);
    }
    const Screen& show(const std::string& name) {
        loadGif(machine, name);
        return machine.screen;
    }
    Machine machine;
};

// Sky columns or rows a sprite needs on each side: those it moves away from.
struct Margins {
    const char* name;
    int left, right, top, bottom;
};
// In capture order, as the rectangles of the catalogue.
constexpr Margins margins[31] = {
    {"heliIntact",    1, 1, 1, 1},  // steered a pixel a frame in any direction
    {"heliDamaged",   1, 1, 1, 1},
    {"heliCritical",  1, 1, 1, 1},
    {"parachute",     1, 1, 1, 1},
    {"sceneryLarge",  0, 2, 0, 0},  // drifts left 2 pixels a frame
    {"scenerySmall",  0, 4, 0, 0},  // up to 4
    {"missileLevel0", 4, 0, 0, 0},  // flies right 4 pixels a frame
    {"missileLevel1", 4, 0, 0, 0},
    {"missileLevel2", 4, 0, 0, 0},
    {"enemyShotA",    0, 3, 0, 0},  // the guardian's twin image steps nearly 3
    {"enemyShotB",    0, 3, 3, 3},  // jittered up to 3 rows, homing on the guardian
    {"enemyShotC",    0, 3, 3, 3},  // jittered, 3 left a frame
    {"bossShot",      0, 2, 0, 0},
    {"enemyA",        0, 1, 0, 0},
    {"enemyB",        0, 1, 0, 0},
    {"enemyC",        0, 1, 2, 2},  // follows both pilots: up to 2 rows a frame
    {"enemyD",        0, 1, 0, 0},
    {"enemyE",        0, 1, 0, 0},
    {"enemyF",        0, 1, 0, 0},
    {"enemyG",        0, 1, 0, 0},
    {"enemyH",        0, 1, 2, 2},
    {"enemyI",        0, 1, 0, 0},
    {"guardianA",     0, 0, 2, 2},  // homes, never moves sideways
    {"guardianB",     0, 0, 2, 2},
    {"guardianC",     2, 2, 2, 2},  // patrols left 2 and right 1, and homes
    {"finalBoss",     0, 0, 2, 2},
    {"explosionA",    0, 0, 0, 0},  // stand still
    {"explosionB",    0, 0, 0, 0},
    {"powerUpEnergy", 0, 1, 0, 0},
    {"powerUpShield", 0, 1, 0, 0},
    {"powerUpWeapon", 0, 1, 0, 0},
};

struct SheetCase {
    const char* file;
    int sky;
};
constexpr SheetCase sheets[] = {{"dodezuz2.gif", 3}, {"dodezuz3.gif", 6}, {"dodezuz4.gif", 9}};

// The first pixel of the band that is not sky, as text, or empty.
std::string strayPixel(const Screen& screen, int x1, int y1, int x2, int y2, int sky) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (screen.pixel(x, y) != sky)
                return "(" + std::to_string(x) + "," + std::to_string(y) + ") is colour " +
                       std::to_string(screen.pixel(x, y));
    return {};
}

TEST(ArtSheets, EverySpriteKeepsTheSkyMarginsItMovesAwayFrom) {
    InstalledPictures pictures;
    for (const auto& sheet : sheets) {
        const Screen& screen = pictures.show(sheet.file);
        for (int i = 0; i < 31; ++i) {
            const SpriteRectangle& r = spriteRectangles[i];
            const Margins& m = margins[i];
            SCOPED_TRACE(std::string(sheet.file) + " " + m.name);
            if (m.left) { EXPECT_EQ(strayPixel(screen, r.x1, r.y1, r.x1 + m.left - 1, r.y2, sheet.sky), "") << "left"; }
            if (m.right) { EXPECT_EQ(strayPixel(screen, r.x2 - m.right + 1, r.y1, r.x2, r.y2, sheet.sky), "") << "right"; }
            if (m.top) { EXPECT_EQ(strayPixel(screen, r.x1, r.y1, r.x2, r.y1 + m.top - 1, sheet.sky), "") << "top"; }
            if (m.bottom) { EXPECT_EQ(strayPixel(screen, r.x1, r.y2 - m.bottom + 1, r.x2, r.y2, sheet.sky), "") << "bottom"; }
            // Something is drawn inside the margins.
            EXPECT_NE(strayPixel(screen, r.x1 + m.left, r.y1 + m.top, r.x2 - m.right, r.y2 - m.bottom, sheet.sky), "")
                << "an empty sprite";
        }
    }
}

TEST(ArtSheets, TheGameDrawnDetailsFallOnTheSprites) {
    InstalledPictures pictures;
    for (const auto& sheet : sheets) {
        SCOPED_TRACE(sheet.file);
        const Screen& screen = pictures.show(sheet.file);
        // The rotor lines are drawn along row 6 of the helicopter, columns 9
        // to 47: the blades are there to be blacked out.
        for (int heliTop : {1, 51, 76})
            for (int x = 9; x <= 47; ++x) EXPECT_NE(screen.pixel(1 + x, heliTop + 6), sheet.sky) << "rotor at " << x;
        // A missile disappears under a box 16 columns wide at the right edge:
        // nothing of it may lie beyond.
        for (int missileTop : {40, 32, 25})
            EXPECT_EQ(strayPixel(screen, 16, missileTop, 18, missileTop + 7, sheet.sky), "");
    }
}

TEST(ArtSheets, ASpriteMeansTheSameOnEverySheetButTheScenery) {
    InstalledPictures pictures;
    std::vector<std::vector<int>> first;  // sky read as -1
    for (const auto& sheet : sheets) {
        const Screen& screen = pictures.show(sheet.file);
        std::vector<std::vector<int>> sprites;
        for (const SpriteRectangle& r : spriteRectangles) {
            std::vector<int> pixels;
            for (int y = r.y1; y <= r.y2; ++y)
                for (int x = r.x1; x <= r.x2; ++x) pixels.push_back(screen.pixel(x, y) == sheet.sky ? -1 : screen.pixel(x, y));
            sprites.push_back(pixels);
        }
        if (first.empty()) {
            first = sprites;
            continue;
        }
        for (int i = 0; i < 31; ++i) {
            const std::string name = margins[i].name;
            if (name.rfind("scenery", 0) == 0) continue;
            EXPECT_EQ(sprites[i], first[i]) << name << " differs on " << sheet.file;
        }
    }
}

// At the left edge an enemy is wiped by a box smaller than some sprites
// (groups 1 to 6): what it shows must lie inside that box, less the two rows a
// homing enemy may have moved since it was drawn, or a piece of it stays behind.
TEST(ArtSheets, TheMutantsWipedAtTheLeftEdgeFitTheirWipeBoxes) {
    struct Wiped {
        int sprite;  // in capture order
        int columns, rows;
    };
    constexpr Wiped wiped[] = {{13, 35, 16}, {14, 40, 26}, {15, 35, 16}};
    InstalledPictures pictures;
    for (const auto& sheet : sheets) {
        const Screen& screen = pictures.show(sheet.file);
        for (const Wiped& w : wiped) {
            const SpriteRectangle& r = spriteRectangles[w.sprite];
            SCOPED_TRACE(std::string(sheet.file) + " " + margins[w.sprite].name);
            EXPECT_EQ(strayPixel(screen, r.x1 + w.columns, r.y1, r.x2, r.y2, sheet.sky), "");
            EXPECT_EQ(strayPixel(screen, r.x1, r.y1 + w.rows, r.x2, r.y2, sheet.sky), "");
        }
    }
}

double distance(const Rgb& a, const Rgb& b) {
    return std::sqrt(std::pow(a.r - b.r, 2) + std::pow(a.g - b.g, 2) + std::pow(a.b - b.b, 2));
}

TEST(ArtPalette, EveryPictureSharesOnePaletteWhoseFlashColoursShowOnEverySky) {
    InstalledPictures pictures;
    const auto master = pictures.show("dodezuz2.gif").palette();
    for (const char* name : {"dodezuz3.gif", "dodezuz4.gif", "alku.gif", "selitys.gif", "nimet.gif", "keys.gif",
                             "kopteri.gif", "maailma.gif", "laskuv.gif", "pam.gif"})
        EXPECT_EQ(pictures.show(name).palette(), master) << name;
    // Missile tips and shield rings take any index 0..250.
    for (int sky : {3, 6, 9})
        for (int i = 0; i <= 250; ++i)
            if (i != sky) { EXPECT_GE(distance(master[i], master[sky]), 6.0) << "index " << i << " on sky " << sky; }
    // Texts the game prints on black must read.
    for (int text : {3, 12, 18, 50, 200, 255}) {
        const Rgb& c = master[text];
        EXPECT_GE(std::max({c.r, c.g, c.b}), 40) << "text colour " << text;
    }
    EXPECT_EQ(master[0], (Rgb{0, 0, 0}));
    EXPECT_EQ(master[255], (Rgb{63, 63, 63}));
    EXPECT_NE(master[5], master[244]);  // the marker blinks between them
}

// Areas the game prints or draws over: they hold nothing but this colour.
struct KeptArea {
    const char* picture;
    int x1, y1, x2, y2;
    int colour;
    const char* what;
};
constexpr KeptArea keptAreas[] = {
    {"alku.gif",    0,   56,  319, 167, 0, "menu rows 8 to 21"},
    {"alku.gif",    5,   56,  315, 195, 0, "where the crosshair goes"},
    {"nimet.gif",   0,   16,  319, 103, 0, "the name prompts, rows 3 to 13"},
    {"kopteri.gif", 136, 0,   319, 167, 0, "the credit column, columns 18 to 40 of rows 1 to 21"},
    {"maailma.gif", 0,   152, 319, 183, 0, "the briefing, rows 20 to 23"},
};

TEST(ArtPictures, TheAreasTheGamePrintsOverAreKeptClear) {
    InstalledPictures pictures;
    for (const KeptArea& area : keptAreas) {
        const Screen& screen = pictures.show(area.picture);
        EXPECT_EQ(strayPixel(screen, area.x1, area.y1, area.x2, area.y2, area.colour), "")
            << area.picture << ": " << area.what;
    }
}

TEST(ArtPictures, EveryMissionPlaceOnTheMapIsOnLand) {
    struct Place {
        const char* name;
        int x, y;
    };
    constexpr Place places[] = {
        {"Ulan-Bator", 255, 50}, {"Sydney", 300, 150}, {"Tampere", 186, 37}, {"Windhoek", 168, 147}, {"Peru", 69, 107}};
    // Land is drawn in the greens, earths and snows of the palette; the sea in blues.
    auto isLand = [](int colour) { return colour >= 120 && colour <= 139; };
    InstalledPictures pictures;
    const Screen& screen = pictures.show("maailma.gif");
    for (const Place& place : places)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                EXPECT_TRUE(isLand(screen.pixel(place.x + dx, place.y + dy)))
                    << place.name << " at (" << place.x + dx << "," << place.y + dy << ") is colour "
                    << int(screen.pixel(place.x + dx, place.y + dy));
    // And the map has sea: the blues fill a good part of it.
    int sea = 0;
    for (int y = 0; y < 152; ++y)
        for (int x = 0; x < 320; ++x) sea += screen.pixel(x, y) >= 112 && screen.pixel(x, y) <= 119;
    EXPECT_GT(sea, 320 * 152 / 2);
}

TEST(ArtPictures, EveryPictureIsOneFullScreenGif87aImage) {
    for (const char* name : {"dodezuz2.gif", "dodezuz3.gif", "dodezuz4.gif", "alku.gif", "selitys.gif", "nimet.gif",
                             "keys.gif", "kopteri.gif", "maailma.gif", "laskuv.gif", "pam.gif"}) {
        SCOPED_TRACE(name);
        std::ifstream in(std::string(KORVALIX_TEST_DRIVE) + "/KORVALIX/" + name, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 13u + 768u + 10u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF87a");
        EXPECT_EQ(bytes[10] & 0x87, 0x87);  // a global table of 256 entries
        const size_t image = 13 + 768;
        ASSERT_EQ(bytes[image], 0x2C);
        auto word = [&](size_t at) { return bytes[at] | bytes[at + 1] << 8; };
        EXPECT_EQ(word(image + 1), 0);
        EXPECT_EQ(word(image + 3), 0);
        EXPECT_EQ(word(image + 5), 320);
        EXPECT_EQ(word(image + 7), 200);
        EXPECT_EQ(bytes.back(), 0x3B);
    }
}

}  // namespace
}  // namespace korvalix::testing

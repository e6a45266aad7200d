#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/failure.hpp"
#include "platform/screen.hpp"
#include "platform/vga_palette.hpp"
#include "platform/timing.hpp"

namespace korvalix {
namespace {

struct ScreenTest : ::testing::Test {
    Clock clock;
    Screen screen{clock};
    void SetUp() override { screen.setMode(ScreenMode::graphics); }

    int count(int colour) const {
        return static_cast<int>(std::count(screen.pixels(), screen.pixels() + Screen::width * Screen::height,
                                           static_cast<uint8_t>(colour)));
    }
    static SpriteBlock block(int w, int h, uint8_t colour) {
        return SpriteBlock{w, h, std::vector<uint8_t>(static_cast<std::size_t>(w) * h, colour), 0};
    }
};

TEST_F(ScreenTest, SameModeKeepsEverythingAndGraphicsModeStartsBlank) {
    screen.setPaletteEntry(5, 10, 20, 30);
    screen.fillBox(0, 0, 9, 9, 5);
    screen.setView(10, 10, 20, 20);
    screen.setMode(ScreenMode::graphics);
    EXPECT_EQ(screen.pixel(3, 3), 5);
    EXPECT_EQ(screen.palette()[5], (Rgb{10, 20, 30}));
    EXPECT_EQ(screen.viewX1(), 10);

    screen.setMode(ScreenMode::text);
    screen.setMode(ScreenMode::graphics);
    EXPECT_EQ(count(0), Screen::width * Screen::height);
    EXPECT_EQ(screen.palette(), vgaDefaultPalette()) << "the BIOS's colours come with the mode";
    EXPECT_EQ(screen.viewX1(), 0);
    EXPECT_EQ(screen.viewY2(), Screen::height - 1);
    EXPECT_EQ(screen.textRow(), 1);
    EXPECT_EQ(screen.textColumn(), 1);
}

// The default colours, entry by entry where their layout shows: the text
// mode's sixteen, the greys, the first and last hue of each intensity at
// full saturation, the turns of the colour circle, and the black tail.
TEST(VgaDefaultPalette, HoldsTheColoursOfItsLayout) {
    const auto& palette = vgaDefaultPalette();
    struct Entry {
        int index;
        Rgb colour;
    };
    const Entry entries[] = {
        {0, {0, 0, 0}},      {1, {0, 0, 42}},     {6, {42, 21, 0}},    {7, {42, 42, 42}},
        {8, {21, 21, 21}},   {9, {21, 21, 63}},   {14, {63, 63, 21}},  {15, {63, 63, 63}},
        {16, {0, 0, 0}},     {17, {5, 5, 5}},     {23, {24, 24, 24}},  {31, {63, 63, 63}},
        {32, {0, 0, 63}},    {33, {16, 0, 63}},   {36, {63, 0, 63}},   {40, {63, 0, 0}},
        {44, {63, 63, 0}},   {48, {0, 63, 0}},    {52, {0, 63, 63}},   {55, {0, 16, 63}},
        {56, {31, 31, 63}},  {57, {39, 31, 63}},  {80, {45, 45, 63}},  {103, {45, 49, 63}},
        {104, {0, 0, 28}},   {112, {28, 0, 0}},   {128, {14, 14, 28}}, {152, {20, 20, 28}},
        {176, {0, 0, 16}},   {186, {16, 8, 0}},   {200, {8, 8, 16}},   {224, {11, 11, 16}},
        {247, {11, 12, 16}}, {248, {0, 0, 0}},    {255, {0, 0, 0}},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.index);
        EXPECT_EQ(palette[e.index], e.colour);
    }
}

TEST_F(ScreenTest, PaletteKeepsSixBitsOfEachComponent) {
    screen.setPaletteEntry(255, 63, 64, 127);
    EXPECT_EQ(screen.palette()[255], (Rgb{63, 0, 63}));
}

// put fails only on a negative corner or a bottom-right corner outside the
// view; otherwise the whole block is drawn, even outside the view.
TEST_F(ScreenTest, PutFailsOnlyByItsCornersAndOtherwiseDrawsTheWholeBlock) {
    struct Case {
        int x, y, w, h;
        bool fails;
    };
    const Case cases[] = {
        {0, 0, 10, 10, false},     // top-left outside the (1,1) view: drawn whole
        {1, 1, 10, 10, false},
        {309, 189, 10, 10, false},  // bottom-right exactly on the view's corner
        {310, 189, 10, 10, true},   // one past the right edge
        {309, 190, 10, 10, true},   // one past the bottom edge
        {-1, 5, 10, 10, true},
        {5, -1, 10, 10, true},
        {0, 0, 1, 1, true},         // its only pixel is outside the view
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "put at " << c.x << "," << c.y << " size " << c.w << "x" << c.h);
        screen.setMode(ScreenMode::text);
        screen.setMode(ScreenMode::graphics);
        screen.setView(1, 1, 318, 198);
        const SpriteBlock sprite = block(c.w, c.h, 7);
        if (c.fails) {
            try {
                screen.put(c.x, c.y, sprite);
                ADD_FAILURE() << "no failure";
            } catch (const Failure& failure) {
                EXPECT_STREQ(failure.what(), Failure::illegalFunctionCall);
            }
            EXPECT_EQ(count(7), 0) << "a refused put draws nothing";
        } else {
            screen.put(c.x, c.y, sprite);
            EXPECT_EQ(count(7), c.w * c.h);
            EXPECT_EQ(screen.pixel(c.x, c.y), 7);
        }
    }
}

TEST_F(ScreenTest, PutCopiesRowsInOrder) {
    SpriteBlock sprite{3, 2, {1, 2, 3, 4, 5, 6}, 0};
    screen.put(100, 50, sprite);
    EXPECT_EQ(screen.pixel(100, 50), 1);
    EXPECT_EQ(screen.pixel(102, 50), 3);
    EXPECT_EQ(screen.pixel(100, 51), 4);
    EXPECT_EQ(screen.pixel(102, 51), 6);
    EXPECT_EQ(screen.pixel(103, 50), 0);
}

TEST_F(ScreenTest, DrawingIsClippedToTheView) {
    screen.setView(100, 50, 199, 149);
    screen.fillBox(0, 0, 319, 199, 1);
    EXPECT_EQ(count(1), 100 * 100);
    EXPECT_EQ(screen.pixel(100, 50), 1);
    EXPECT_EQ(screen.pixel(99, 50), 0);
    EXPECT_EQ(screen.pixel(199, 149), 1);
    EXPECT_EQ(screen.pixel(200, 149), 0);

    screen.line(0, 100, 319, 100, 2);  // crosses the whole view
    EXPECT_EQ(count(2), 100);
    screen.pset(99, 60, 3);
    screen.pset(150, 60, 3);
    EXPECT_EQ(count(3), 1);
    screen.box(90, 40, 209, 159, 4);  // wholly outside the view
    EXPECT_EQ(count(4), 0);
    screen.box(150, 100, 250, 120, 4);  // right side outside
    EXPECT_EQ(count(4), 50 + 50 + 19);

    screen.clear();  // the view only
    EXPECT_EQ(count(0), Screen::width * Screen::height);
}

TEST_F(ScreenTest, BoxAndFillBoxTakeTheirCornersInEitherOrder) {
    screen.fillBox(20, 20, 10, 10, 5);
    EXPECT_EQ(count(5), 11 * 11);
    screen.box(40, 40, 30, 30, 6);
    EXPECT_EQ(count(6), 4 * 10);
    EXPECT_EQ(screen.pixel(35, 35), 0);
}

TEST_F(ScreenTest, ViewFillAndFrameStayOnTheScreen) {
    // The mission's view paints the whole screen: fill inside, the frame's
    // top row and left column at 0, its right and bottom off the screen.
    screen.setView(1, 1, 319, 199, 3, 3);
    EXPECT_EQ(count(3), Screen::width * Screen::height);

    screen.setMode(ScreenMode::text);
    screen.setMode(ScreenMode::graphics);
    screen.setView(10, 10, 19, 19, 1, 2);
    EXPECT_EQ(count(1), 100);
    EXPECT_EQ(count(2), 4 * 11);
    EXPECT_EQ(screen.pixel(9, 9), 2);
    EXPECT_EQ(screen.pixel(20, 20), 2);
    EXPECT_EQ(screen.pixel(8, 9), 0);

    EXPECT_THROW(screen.setView(0, 0, 320, 199), Failure);
}

TEST_F(ScreenTest, CaptureIgnoresTheViewAndRespectsTheBlocksStorage) {
    screen.fillBox(0, 0, 3, 3, 9);
    screen.setView(100, 100, 120, 120);
    SpriteBlock sprite;
    screen.capture(0, 0, 4, 2, sprite);
    EXPECT_EQ(sprite.width, 5);
    EXPECT_EQ(sprite.height, 3);
    EXPECT_EQ(sprite.pixels, (std::vector<uint8_t>{9, 9, 9, 9, 0, 9, 9, 9, 9, 0, 9, 9, 9, 9, 0}));

    // 5x3 needs 2 + ceil(15 / 2) = 10 words.
    SpriteBlock exact{0, 0, {}, 10};
    screen.capture(0, 0, 4, 2, exact);
    EXPECT_EQ(exact.capacityWords, 10);
    SpriteBlock small{0, 0, {}, 9};
    EXPECT_THROW(screen.capture(0, 0, 4, 2, small), Failure);
}

TEST_F(ScreenTest, CircleIsAnEllipseSqueezedByTheAspect) {
    screen.circle(160, 100, 40, 8);  // default aspect 213/256: y-radius 33
    int minX = 999, maxX = -1, minY = 999, maxY = -1;
    for (int y = 0; y < Screen::height; ++y)
        for (int x = 0; x < Screen::width; ++x)
            if (screen.pixel(x, y) == 8) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    EXPECT_EQ(minX, 120);
    EXPECT_EQ(maxX, 200);
    EXPECT_EQ(minY, 100 - 33);
    EXPECT_EQ(maxY, 100 + 33);
    EXPECT_EQ(screen.pixel(160, 100), 0) << "an outline, not a disc";

    screen.setView(0, 0, 159, 199);
    screen.circle(160, 100, 20, 9, 1.0f);
    for (int y = 0; y < Screen::height; ++y)
        for (int x = 160; x < Screen::width; ++x) ASSERT_NE(screen.pixel(x, y), 9);
    EXPECT_EQ(screen.pixel(140, 100), 9);
}

TEST_F(ScreenTest, PaintFillsUpToTheBorderWithoutRunningOut) {
    screen.box(50, 50, 100, 100, 4);
    screen.pset(75, 75, 6);  // an island of another colour is painted over
    screen.paint(75, 60, 5, 4);
    EXPECT_EQ(count(5), 49 * 49);
    EXPECT_EQ(screen.pixel(30, 30), 0);

    // A disc: filled in its own outline's colour, it stays inside the outline.
    screen.circle(200, 100, 2, 8);
    const int outline = count(8);
    screen.paint(200, 100, 8, 8);
    EXPECT_GT(count(8), outline);
    for (int y = 0; y < Screen::height; ++y)
        for (int x = 0; x < Screen::width; ++x) {
            if (screen.pixel(x, y) == 8) {
                ASSERT_TRUE(std::abs(x - 200) <= 2 && std::abs(y - 100) <= 2) << x << "," << y;
            }
        }
    EXPECT_EQ(screen.pixel(200, 100), 8);

    // A whole screen of one winding corridor: deep, but no recursion to overflow.
    screen.clearAll();
    for (int x = 2; x < Screen::width; x += 4) screen.line(x, x % 8 == 2 ? 0 : 1, x, x % 8 == 2 ? 198 : 199, 4);
    screen.paint(0, 0, 7, 4);
    EXPECT_EQ(screen.pixel(319, 0), 7);
    EXPECT_EQ(count(0), 0);
}

// The pixels of one text cell as '#' (text colour) and '.' (colour 0).
std::string cellArt(const Screen& screen, int row, int column, int colour) {
    std::string art;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t p = screen.pixel((column - 1) * 8 + x, (row - 1) * 8 + y);
            art += p == colour ? '#' : p == 0 ? '.' : '?';
        }
    return art;
}

std::string glyphArt(uint8_t character) {
    std::string art;
    for (uint8_t bits : font8x8(character))
        for (int x = 0; x < 8; ++x) art += (bits & (0x80 >> x)) ? '#' : '.';
    return art;
}

TEST_F(ScreenTest, PrintRedrawsWholeCellsInTheTextColour) {
    screen.fillBox(0, 0, 319, 199, 3);
    screen.setTextColour(200);
    screen.locate(2, 3);
    screen.print("A");
    EXPECT_EQ(cellArt(screen, 2, 3, 200), glyphArt('A'));
    EXPECT_EQ(screen.pixel(8 * 3, 8), 3) << "the next cell is untouched";
    EXPECT_EQ(screen.textColumn(), 4);
    EXPECT_EQ(clock.now(), cost::printCharacter + cost::fillPixel * 64000);
}

TEST(Font, EveryPrintableCharacterAndTheShadedBlockHasAGlyph) {
    for (int c = 33; c <= 126; ++c) {
        const auto& g = font8x8(static_cast<uint8_t>(c));
        EXPECT_TRUE(std::any_of(g.begin(), g.end(), [](uint8_t b) { return b != 0; })) << "character " << c;
    }
    EXPECT_EQ(glyphArt(' '), std::string(64, '.'));
    EXPECT_NE(glyphArt('O'), glyphArt('0'));
    EXPECT_NE(glyphArt('l'), glyphArt('1'));
    // The shaded block is half ink.
    const std::string shade = glyphArt(177);
    EXPECT_EQ(std::count(shade.begin(), shade.end(), '#'), 32);
}

TEST_F(ScreenTest, AnItemThatDoesNotFitStartsTheNextRow) {
    struct Case {
        int column;
        std::string item;
        int row, endColumn;  // where the text position ends
    } const cases[] = {
        {1, "One player game high score !", 1, 29},
        {35, "123456", 1, 41},       // exactly fills the row
        {36, "123456", 2, 7},        // one cell short: the whole item moves down
        {1, std::string(40, 'x'), 1, 41},
        {5, std::string(45, 'x'), 3, 6},  // longer than a row: from column 1, runs on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        screen.locate(1, c.column);
        screen.print(c.item);
        EXPECT_EQ(screen.textRow(), c.row);
        EXPECT_EQ(screen.textColumn(), c.endColumn);
    }

    screen.locate(1, 1);
    screen.print("Bob");
    screen.print("  ");
    screen.printNumber(500, true);
    EXPECT_EQ(screen.textRow(), 2);
    EXPECT_EQ(screen.textColumn(), 1);
    // "Bob", two blanks, " 500 ": the digits start at column 7.
    EXPECT_EQ(cellArt(screen, 1, 7, 15), glyphArt('5'));

    // A number that does not fit moves down whole too.
    screen.locate(5, 37);
    screen.printNumber(3000);
    EXPECT_EQ(screen.textRow(), 6);
    EXPECT_EQ(cellArt(screen, 6, 2, 15), glyphArt('3'));
}

TEST_F(ScreenTest, PrintingPastTheLastRowScrollsTheTextUp) {
    screen.locate(25, 1);
    screen.print("Z", true);  // the line end after row 25 scrolls
    EXPECT_EQ(screen.textRow(), 25);
    EXPECT_EQ(cellArt(screen, 24, 1, 15), glyphArt('Z'));
    EXPECT_EQ(cellArt(screen, 25, 1, 15), std::string(64, '.'));

    screen.locate(25, 40);
    screen.print("a");
    screen.print("b");  // no cell left on the last row: a new bottom row
    EXPECT_EQ(cellArt(screen, 24, 40, 15), glyphArt('a'));
    EXPECT_EQ(cellArt(screen, 25, 1, 15), glyphArt('b'));
    EXPECT_EQ(cellArt(screen, 23, 1, 15), glyphArt('Z'));
}

TEST(TextMode, PrintsIntoTheCellsWithForegroundAndBackground) {
    Clock clock;
    Screen screen(clock);
    screen.setMode(ScreenMode::graphics);
    screen.setMode(ScreenMode::text);
    screen.locate(16, 27);
    screen.setTextColour(7, 1);
    screen.print(" Change ");
    const auto& cells = screen.textCells();
    EXPECT_EQ(cells[15 * 80 + 26], (TextCell{' ', 7 + 16 * 1}));
    EXPECT_EQ(cells[15 * 80 + 27], (TextCell{'C', 7 + 16 * 1}));
    EXPECT_EQ(cells[15 * 80 + 33], (TextCell{' ', 7 + 16 * 1}));
    EXPECT_EQ(cells[15 * 80 + 34], TextCell{});
    screen.locate(1, 80);
    screen.print("a");  // 80 columns to a row here
    screen.print("b");
    EXPECT_EQ(cells[79].character, 'a');
    EXPECT_EQ(cells[80].character, 'b');

    screen.clear();
    EXPECT_TRUE(std::all_of(cells.begin(), cells.end(), [](const TextCell& c) { return c == TextCell{}; }));
    EXPECT_THROW(screen.locate(1, 81), Failure);
}

}  // namespace
}  // namespace korvalix

namespace korvalix {
namespace {

// A window converts and uploads a picture only when the change count moved:
// every operation that can alter what is shown must move it, and nothing
// else should (a count that moves on every poll would cost a conversion each).
TEST_F(ScreenTest, ChangeCountMovesWithEveryChangeOfThePicture) {
    SpriteBlock sprite = block(4, 4, 7);
    struct Case {
        const char* operation;
        std::function<void(Screen&)> run;
        bool changes;
    } cases[] = {
        {"pset", [](Screen& s) { s.pset(5, 5, 1); }, true},
        {"line", [](Screen& s) { s.line(0, 0, 10, 10, 2); }, true},
        {"box", [](Screen& s) { s.box(0, 0, 10, 10, 3); }, true},
        {"fillBox", [](Screen& s) { s.fillBox(0, 0, 10, 10, 4); }, true},
        {"circle", [](Screen& s) { s.circle(50, 50, 10, 5); }, true},
        {"paint", [](Screen& s) { s.paint(100, 100, 6, 200); }, true},
        {"put", [&](Screen& s) { s.put(20, 20, sprite); }, true},
        {"print", [](Screen& s) { s.print("AB"); }, true},
        {"clear", [](Screen& s) { s.clear(); }, true},
        {"clearAll", [](Screen& s) { s.clearAll(); }, true},
        {"view with fill", [](Screen& s) { s.setView(10, 10, 20, 20, 1, 2); }, true},
        {"palette entry", [](Screen& s) { s.setPaletteEntry(9, 1, 2, 3); }, true},
        {"text mode", [](Screen& s) { s.setMode(ScreenMode::text); }, true},
        {"raw stores", [](Screen& s) { Screen::RawStores stores(s); stores.pixels()[0] = 9; }, true},
        {"capture", [&](Screen& s) { s.capture(0, 0, 3, 3, sprite); }, false},
        {"locate", [](Screen& s) { s.locate(3, 3); }, false},
        {"text colour", [](Screen& s) { s.setTextColour(12); }, false},
        {"clip view", [](Screen& s) { s.setView(0, 0, 100, 100); }, false},
        {"the same mode", [](Screen& s) { s.setMode(ScreenMode::graphics); }, false},
    };
    for (const Case& c : cases) {
        const uint64_t before = screen.changeCount();
        c.run(screen);
        EXPECT_EQ(screen.changeCount() != before, c.changes) << c.operation;
        screen.setMode(ScreenMode::graphics);
        screen.resetView();
    }
}

// The picture decoder stores straight into screen memory between scan-outs:
// while it does, every look must see a change, or a half-loaded picture
// would stay on the window.
TEST_F(ScreenTest, RawStoresCountAsAChangeAtEveryLook) {
    Screen::RawStores stores(screen);
    const uint64_t first = screen.changeCount();
    stores.pixels()[100] = 3;
    EXPECT_NE(screen.changeCount(), first);
}

}  // namespace
}  // namespace korvalix

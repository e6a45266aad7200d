// Code streams no encoder of ours writes, laid out code by code: the decoder
// follows the game's rules on them, keeps what it drew when a stream goes
// wrong, and never reads or writes past its tables.
#include <gtest/gtest.h>

#include <vector>

#include "gif_files.hpp"

namespace korvalix::testing {
namespace {

// Minimum code size 2: roots 0..3, clear 4, end 5, first table code 6.
constexpr int clear = 4, end = 5;
constexpr uint8_t bg = 3;  // the background the tests' pictures clear to

std::vector<uint8_t> decodedRow(HandBuiltGif gif, int count = 8) {
    Machine machine(std::filesystem::temp_directory_path());
    enterGraphics(machine, 99);
    gif.background = bg;
    showGif(machine, gif.bytes());
    return rowPixels(machine.screen, gif.top, gif.left, count);
}

TEST(GifStream, CodeEqualToNextCodeIsThePreviousStringAndItsOwnFirstPixel) {
    HandBuiltGif gif;
    // 1, 2, then table code 6 ("1 2", making 7 = "2 1" and widening codes to
    // 4 bits), then 8 while 8 is the next code: "1 2" and its first pixel.
    gif.codes({clear, 1, 2, 6}, 3).codes({8, end}, 4);
    EXPECT_EQ(decodedRow(gif), (std::vector<uint8_t>{1, 2, 1, 2, 1, 2, 1, bg}));
}

TEST(GifStream, CodeGreaterThanNextCodeStopsSilentlyKeepingWhatWasDrawn) {
    HandBuiltGif gif;
    gif.codes({clear, 1, 7, 2, 2, end}, 3);  // 7 while the next code is 6
    EXPECT_EQ(decodedRow(gif), (std::vector<uint8_t>{1, bg, bg, bg, bg, bg, bg, bg}));
}

TEST(GifStream, TheCodeAfterAClearCodeIsStoredWhateverItIs) {
    struct Case {
        const char* what;
        std::vector<int> codes;
        std::vector<uint8_t> row;
    };
    const std::vector<Case> cases = {
        {"a root", {clear, 2, 1, end}, {2, 1, bg, bg}},
        {"a table code not made yet", {clear, 7, 1, end}, {7, 1, bg, bg}},
        {"a second clear code", {clear, clear, 1, end}, {clear, 1, bg, bg}},
        {"the end code, which then ends the picture", {clear, end, 1, 2, end}, {end, bg, bg, bg}},
    };
    for (const Case& c : cases) {
        HandBuiltGif gif;
        for (int code : c.codes) gif.code(code, 3);
        EXPECT_EQ(decodedRow(gif, 4), c.row) << c.what;
    }
}

TEST(GifStream, AStringThatChainsIntoALoopStopsDecoding) {
    HandBuiltGif gif;
    // 6 after the clear code makes the next entry, 6 itself, point at 6: its
    // string never reaches a root. What was drawn before it stays.
    gif.codes({clear, 6, 1, 6, 2, 2, end}, 3);
    EXPECT_EQ(decodedRow(gif, 5), (std::vector<uint8_t>{6, 1, bg, bg, bg}));
}

TEST(GifStream, AStreamThatRunsOutKeepsWhatWasDrawn) {
    // Sixteen pixels, each a clear code and a root (six bits a pixel).
    HandBuiltGif gif;
    gif.width = 16;
    gif.background = bg;
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 16; ++i) {
        pixels.push_back(static_cast<uint8_t>(i % 3));
        gif.codes({clear, i % 3}, 3);
    }
    gif.code(end, 3).finish();
    const std::vector<uint8_t> whole = gif.bytes();
    const std::size_t dataAt = whole.size() - 1 /*trailer*/ - 1 /*empty sub-block*/ - gif.stream.size() - 1;
    ASSERT_EQ(whole[dataAt], gif.stream.size());

    auto expected = [&](std::size_t dataBytes) {
        std::vector<uint8_t> row(16, bg);
        for (std::size_t i = 0; i < 16 && (i + 1) * 6 <= dataBytes * 8; ++i) row[i] = pixels[i];
        return row;
    };
    for (std::size_t kept = 0; kept <= gif.stream.size(); ++kept) {
        // The file ends inside the data, the sub-block's length promising more.
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(dataAt + 1 + kept));
        Machine machine(std::filesystem::temp_directory_path());
        enterGraphics(machine);
        showGif(machine, cut);
        EXPECT_EQ(rowPixels(machine.screen, 0, 0, 16), expected(kept)) << "file cut after " << kept << " data bytes";

        // The data ends with the empty sub-block before the end code.
        HandBuiltGif early = gif;
        early.stream.resize(kept);
        Machine other(std::filesystem::temp_directory_path());
        enterGraphics(other);
        showGif(other, early.bytes());
        EXPECT_EQ(rowPixels(other.screen, 0, 0, 16), expected(kept)) << "stream ended after " << kept << " bytes";
    }

    // No data at all: the file ends after the minimum code size.
    std::vector<uint8_t> bare(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(dataAt));
    Machine machine(std::filesystem::temp_directory_path());
    enterGraphics(machine, 99);
    showGif(machine, bare);
    EXPECT_EQ(rowPixels(machine.screen, 0, 0, 16), std::vector<uint8_t>(16, bg));
}

TEST(GifStream, SubBlocksOfAnyLengthJoinIntoOneStream) {
    HandBuiltGif gif;
    gif.codes({clear, 1, 2, 6}, 3).codes({8, end}, 4);
    for (std::size_t size : {1, 2, 3}) {
        gif.subBlockSize = size;
        EXPECT_EQ(decodedRow(gif), (std::vector<uint8_t>{1, 2, 1, 2, 1, 2, 1, bg})) << size << "-byte sub-blocks";
    }
}

TEST(GifStream, AFullTableKeepsTwelveBitCodesAndItsEntriesUntilAClearCode) {
    // Minimum code size 8: roots 0..255, clear 256, end 257, table from 258.
    HandBuiltGif gif;
    gif.screenFlags = 0;
    gif.globalTable.clear();
    gif.minCodeSize = 8;
    gif.width = 320;
    gif.height = 20;
    gif.background = 5;
    auto root = [](int i) { return (i * 7 + i / 256) % 256; };
    // The width a code is read with while `next` is the next table code.
    auto widthFor = [](int next) {
        int bits = 9;
        while (bits < 12 && next >= (1 << bits)) ++bits;
        return bits;
    };

    std::vector<uint8_t> expected;
    gif.code(256, 9);
    // Every root after the first makes an entry: root i makes 258 + i - 1, the
    // pair (root i-1, root i). 3839 roots fill the table to 4096.
    constexpr int roots = 4096 - 258 + 1;
    for (int i = 0; i < roots; ++i) {
        gif.code(root(i), widthFor(258 + (i == 0 ? 0 : i - 1)));
        expected.push_back(static_cast<uint8_t>(root(i)));
    }
    // Full: still 12 bits; 4095 and 300 keep the strings they were made with.
    gif.codes({4095, 300, 65}, 12);
    for (int i : {roots - 2, roots - 1, 42, 43}) expected.push_back(static_cast<uint8_t>(root(i)));
    expected.push_back(65);
    // A clear code starts the widths again from 9 bits.
    gif.code(256, 12).codes({17, 258, 257}, 9);
    for (int p : {17, 17, 17}) expected.push_back(static_cast<uint8_t>(p));

    Machine machine(std::filesystem::temp_directory_path());
    enterGraphics(machine, 99);
    showGif(machine, gif.bytes());
    std::vector<uint8_t> shown(machine.screen.pixels(), machine.screen.pixels() + expected.size());
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(machine.screen.pixels()[expected.size()], 5);
}

TEST(GifStream, MinimumCodeSizesOutsideTheTwelveBitCodesDecodeNothing) {
    HandBuiltGif gif;
    gif.minCodeSize = 12;
    gif.codes({4096, 1, 2, 4097}, 13);
    EXPECT_EQ(decodedRow(gif, 4), std::vector<uint8_t>(4, bg));

    HandBuiltGif small;  // a minimum code size of 1 still follows the rules
    small.minCodeSize = 1;
    small.codes({2, 1, 0}, 2).code(3, 3);
    EXPECT_EQ(decodedRow(small, 3), (std::vector<uint8_t>{1, 0, bg}));
}

TEST(GifStream, ExtensionBlocksBeforeTheImageAreSkippedWhateverTheirLabel) {
    HandBuiltGif gif;
    gif.blocks = {0x21, 0xF9, 4, 1, 2, 3, 4, 0,             // a control block of the later revision
                  0x21, 0xFE, 3, 'h', 'i', '!', 2, 0, 0, 0,  // a comment of two sub-blocks
                  0x21, 0x2C, 0};                            // a label that looks like an image
    gif.codes({clear, 1, 2, 6}, 3).codes({8, end}, 4);
    EXPECT_EQ(decodedRow(gif), (std::vector<uint8_t>{1, 2, 1, 2, 1, 2, 1, bg}));
}

TEST(GifStream, TheGlobalTableSetsItsEntriesDividedByFourAndLeavesTheRest) {
    HandBuiltGif gif;
    gif.globalTable = {255, 254, 3, 0, 4, 7, 128, 129, 252, 1, 2, 8};
    gif.codes({clear, 1, end}, 3);
    Machine machine(std::filesystem::temp_directory_path());
    enterGraphics(machine);
    for (int i = 0; i < 256; ++i) machine.screen.setPaletteEntry(i, 9, 10, 11);
    showGif(machine, gif.bytes());
    const auto& palette = machine.screen.palette();
    EXPECT_EQ(palette[0], (Rgb{63, 63, 0}));
    EXPECT_EQ(palette[1], (Rgb{0, 1, 1}));
    EXPECT_EQ(palette[2], (Rgb{32, 32, 63}));
    EXPECT_EQ(palette[3], (Rgb{0, 0, 2}));
    for (int i = 4; i < 256; ++i) EXPECT_EQ(palette[i], (Rgb{9, 10, 11})) << "entry " << i;

    // Without a global table the palette stays exactly as it was.
    HandBuiltGif bare;
    bare.screenFlags = 0x07;  // a size, but no table
    bare.globalTable.clear();
    bare.codes({clear, 1, end}, 3);
    const auto before = machine.screen.palette();
    showGif(machine, bare.bytes());
    EXPECT_EQ(machine.screen.palette(), before);
    EXPECT_EQ(machine.screen.pixel(0, 0), 1);
}

TEST(GifStream, EachStoredPixelIsChargedToTheClock) {
    // Two pictures alike but for their place: one on the screen, one beyond
    // its right edge, where every pixel is dropped.
    auto elapsed = [](int left) {
        HandBuiltGif gif;
        gif.left = left;
        gif.width = 10;
        gif.height = 10;
        for (int i = 0; i < 100; ++i) gif.codes({clear, 1}, 3);
        gif.code(end, 3);
        Machine machine(std::filesystem::temp_directory_path());
        enterGraphics(machine);
        const auto before = machine.clock.now();
        showGif(machine, gif.bytes());
        return machine.clock.now() - before;
    };
    EXPECT_EQ(elapsed(100) - elapsed(400), 100 * cost::gifPixel);
}

}  // namespace
}  // namespace korvalix::testing

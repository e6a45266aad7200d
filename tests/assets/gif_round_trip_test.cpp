// Pictures made by our encoder come back exactly, where they fall on the
// screen: the image's pixels inside 320x200, the background inside the view,
// the old screen outside it, and the palette the file carries.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "gif_encoder.hpp"
#include "gif_files.hpp"

namespace korvalix::testing {
namespace {

// Shapes give the encoder long strings to reuse, noise hardly any, so the two fill the code table
// in different ways.
enum class Content { noise, shapes };

struct RoundTrip {
    std::string what;
    // The image may lie partly off the screen: left can be negative, and the far edges can pass
    // 320 or 200.
    int left, top, width, height;
    bool interlaced;
    // The number of palette entries; makePicture takes the last of them as the background.
    int colours;
    Content content = Content::shapes;
    bool playView = false;  // the view (1,1)-(319,199) of a mission, over a screen of colour 77
};

// Found by the test framework through the namespace, so a failing case is named by its text and
// not by a dump of its bytes.
void PrintTo(const RoundTrip& c, std::ostream* out) { *out << c.what; }

// The same case gives the same picture on every run. Pixels are kept in display order even when
// the picture is interlaced, so the tests compare rows without undoing the passes.
gif::Picture makePicture(const RoundTrip& c) {
    gif::Picture picture;
    picture.left = c.left;
    picture.top = c.top;
    picture.width = c.width;
    picture.height = c.height;
    picture.interlaced = c.interlaced;
    picture.background = c.colours - 1;
    // Components are chosen in the screen's range 0 to 63 and widened for the file; the test
    // expects the narrow values back. Entry 70, for example, is (6, 30, 57).
    for (int i = 0; i < c.colours; ++i)
        picture.palette.push_back({gif::expandComponent(static_cast<uint8_t>(i % 64)),
                                   gif::expandComponent(static_cast<uint8_t>((i * 5) % 64)),
                                   gif::expandComponent(static_cast<uint8_t>(63 - i % 64))});
    // The generator's sequence is fixed by the standard, and plain remainders are used because the
    // library's distributions may differ between implementations.
    std::mt19937 random(static_cast<unsigned>(c.width * 1000 + c.height));
    picture.pixels.resize(static_cast<std::size_t>(c.width) * c.height);
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            int value = c.content == Content::noise
                            ? static_cast<int>(random() % c.colours)
                            // Bands and a disc: long runs and repeated strings.
                            : ((x - 60) * (x - 60) + (y - 50) * (y - 50) < 900 ? 1 : (x / 9 + y / 13));
            // About one pixel in 29 is replaced by a random one, which breaks the runs.
            if (c.content == Content::shapes && random() % 29 == 0) value = static_cast<int>(random() % 256);
            // The remainder keeps each index inside the palette: at (100,60), outside the disc,
            // the value is 11 + 4 = 15, which stays 15 with 16 colours and becomes 1 with 2.
            picture.pixels[static_cast<std::size_t>(y) * c.width + x] = static_cast<uint8_t>(value % c.colours);
        }
    }
    return picture;
}

class GifRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(GifRoundTrip, DecodesToThePixelsThatWentIn) {
    const RoundTrip& c = GetParam();
    const gif::Picture picture = makePicture(c);

    Machine machine(std::filesystem::temp_directory_path());
    enterGraphics(machine, 77);
    // No entry of the picture can be (1,2,3), since its red and blue add up to 63, so an entry the
    // file did not set is recognisable.
    for (int i = 0; i < 256; ++i) machine.screen.setPaletteEntry(i, 1, 2, 3);
    if (c.playView) machine.screen.setView(1, 1, 319, 199);
    const bool view = c.playView;

    showGif(machine, gif::encodeGif87a(picture));

    // The expected screen is built in layers, and their order matters: the old colour, the
    // background inside the view, then the image wherever it is on the screen. In the play view
    // with the image at 0,0, pixel (0,0) is the picture's, (0,50) stays 77 and (1,50) is
    // background 15. Only x and y from 1 are checked because the view ends at the screen's own
    // edges.
    std::vector<uint8_t> expected(Screen::width * Screen::height, 77);
    for (int y = 0; y < Screen::height; ++y)
        for (int x = 0; x < Screen::width; ++x)
            if (!view || (x >= 1 && y >= 1)) expected[y * Screen::width + x] = static_cast<uint8_t>(picture.background);
    for (int row = 0; row < c.height; ++row) {
        for (int column = 0; column < c.width; ++column) {
            const int x = c.left + column, y = c.top + row;
            // Pixels off the screen are dropped, not wrapped: with left at -10, column 10 of the
            // image is the first one seen, at x = 0.
            if (x >= 0 && x < Screen::width && y >= 0 && y < Screen::height)
                expected[y * Screen::width + x] = picture.pixels[static_cast<std::size_t>(row) * c.width + column];
        }
    }
    const std::vector<uint8_t> shown(machine.screen.pixels(), machine.screen.pixels() + Screen::width * Screen::height);
    int wrong = 0;
    // Stops after five wrong pixels, so a broken decoder does not print 64000 failures.
    for (int i = 0; i < Screen::width * Screen::height && wrong < 5; ++i)
        if (shown[i] != expected[i]) {
            ++wrong;
            ADD_FAILURE() << "pixel (" << i % Screen::width << "," << i / Screen::width << ") is " << int(shown[i])
                          << ", not " << int(expected[i]);
        }

    const int entries = static_cast<int>(picture.palette.size());
    for (int i = 0; i < 256; ++i) {
        // Entries past the file's table must keep their old colour: a picture of 2 colours changes
        // entries 0 and 1 only.
        const Rgb want = i < entries ? Rgb{static_cast<uint8_t>(i % 64), static_cast<uint8_t>((i * 5) % 64),
                                           static_cast<uint8_t>(63 - i % 64)}
                                     : Rgb{1, 2, 3};
        EXPECT_EQ(machine.screen.palette()[i], want) << "palette entry " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, GifRoundTrip,
    ::testing::Values(
        // Noise barely compresses: the table fills and is cleared again and again.
        RoundTrip{"noise of 256 colours", 0, 0, 320, 200, false, 256, Content::noise},
        RoundTrip{"interlaced noise", 0, 0, 320, 200, true, 256, Content::noise},
        RoundTrip{"a sheet of 256 colours", 0, 0, 320, 200, false, 256},
        RoundTrip{"interlaced shapes", 0, 0, 320, 200, true, 16},
        RoundTrip{"placed at 10,20 in the play view", 10, 20, 37, 23, false, 16, Content::shapes, true},
        RoundTrip{"at 0,0 in the play view: stores ignore the view", 0, 0, 30, 12, false, 16, Content::shapes, true},
        RoundTrip{"interlaced at top 16, passes from rows 16, 20, 18, 17", 5, 16, 50, 13, true, 16},
        RoundTrip{"400 wide", 0, 0, 400, 30, false, 16},
        RoundTrip{"over the right edge", 300, 5, 40, 10, false, 16},
        RoundTrip{"left of the screen", -10, 5, 30, 10, false, 16},
        RoundTrip{"260 tall", 0, 0, 50, 260, false, 16},
        RoundTrip{"260 tall, in the last rows", 20, 150, 50, 260, false, 16},
        RoundTrip{"2 colours", 3, 4, 100, 60, false, 2, Content::noise},
        RoundTrip{"2 colours interlaced", 3, 4, 100, 61, true, 2},
        RoundTrip{"16 colours", 0, 0, 320, 200, false, 16, Content::noise},
        RoundTrip{"one pixel", 319, 199, 1, 1, false, 4}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) {
        // Test names may hold only letters, digits and underscores, and must be unique, so two
        // texts must not differ in their punctuation alone.
        std::string name;
        for (char ch : info.param.what) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST(GifRoundTripTall, AnInterlacedPictureTallerThanTheScreenEndsInItsFirstPass) {
    // Pass 0 runs past row 199 before its end: the later passes are never drawn.
    RoundTrip c{"", 0, 0, 64, 400, true, 16};
    const gif::Picture picture = makePicture(c);
    Machine machine(std::filesystem::temp_directory_path());
    enterGraphics(machine, 77);
    showGif(machine, gif::encodeGif87a(picture));
    for (int y = 0; y < Screen::height; ++y) {
        const std::vector<uint8_t> row = rowPixels(machine.screen, y, 0, c.width);
        // The first pass carries rows 0, 8, 16 and so on. Row 192 is the last one on the screen
        // and the next, 200, is already below it, so the rows between keep the background.
        if (y % 8 == 0) {
            const auto at = picture.pixels.begin() + static_cast<std::ptrdiff_t>(y) * c.width;
            EXPECT_EQ(row, std::vector<uint8_t>(at, at + c.width)) << "row " << y;
        } else {
            EXPECT_EQ(row, std::vector<uint8_t>(c.width, picture.background)) << "row " << y;
        }
    }
}

}  // namespace
}  // namespace korvalix::testing

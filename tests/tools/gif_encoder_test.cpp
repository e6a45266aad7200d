// Our GIF87a encoder, read back by a plain decoding of the file that also
// records the width of every code and where the clear codes fall.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

#include "gif_encoder.hpp"

namespace korvalix::testing {
namespace {

using gif::Picture;

struct Decoded {
    int screenWidth = 0, screenHeight = 0;
    bool hasTable = false;
    int tableEntries = 0;
    std::vector<uint8_t> table;
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    int minCodeSize = 0;
    std::vector<uint8_t> pixels;    // in stream order
    std::vector<int> codeWidths;    // of every code read
    std::vector<size_t> clearsAt;   // code index of every clear code
    size_t longestSubBlock = 0;
    bool endedWithEmptySubBlock = false;
    bool trailer = false;
};

// Standard GIF87a reading: every field in its place, LZW with the width
// growing when the next table entry no longer fits, 12 bits at most.
Decoded decode(const std::vector<uint8_t>& file) {
    Decoded d;
    size_t at = 0;
    auto byte = [&]() -> int {
        if (at >= file.size()) throw std::runtime_error("ran off the end of the file");
        return file[at++];
    };
    auto word = [&] { const int low = byte(); return low | byte() << 8; };
    if (std::string(file.begin(), file.begin() + 6) != "GIF87a") throw std::runtime_error("signature");
    at = 6;
    d.screenWidth = word();
    d.screenHeight = word();
    const int flags = byte();
    byte();  // background
    if (byte() != 0) throw std::runtime_error("reserved byte");
    d.hasTable = flags & 0x80;
    if (d.hasTable) {
        d.tableEntries = 2 << (flags & 7);
        for (int i = 0; i < 3 * d.tableEntries; ++i) d.table.push_back(static_cast<uint8_t>(byte()));
    }
    if (byte() != 0x2C) throw std::runtime_error("image introducer");
    d.left = word();
    d.top = word();
    d.width = word();
    d.height = word();
    const int imageFlags = byte();
    if (imageFlags & 0x80) throw std::runtime_error("local table");
    d.interlaced = imageFlags & 0x40;
    d.minCodeSize = byte();

    std::vector<uint8_t> stream;
    for (;;) {
        const int n = byte();
        if (n == 0) {
            d.endedWithEmptySubBlock = true;
            break;
        }
        d.longestSubBlock = std::max(d.longestSubBlock, static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) stream.push_back(static_cast<uint8_t>(byte()));
    }
    d.trailer = at < file.size() && file[at] == 0x3B && at + 1 == file.size();

    const int clear = 1 << d.minCodeSize, end = clear + 1;
    int width = d.minCodeSize + 1, next = clear + 2;
    std::vector<std::vector<uint8_t>> strings(4096);
    for (int i = 0; i < clear; ++i) strings[i] = {static_cast<uint8_t>(i)};
    size_t bit = 0;
    int previous = -1;
    for (;;) {
        if (bit + width > stream.size() * 8) throw std::runtime_error("stream ended before the end code");
        int code = 0;
        for (int i = 0; i < width; ++i, ++bit) code |= ((stream[bit / 8] >> (bit % 8)) & 1) << i;
        d.codeWidths.push_back(width);
        if (code == end) break;
        if (code == clear) {
            d.clearsAt.push_back(d.codeWidths.size() - 1);
            width = d.minCodeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        std::vector<uint8_t> string;
        if (code < next && !strings[code].empty() && (code < clear || code >= clear + 2)) {
            string = strings[code];
        } else if (code == next && previous >= 0) {
            string = strings[previous];
            string.push_back(strings[previous][0]);
        } else {
            throw std::runtime_error("code " + std::to_string(code) + " not in the table");
        }
        if (previous >= 0 && next < 4096) {
            strings[next] = strings[previous];
            strings[next].push_back(string[0]);
            ++next;
            if (next == (1 << width) && width < 12) ++width;
        }
        d.pixels.insert(d.pixels.end(), string.begin(), string.end());
        previous = code;
    }
    return d;
}

Picture picture(int width, int height, int colours, unsigned seed, int runLength = 1) {
    Picture p;
    p.palette.resize(static_cast<size_t>(colours));
    for (int i = 0; i < colours; ++i) p.palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7};
    p.width = width;
    p.height = height;
    std::mt19937 random(seed);
    uint8_t value = 0;
    for (int i = 0; i < width * height; ++i) {
        if (i % runLength == 0) value = static_cast<uint8_t>(random() % colours);
        p.pixels.push_back(value);
    }
    return p;
}

// The rows in the order an interlaced file stores them.
std::vector<uint8_t> interlacedOrder(const Picture& p) {
    std::vector<uint8_t> out;
    for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
        for (int y = start; y < p.height; y += step)
            out.insert(out.end(), p.pixels.begin() + y * p.width, p.pixels.begin() + (y + 1) * p.width);
    return out;
}

TEST(GifEncoder, WritesEveryFieldOfTheFileInItsPlace) {
    Picture p = picture(37, 21, 5, 1);
    p.left = 10;
    p.top = 300;
    p.screenWidth = 640;
    p.screenHeight = 480;
    const Decoded d = decode(gif::encodeGif87a(p));
    EXPECT_EQ(d.screenWidth, 640);
    EXPECT_EQ(d.screenHeight, 480);
    EXPECT_EQ(d.left, 10);
    EXPECT_EQ(d.top, 300);
    EXPECT_EQ(d.width, 37);
    EXPECT_EQ(d.height, 21);
    EXPECT_FALSE(d.interlaced);
    EXPECT_TRUE(d.endedWithEmptySubBlock);
    EXPECT_TRUE(d.trailer);
    EXPECT_EQ(d.pixels, p.pixels);
    // The palette as given, padded with black to the power of two.
    ASSERT_EQ(d.tableEntries, 8);
    EXPECT_EQ(d.table[3 * 4 + 1], 251);
    EXPECT_EQ(std::vector<uint8_t>(d.table.begin() + 15, d.table.end()), std::vector<uint8_t>(9, 0));
}

TEST(GifEncoder, RoundsTheColourTableUpToAPowerOfTwo) {
    struct Case {
        int colours, entries, minCodeSize;
    };
    for (const Case c : {Case{1, 2, 2}, Case{2, 2, 2}, Case{3, 4, 2}, Case{16, 16, 4}, Case{17, 32, 5}, Case{256, 256, 8}}) {
        const Decoded d = decode(gif::encodeGif87a(picture(16, 4, c.colours, 2)));
        EXPECT_EQ(d.tableEntries, c.entries) << c.colours << " colours";
        EXPECT_EQ(d.minCodeSize, c.minCodeSize) << c.colours << " colours";
    }
    Picture noTable = picture(8, 8, 200, 3);
    noTable.palette.clear();
    const Decoded d = decode(gif::encodeGif87a(noTable));
    EXPECT_FALSE(d.hasTable);
    EXPECT_EQ(d.minCodeSize, 8);
    EXPECT_EQ(d.pixels, noTable.pixels);
}

TEST(GifEncoder, CodesGrowFromTheMinimumToTwelveBitsAndClearWhenTheTableFills) {
    // Noise with runs: enough distinct strings to fill the table several times.
    const Picture p = picture(320, 200, 256, 4, 3);
    const std::vector<uint8_t> file = gif::encodeGif87a(p);
    const Decoded d = decode(file);
    EXPECT_EQ(d.pixels, p.pixels);
    ASSERT_GE(d.clearsAt.size(), 3u);
    EXPECT_EQ(d.clearsAt[0], 0u);  // the stream opens with a clear code
    // Between clears the width starts at 9, never shrinks, steps by one, and
    // reaches 12 before the next clear.
    for (size_t c = 0; c + 1 < d.clearsAt.size(); ++c) {
        const size_t from = d.clearsAt[c] + 1, to = d.clearsAt[c + 1];
        EXPECT_EQ(d.codeWidths[from], 9);
        for (size_t i = from + 1; i <= to; ++i) {
            EXPECT_GE(d.codeWidths[i], d.codeWidths[i - 1]);
            EXPECT_LE(d.codeWidths[i], d.codeWidths[i - 1] + 1);
        }
        EXPECT_EQ(d.codeWidths[to], 12) << "clear " << c + 1 << " came before the table filled";
        // 4096 - 258 table entries, one for each code written.
        EXPECT_EQ(to - from, 4096u - 258u) << "clear " << c + 1;
    }
    EXPECT_LE(d.longestSubBlock, 255u);
    EXPECT_EQ(d.longestSubBlock, 255u);
}

TEST(GifEncoder, InterlacedPicturesStoreTheRowsInTheirFourPasses) {
    for (int height : {1, 2, 5, 8, 13, 200}) {
        Picture p = picture(9, height, 4, 5 + height);
        p.interlaced = true;
        const Decoded d = decode(gif::encodeGif87a(p));
        EXPECT_TRUE(d.interlaced);
        EXPECT_EQ(d.pixels, interlacedOrder(p)) << height << " rows";
    }
}

TEST(GifEncoder, AFlatPictureCompressesWell) {
    Picture p = picture(320, 200, 16, 6);
    std::fill(p.pixels.begin(), p.pixels.end(), 3);
    const std::vector<uint8_t> file = gif::encodeGif87a(p);
    EXPECT_LT(file.size(), 2000u);
    EXPECT_EQ(decode(file).pixels, p.pixels);
}

TEST(GifEncoder, RefusesPicturesItCannotWrite) {
    Picture tooFewPixels = picture(10, 10, 4, 7);
    tooFewPixels.pixels.pop_back();
    EXPECT_THROW(gif::encodeGif87a(tooFewPixels), std::invalid_argument);
    Picture pixelOutsideTable = picture(10, 10, 4, 8);
    pixelOutsideTable.pixels[55] = 4;
    EXPECT_THROW(gif::encodeGif87a(pixelOutsideTable), std::invalid_argument);
    Picture tooManyColours = picture(2, 2, 4, 9);
    tooManyColours.palette.resize(257);
    EXPECT_THROW(gif::encodeGif87a(tooManyColours), std::invalid_argument);
    Picture badCodeSize = picture(2, 2, 4, 10);
    badCodeSize.minCodeSize = 9;
    EXPECT_THROW(gif::encodeGif87a(badCodeSize), std::invalid_argument);
}

TEST(GifEncoder, AnEmptyImageIsStillAValidFile) {
    Picture p = picture(0, 0, 2, 11);
    const Decoded d = decode(gif::encodeGif87a(p));
    EXPECT_TRUE(d.pixels.empty());
    EXPECT_TRUE(d.trailer);
}

}  // namespace
}  // namespace korvalix::testing

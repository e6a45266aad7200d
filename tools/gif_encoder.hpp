#pragma once
// Our own GIF87a encoder: real LZW compression with growing code widths and a
// clear code when the table fills, optional interlacing, any placement and
// size. The art builder writes every picture of the game with it; tests and
// the fuzzer's seed corpus use it too.
#include <array>
#include <cstdint>
#include <vector>

namespace korvalix::gif {

struct Picture {
    // Logical screen (written, ignored by the game's decoder).
    int screenWidth = 320;
    int screenHeight = 200;
    int background = 0;
    // Global colour table: 8-bit components; its size is rounded up to the
    // next power of two from 2 to 256. Empty = no global table.
    std::vector<std::array<uint8_t, 3>> palette;
    // The image: placement, size and pixels row by row (width * height).
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    std::vector<uint8_t> pixels;
    // Minimum LZW code size; 0 = chosen from the palette size (at least 2).
    int minCodeSize = 0;
};

std::vector<uint8_t> encodeGif87a(const Picture& picture);

// A 6-bit VGA component as the files store it: c * 4 + c / 16 (0..255),
// which the game's decoder divides by 4 back to c.
constexpr uint8_t expandComponent(uint8_t sixBit) { return static_cast<uint8_t>(sixBit * 4 + sixBit / 16); }

}  // namespace korvalix::gif

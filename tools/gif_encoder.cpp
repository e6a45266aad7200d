#include "gif_encoder.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvalix::gif {

namespace {

void putWord(std::vector<uint8_t>& out, int value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// Smallest g with 2^(g+1) >= entries; a table is never smaller than 2 entries.
int tableBits(size_t entries) {
    int g = 0;
    while ((size_t{2} << g) < entries && g < 7) ++g;
    return g;
}

// Packs codes least-significant bit first and cuts them into sub-blocks of at
// most 255 bytes, each led by its length.
class CodeWriter {
public:
    explicit CodeWriter(std::vector<uint8_t>& out) : out_(out) {}

    void put(int code, int width) {
        accumulator_ |= static_cast<uint32_t>(code) << bits_;
        bits_ += width;
        while (bits_ >= 8) {
            pushByte(static_cast<uint8_t>(accumulator_ & 0xFF));
            accumulator_ >>= 8;
            bits_ -= 8;
        }
    }

    void finish() {
        if (bits_ > 0) pushByte(static_cast<uint8_t>(accumulator_ & 0xFF));
        accumulator_ = 0;
        bits_ = 0;
        flushBlock();
        out_.push_back(0);  // the empty sub-block that ends the image data
    }

private:
    void pushByte(uint8_t byte) {
        block_[blockLength_++] = byte;
        if (blockLength_ == 255) flushBlock();
    }
    void flushBlock() {
        if (blockLength_ == 0) return;
        out_.push_back(static_cast<uint8_t>(blockLength_));
        out_.insert(out_.end(), block_.begin(), block_.begin() + blockLength_);
        blockLength_ = 0;
    }

    std::vector<uint8_t>& out_;
    uint32_t accumulator_ = 0;
    int bits_ = 0;
    std::array<uint8_t, 255> block_{};
    int blockLength_ = 0;
};

// The rows of the image in the order they are stored: straight, or the four
// interlace passes (every 8th row from 0, every 8th from 4, every 4th from 2,
// every 2nd from 1).
std::vector<int> rowOrder(int height, bool interlaced) {
    std::vector<int> rows;
    rows.reserve(static_cast<size_t>(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    constexpr int passStart[4] = {0, 4, 2, 1};
    constexpr int passStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = passStart[pass]; y < height; y += passStep[pass]) rows.push_back(y);
    return rows;
}

void encodeLzw(std::vector<uint8_t>& out, const Picture& picture, int minCodeSize) {
    const int clearCode = 1 << minCodeSize;
    const int endCode = clearCode + 1;
    const int firstFree = clearCode + 2;
    constexpr int tableLimit = 4096;

    // child[code * 256 + pixel]: the code of string(code) + pixel, 0 = not in
    // the table yet (no table code is ever 0, roots are never children).
    std::vector<uint16_t> child(static_cast<size_t>(tableLimit) * 256, 0);
    int nextCode = firstFree;
    int codeSize = minCodeSize + 1;

    CodeWriter writer(out);
    writer.put(clearCode, codeSize);

    int current = -1;
    for (int row : rowOrder(picture.height, picture.interlaced)) {
        const uint8_t* pixels = picture.pixels.data() + static_cast<size_t>(row) * picture.width;
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t pixel = pixels[x];
            if (pixel >= clearCode)
                throw std::invalid_argument("pixel " + std::to_string(pixel) + " at (" + std::to_string(x) + "," +
                                            std::to_string(row) + ") does not fit a " +
                                            std::to_string(minCodeSize) + "-bit code size");
            if (current < 0) {
                current = pixel;
                continue;
            }
            const size_t slot = static_cast<size_t>(current) * 256 + pixel;
            if (child[slot] != 0) {
                current = child[slot];
                continue;
            }
            writer.put(current, codeSize);
            if (nextCode < tableLimit) {
                child[slot] = static_cast<uint16_t>(nextCode);
                // The decoder adds its entry one code later than we do, so a
                // width grows once the code just assigned no longer fits.
                if (nextCode == (1 << codeSize) && codeSize < 12) ++codeSize;
                ++nextCode;
            }
            if (nextCode == tableLimit) {
                // A full table: start afresh so the rest still compresses.
                writer.put(clearCode, codeSize);
                std::fill(child.begin(), child.end(), 0);
                nextCode = firstFree;
                codeSize = minCodeSize + 1;
            }
            current = pixel;
        }
    }
    if (current >= 0) {
        writer.put(current, codeSize);
        // The decoder still adds an entry for this last code (unless it is
        // the first after a clear), so the end code may need one bit more.
        if (nextCode > firstFree && nextCode == (1 << codeSize) && codeSize < 12) ++codeSize;
    }
    writer.put(endCode, codeSize);
    writer.finish();
}

}  // namespace

std::vector<uint8_t> encodeGif87a(const Picture& picture) {
    if (picture.width < 0 || picture.height < 0 || picture.width > 0xFFFF || picture.height > 0xFFFF)
        throw std::invalid_argument("picture size out of range");
    if (picture.pixels.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height))
        throw std::invalid_argument("pixel count " + std::to_string(picture.pixels.size()) + " does not match " +
                                    std::to_string(picture.width) + "x" + std::to_string(picture.height));
    if (picture.palette.size() > 256) throw std::invalid_argument("palette larger than 256 entries");

    std::vector<uint8_t> out;
    out.reserve(1024 + picture.pixels.size());
    for (char c : std::string_view("GIF87a")) out.push_back(static_cast<uint8_t>(c));

    // Logical screen descriptor.
    putWord(out, picture.screenWidth);
    putWord(out, picture.screenHeight);
    const bool hasTable = !picture.palette.empty();
    const int g = hasTable ? tableBits(picture.palette.size()) : 0;
    const int entries = 2 << g;
    // Bit 7: global table; bits 4..6: colour resolution (8 bits); bits 0..2: size.
    out.push_back(static_cast<uint8_t>((hasTable ? 0x80 : 0) | (7 << 4) | g));
    out.push_back(static_cast<uint8_t>(picture.background));
    out.push_back(0);
    if (hasTable) {
        for (int i = 0; i < entries; ++i) {
            if (static_cast<size_t>(i) < picture.palette.size()) {
                out.insert(out.end(), picture.palette[i].begin(), picture.palette[i].end());
            } else {
                out.insert(out.end(), {0, 0, 0});
            }
        }
    }

    // Image descriptor: no local table.
    out.push_back(0x2C);
    putWord(out, picture.left);
    putWord(out, picture.top);
    putWord(out, picture.width);
    putWord(out, picture.height);
    out.push_back(static_cast<uint8_t>(picture.interlaced ? 0x40 : 0));

    int minCodeSize = picture.minCodeSize;
    if (minCodeSize == 0) minCodeSize = hasTable ? g + 1 : 8;
    if (minCodeSize < 2) minCodeSize = 2;
    if (minCodeSize > 8) throw std::invalid_argument("minimum code size above 8");
    out.push_back(static_cast<uint8_t>(minCodeSize));
    encodeLzw(out, picture, minCodeSize);

    out.push_back(0x3B);  // trailer
    return out;
}

}  // namespace korvalix::gif

// The game's own small GIF87a decoder. It is strict about what it refuses
// and literal about what it accepts: where its rules differ from other GIF
// decoders (the code after a clear code is a pixel whatever it is, rows
// advance only at x end, decoding ends once the picture has run past the
// bottom row), the pictures were made for these rules.
#include "assets/gif_decoder.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "platform/failure.hpp"
#include "platform/machine.hpp"

namespace korvalix {

namespace {

constexpr int tableSize = 4096;  // codes are at most 12 bits wide
constexpr int largestCodeSize = 12;
constexpr int stackSize = 4096;  // the pixels of one string, collected last-first

// The decoder's tables, allocated for one call and released with it.
struct LzwTables {
    std::array<uint16_t, tableSize> prefix;  // a table code's string without its last pixel
    std::array<uint8_t, tableSize> suffix;   // its last pixel (only its low 8 bits ever reach the screen)
    // The pixel stack, filled from the back so that a string ends up in order
    // right after its first (root) pixel, which goes in front of it.
    std::array<uint8_t, stackSize + 1> string;
};

// The file as the decoder walks it. A read past the end gives 0, as a binary
// read past the end of a file does; `position` may run past the end.
class FileBytes {
public:
    FileBytes(std::span<const uint8_t> bytes, std::size_t& position) : bytes_(bytes), position_(position) {}

    uint8_t byte() {
        const uint8_t value = position_ < bytes_.size() ? bytes_[position_] : 0;
        ++position_;
        return value;
    }
    int16_t word() {
        const uint8_t low = byte();
        const uint8_t high = byte();
        return static_cast<int16_t>(low | high << 8);
    }
    void skip(std::size_t count) { position_ += count; }

private:
    std::span<const uint8_t> bytes_;
    std::size_t& position_;
};

struct ImagePlacement {
    int left, top;
    int xEnd, yEnd;
    bool interlaced;
};

[[noreturn]] void refuse(Screen& screen, const char* message) {
    screen.print(message, true);
    throw ProgramEnd{1};
}

// Decodes the code stream that starts at `position` straight into screen
// memory. It returns at the end code, after the code during which the picture
// ran past the bottom row, at a code the table does not hold yet, and -- no
// picture of ours ends that way -- when the stream runs out of data or a
// string is longer than the pixel stack can hold.
void decodeImage(Machine& machine, std::span<const uint8_t> bytes, std::size_t& position, const ImagePlacement& image,
                 int minCodeSize) {
    // Codes wider than 12 bits cannot name a table entry: there is nothing to decode.
    if (minCodeSize + 1 > largestCodeSize) return;

    const int clearCode = 1 << minCodeSize;
    const int endCode = clearCode + 1;
    const int firstFree = clearCode + 2;
    const int startCodeSize = minCodeSize + 1;
    const int startMaxCode = (1 << startCodeSize) - 1;
    int nextCode = firstFree;
    int codeSize = startCodeSize;
    int maxCode = startMaxCode;
    int lastCode = 0;
    uint8_t lastPixel = 0;

    const auto tables = std::make_unique<LzwTables>();  // value-initialised: every entry starts 0
    uint16_t* const prefix = tables->prefix.data();
    uint8_t* const suffix = tables->suffix.data();
    uint8_t* const stackBottom = tables->string.data() + tables->string.size();
    uint8_t* const stackTop = tables->string.data() + 1;  // full: one slot left for the root pixel

    // The bit reader: codes least-significant bit first, across sub-blocks.
    const uint8_t* const begin = bytes.data();
    const uint8_t* const end = begin + bytes.size();
    const uint8_t* p = begin + std::min(position, bytes.size());
    const uint8_t* blockEnd = p;  // no sub-block yet
    uint32_t bits = 0;
    int held = 0;
    auto readCode = [&]() -> int {
        while (held < codeSize) {
            if (p == blockEnd) {
                if (p == end) return -1;
                const std::size_t length = *p++;
                if (length == 0 || p == end) return -1;  // the stream has run out before its end code
                blockEnd = p + std::min<std::size_t>(length, static_cast<std::size_t>(end - p));
            }
            bits |= static_cast<uint32_t>(*p++) << held;
            held += 8;
        }
        const int code = static_cast<int>(bits & static_cast<uint32_t>(maxCode));
        bits >>= codeSize;
        held -= codeSize;
        return code;
    };

    // Where the next pixel goes. x is wide: a picture whose rows never end
    // (width 0) walks x on for as long as its stream lasts.
    Clock& clock = machine.clock;
    uint8_t* const screenPixels = machine.screen.pixels();
    int64_t x = image.left;
    int y = image.top;
    int pass = 0;
    int passStep = 8;
    bool done = false;
    int64_t stored = 0;  // pixels stored since the clock was last advanced

    auto nextRow = [&] {
        if (!image.interlaced) {
            ++y;
        } else {
            y += passStep;
            if (y >= image.yEnd) {
                ++pass;
                switch (pass) {
                    case 1: y = image.top + 4, passStep = 8; break;
                    case 2: y = image.top + 2, passStep = 4; break;
                    case 3: y = image.top + 1, passStep = 2; break;
                    default: break;  // past the last pass rows simply go on by two
                }
            }
        }
        x = image.left;
        done = y > Screen::height - 1;
        clock.advance(stored * cost::gifPixel);
        stored = 0;
    };

    // Stores a string of pixels: those off the screen are dropped, and the row
    // changes each time x reaches x end, also in the middle of a string.
    auto emit = [&](const uint8_t* string, int64_t count) {
        // The usual case: the whole string lands inside one visible row.
        if (x >= 0 && x + count < std::min<int64_t>(image.xEnd, Screen::width) && y >= 0 && y < Screen::height) {
            std::memcpy(screenPixels + y * Screen::width + x, string, static_cast<std::size_t>(count));
            x += count;
            stored += count;
            return;
        }
        while (count > 0) {
            int64_t run = count;
            if (x < image.xEnd && image.xEnd - x < run) run = image.xEnd - x;
            if (y >= 0 && y < Screen::height) {
                const int64_t from = std::max<int64_t>(x, 0);
                const int64_t to = std::min<int64_t>(x + run, Screen::width);
                if (from < to) {
                    std::memcpy(screenPixels + y * Screen::width + from, string + (from - x),
                                static_cast<std::size_t>(to - from));
                    stored += to - from;
                }
            }
            x += run;
            string += run;
            count -= run;
            if (x == image.xEnd) nextRow();
        }
    };

    for (;;) {
        int code = readCode();
        if (code < 0 || code == endCode) break;
        if (code == clearCode) {
            nextCode = firstFree;
            codeSize = startCodeSize;
            maxCode = startMaxCode;
            // The code after a clear code is a pixel, whatever its value: even
            // an end code is stored before it ends the picture.
            code = readCode();
            if (code < 0) break;
            lastCode = code;
            lastPixel = static_cast<uint8_t>(code);
            emit(&lastPixel, 1);
            if (code == endCode) break;
        } else {
            if (code > nextCode) break;  // not in the table yet: the picture stays as far as it got
            uint8_t* string = stackBottom;
            int cur = code;
            if (code == nextCode) {
                // The string about to be made: the last one and its own first pixel.
                *--string = lastPixel;
                cur = lastCode;
            }
            bool overrun = false;
            while (cur >= firstFree) {
                // A clear code followed by a stale table code can chain entries
                // into a loop; such a string cannot be shown.
                if (string == stackTop) {
                    overrun = true;
                    break;
                }
                *--string = suffix[cur];
                cur = prefix[cur];
            }
            if (overrun) break;
            lastPixel = static_cast<uint8_t>(cur);
            *--string = lastPixel;
            emit(string, stackBottom - string);
            if (nextCode < tableSize) {
                prefix[nextCode] = static_cast<uint16_t>(lastCode);
                suffix[nextCode] = lastPixel;
                ++nextCode;
                // A full table keeps its 12-bit codes until the next clear code.
                if (nextCode > maxCode && codeSize < largestCodeSize) {
                    ++codeSize;
                    maxCode = maxCode * 2 + 1;
                }
            }
            lastCode = code;
        }
        if (done) break;
    }
    clock.advance(stored * cost::gifPixel);
    position = static_cast<std::size_t>(p - begin);
}

// The whole call on the bytes of the file; `position` follows what has been read.
void decodeGif(Machine& machine, std::span<const uint8_t> bytes, std::size_t& position) {
    Screen& screen = machine.screen;
    FileBytes file(bytes, position);

    constexpr std::array<uint8_t, 6> signature = {'G', 'I', 'F', '8', '7', 'a'};
    std::array<uint8_t, 6> read{};
    for (uint8_t& byte : read) byte = file.byte();
    if (read != signature) refuse(screen, "Not a GIF87a file.");

    file.word();  // the logical screen's width and height mean nothing to the game
    file.word();
    const uint8_t flags = file.byte();
    const int entries = 2 << (flags & 7);
    const bool hasGlobalTable = (flags & 0x80) != 0;
    const uint8_t background = file.byte();
    if (file.byte() != 0) refuse(screen, "Bad screen descriptor.");

    std::array<uint8_t, 3 * 256> globalTable{};
    if (hasGlobalTable)
        for (int i = 0; i < 3 * entries; ++i) globalTable[static_cast<std::size_t>(i)] = file.byte();

    // Extensions (comments, the later revision's control blocks) are skipped
    // whatever their label.
    for (;;) {
        const uint8_t introducer = file.byte();
        if (introducer == 0x2C) break;
        if (introducer != 0x21) refuse(screen, "Unknown extension type.");
        file.byte();  // label
        while (const uint8_t length = file.byte()) file.skip(length);
    }

    const int16_t left = file.word();
    const int16_t top = file.word();
    const int16_t width = file.word();
    const int16_t height = file.word();
    const uint8_t imageFlags = file.byte();
    if ((imageFlags & 0x80) != 0) refuse(screen, "Can't handle local colormaps.");
    const ImagePlacement image{left, top, left + width, top + height, (imageFlags & 0x40) != 0};
    const int minCodeSize = file.byte();

    // Already in the graphics mode (the usual case) this keeps the palette,
    // the screen and the view: a picture replaces only what it covers.
    screen.setMode(ScreenMode::graphics);
    if (hasGlobalTable) {
        for (int i = 0; i < entries; ++i) {
            const uint8_t* rgb = &globalTable[static_cast<std::size_t>(3 * i)];
            screen.setPaletteEntry(i, rgb[0] / 4, rgb[1] / 4, rgb[2] / 4);
        }
    }
    // Clipped to the view: outside it the old screen stays.
    screen.fillBox(0, 0, Screen::width - 1, Screen::height - 1, background);

    decodeImage(machine, bytes, position, image, minCodeSize);
}

}  // namespace

void showGif(Machine& machine, std::span<const uint8_t> bytes) {
    std::size_t position = 0;
    decodeGif(machine, bytes, position);
}

void loadGif(Machine& machine, std::string_view fileName) {
    machine.lastPicture = std::string(fileName);
    Files& files = machine.files;
    // A missing file is created empty by a binary open, and refused as not GIF87a.
    files.open(fileName, OpenMode::binary);
    const std::span<const uint8_t> bytes = files.remainingBytes();
    std::size_t position = 0;
    try {
        decodeGif(machine, bytes, position);
    } catch (...) {
        files.skipBytes(std::min(position, bytes.size()));
        files.abandon();
        throw;
    }
    // Passing over what was decoded in place charges the clock for reading it.
    files.skipBytes(std::min(position, bytes.size()));
    files.close();
}

}  // namespace korvalix

// The game's own small GIF87a decoder. It is strict about what it refuses
// and literal about what it accepts: where its rules differ from other GIF
// decoders (the code after a clear code is a pixel whatever it is, rows
// advance only at x end, decoding ends once the picture has run past the
// bottom row), the pictures were made for these rules.
#include "assets/gif_decoder.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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
    std::array<uint16_t, tableSize> length;  // the pixels of its string, while strings chain back to roots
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

uint64_t littleEndian64(const uint8_t* bytes) {
    uint64_t word;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, bytes, sizeof word);
    } else {
        word = 0;
        for (int i = 7; i >= 0; --i) word = word << 8 | bytes[i];
    }
    return word;
}

struct ImagePlacement {
    int left, top;
    int xEnd, yEnd;
    bool interlaced;
};

[[noreturn]] void refuse(Screen& screen, const char* message) {
    screen.print(message, true);
    throw ProgramEnd{1, message};
}

// The code stream with its sub-blocks joined: the data bytes in one run, with
// room after them for the bit reader's eight-byte loads, and where in the
// file each sub-block's data began (what the reader has read is charged by
// its place in the file).
struct CodeStream {
    struct SubBlock {
        std::size_t dataAt, fileAt;
    };
    static constexpr std::size_t padding = 32;

    CodeStream(std::span<const uint8_t> bytes, std::size_t position) {
        const std::size_t size = bytes.size();
        std::size_t at = std::min(position, size);
        data.reserve(size - at + padding);
        endAt = size;
        while (at < size) {
            const std::size_t length = bytes[at++];
            if (length == 0) {
                endAt = at;
                break;
            }
            const std::size_t taken = std::min(length, size - at);
            subBlocks.push_back({data.size(), at});
            data.insert(data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + taken));
            at += taken;
        }
        dataBits = static_cast<uint64_t>(data.size()) * 8;
        data.resize(data.size() + padding, 0);
    }

    // The file position just past the data byte holding bit `bitsRead - 1`.
    std::size_t filePositionAfter(uint64_t bitsRead, std::size_t start) const {
        if (bitsRead == 0) return start;
        const std::size_t last = static_cast<std::size_t>((bitsRead - 1) / 8);
        auto block = std::upper_bound(subBlocks.begin(), subBlocks.end(), last,
                                      [](std::size_t k, const SubBlock& b) { return k < b.dataAt; });
        --block;
        return block->fileAt + (last - block->dataAt) + 1;
    }

    std::vector<uint8_t> data;
    std::vector<SubBlock> subBlocks;
    uint64_t dataBits = 0;
    std::size_t endAt = 0;  // just past the empty sub-block, or the end of the file
};

// Where the next pixel goes, for the stores that are not the plain case of
// a string inside one visible row.
struct Cursor {
    int64_t x;  // wide: a picture whose rows never end (width 0) walks x on for as long as its stream lasts
    int y;
    int pass;
    int passStep;
    bool done;
    int64_t stored;  // pixels stored since the clock was last charged
};

void nextRow(Cursor& c, const ImagePlacement& image, Clock& clock) {
    if (!image.interlaced) {
        ++c.y;
    } else {
        c.y += c.passStep;
        if (c.y >= image.yEnd) {
            ++c.pass;
            switch (c.pass) {
                case 1: c.y = image.top + 4, c.passStep = 8; break;
                case 2: c.y = image.top + 2, c.passStep = 4; break;
                case 3: c.y = image.top + 1, c.passStep = 2; break;
                default: break;  // past the last pass rows simply go on by two
            }
        }
    }
    c.x = image.left;
    c.done = c.y > Screen::height - 1;
    clock.advance(c.stored * cost::gifPixel);
    c.stored = 0;
}

// Stores a string pixel by pixel as the rules go: those off the screen are
// dropped, and the row changes each time x reaches x end, also in the middle
// of a string.
[[gnu::noinline]] void storeAnywhere(Cursor& c, const ImagePlacement& image, uint8_t* screen, Clock& clock,
                                     const uint8_t* string, int64_t count) {
    while (count > 0) {
        int64_t run = count;
        if (c.x < image.xEnd && image.xEnd - c.x < run) run = image.xEnd - c.x;
        if (c.y >= 0 && c.y < Screen::height) {
            const int64_t from = std::max<int64_t>(c.x, 0);
            const int64_t to = std::min<int64_t>(c.x + run, Screen::width);
            if (from < to) {
                std::memcpy(screen + c.y * Screen::width + from, string + (from - c.x),
                            static_cast<std::size_t>(to - from));
                c.stored += to - from;
            }
        }
        c.x += run;
        string += run;
        count -= run;
        if (c.x == image.xEnd) nextRow(c, image, clock);
    }
}

// Decodes the code stream that starts at `position` straight into screen
// memory. It returns at the end code, after the code during which the picture
// ran past the bottom row, at a code the table does not hold yet, and -- no
// picture of ours ends that way -- when the stream runs out of data or a
// string is longer than the pixel stack can hold.
//
// The plain case is kept fast: while every table code's string is made of
// codes made before it (always, unless a clear code is followed by a table
// code), each string's length is known, and a string that lands inside one
// visible row is written straight to the screen from its end back.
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
    // Set when the code after a clear code is a table code: its string is
    // whatever its old entry now chains to, perhaps a loop, so from then on
    // until the next clear code strings are walked link by link.
    bool chainsMayLoop = false;

    const auto tables = std::make_unique<LzwTables>();  // value-initialised: every entry starts 0
    uint16_t* const prefix = tables->prefix.data();
    uint8_t* const suffix = tables->suffix.data();
    uint16_t* const length = tables->length.data();
    for (int code = 0; code < firstFree; ++code) length[code] = 1;
    uint8_t* const stackBottom = tables->string.data() + tables->string.size();
    uint8_t* const stackTop = tables->string.data() + 1;  // full: one slot left for the root pixel

    // The bit reader: codes least-significant bit first, eight bytes at a time.
    const CodeStream stream(bytes, position);
    const uint8_t* const data = stream.data.data();
    const uint8_t* q = data;
    uint64_t bits = 0;
    unsigned held = 0;
    bool ranOut = false;
    auto bitsRead = [&] { return static_cast<uint64_t>(q - data) * 8 - held; };
    // The next code, or -1 when the stream has run out before its end code.
    auto readCode = [&]() __attribute__((always_inline)) {
        if (held < static_cast<unsigned>(codeSize)) {
            // Tops the reader up to at least 56 bits with one load.
            bits |= littleEndian64(q) << held;
            q += (63 - held) >> 3;
            held |= 56;
        }
        const int code = static_cast<int>(bits & static_cast<uint64_t>(maxCode));
        bits >>= codeSize;
        held -= static_cast<unsigned>(codeSize);
        if (bitsRead() > stream.dataBits) {
            ranOut = true;
            return -1;
        }
        return code;
    };

    Clock& clock = machine.clock;
    const Screen::RawStores stores(machine.screen);
    uint8_t* const screen = stores.pixels();
    Cursor cursor{image.left, image.top, 0, 8, false, 0};
    // The plain case, kept in locals: x, the row in screen memory, and the x
    // a string must stay below to land inside that row (none off the screen).
    int64_t x = cursor.x;
    uint8_t* row = nullptr;
    int64_t rowLimit = 0;
    auto enterRow = [&] {
        x = cursor.x;
        const bool visible = cursor.y >= 0 && cursor.y < Screen::height;
        row = visible ? screen + cursor.y * Screen::width : nullptr;
        rowLimit = visible ? std::min<int64_t>(image.xEnd, Screen::width) : INT64_MIN;
    };
    enterRow();
    int64_t stored = 0;
    auto store = [&](const uint8_t* string, int64_t count) {
        if (x >= 0 && x + count < rowLimit) {
            std::memcpy(row + x, string, static_cast<std::size_t>(count));
            x += count;
            stored += count;
            return;
        }
        cursor.x = x;
        cursor.stored += stored;
        stored = 0;
        storeAnywhere(cursor, image, screen, clock, string, count);
        enterRow();
    };

    for (;;) {
        int code = readCode();
        if (code < 0) break;

        if (code == endCode) break;
        if (code == clearCode) {
            nextCode = firstFree;
            codeSize = startCodeSize;
            maxCode = startMaxCode;
            // The code after a clear code is a pixel, whatever its value: even
            // an end code is stored before it ends the picture.
            code = readCode();
            if (code < 0) break;
            chainsMayLoop = code >= firstFree;
            lastCode = code;
            lastPixel = static_cast<uint8_t>(code);
            store(&lastPixel, 1);
            if (code == endCode) break;
        } else {
            if (code > nextCode) break;  // not in the table yet: the picture stays as far as it got
            // A code equal to next code is the string about to be made: the
            // last one and its own first pixel.
            const bool notYetMade = code == nextCode;
            if (!chainsMayLoop) {
                const int64_t count = notYetMade ? length[lastCode] + 1 : length[code];
                const bool inRow = x >= 0 && x + count < rowLimit;
                uint8_t* out = inRow ? row + x : tables->string.data();
                int cur = notYetMade ? lastCode : code;
                int64_t i = count - 1;
                if (notYetMade) out[i--] = lastPixel;
                for (; i > 0; --i) {
                    out[i] = suffix[cur];
                    cur = prefix[cur];
                }
                lastPixel = static_cast<uint8_t>(cur);
                out[0] = lastPixel;
                if (inRow) {
                    x += count;
                    stored += count;
                } else {
                    store(out, count);
                }
            } else {
                uint8_t* string = stackBottom;
                int cur = code;
                if (notYetMade) {
                    *--string = lastPixel;
                    cur = lastCode;
                }
                bool overrun = false;
                while (cur >= firstFree) {
                    // A clear code followed by a stale table code can chain
                    // entries into a loop; such a string cannot be shown.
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
                store(string, stackBottom - string);
            }
            if (nextCode < tableSize) {
                prefix[nextCode] = static_cast<uint16_t>(lastCode);
                suffix[nextCode] = lastPixel;
                length[nextCode] = static_cast<uint16_t>(length[lastCode] + 1);
                ++nextCode;
                // A full table keeps its 12-bit codes until the next clear code.
                if (nextCode > maxCode && codeSize < largestCodeSize) {
                    ++codeSize;
                    maxCode = maxCode * 2 + 1;
                }
            }
            lastCode = code;
        }
        if (cursor.done) break;
    }
    clock.advance((cursor.stored + stored) * cost::gifPixel);
    position = ranOut ? stream.endAt : stream.filePositionAfter(bitsRead(), position);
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

#include "literal_gif_decoder.hpp"

#include <array>
#include <string_view>
#include <vector>

#include "platform/failure.hpp"
#include "platform/machine.hpp"

namespace korvalix {

namespace {

struct Reader {
    std::span<const uint8_t> bytes;
    std::size_t at = 0;
    bool atEnd() const { return at >= bytes.size(); }
    // Past the end a read gives 0, as a binary read does.
    int byte() { return at < bytes.size() ? bytes[at++] : (++at, 0); }
    int word() {
        const int low = byte();
        return static_cast<int16_t>(low | byte() << 8);
    }
};

[[noreturn]] void refuse(Machine& machine, const char* message) {
    machine.screen.print(message, true);
    throw ProgramEnd{1};
}

}  // namespace

void showGifLiterally(Machine& machine, std::span<const uint8_t> bytes) {
    Reader file{bytes};
    std::string signature;
    for (int i = 0; i < 6; ++i) signature += static_cast<char>(file.byte());
    if (signature != "GIF87a") refuse(machine, "Not a GIF87a file.");
    file.word();
    file.word();
    const int flags = file.byte();
    const int entries = 1 << ((flags & 7) + 1);
    const bool global = (flags & 128) != 0;
    const int background = file.byte();
    if (file.byte() != 0) refuse(machine, "Bad screen descriptor.");
    std::vector<int> table;
    if (global)
        for (int i = 0; i < 3 * entries; ++i) table.push_back(file.byte());
    for (;;) {
        const int introducer = file.byte();
        if (introducer == 0x2C) break;
        if (introducer != 0x21) refuse(machine, "Unknown extension type.");
        file.byte();
        for (int n = file.byte(); n != 0; n = file.byte())
            for (int i = 0; i < n; ++i) file.byte();
    }
    const int left = file.word(), top = file.word(), width = file.word(), height = file.word();
    const int imageFlags = file.byte();
    if ((imageFlags & 128) != 0) refuse(machine, "Can't handle local colormaps.");
    const bool interlaced = (imageFlags & 64) != 0;
    const int m = file.byte();

    machine.screen.setMode(ScreenMode::graphics);
    for (int i = 0; global && i < entries; ++i)
        machine.screen.setPaletteEntry(i, table[3 * i] / 4, table[3 * i + 1] / 4, table[3 * i + 2] / 4);
    machine.screen.fillBox(0, 0, 319, 199, background);
    if (m > 11) return;

    const int clearCode = 1 << m, endCode = clearCode + 1, firstFree = clearCode + 2;
    int nextCode = firstFree, codeSize = m + 1, maxCode = (1 << (m + 1)) - 1;
    int lastCode = 0, lastPixel = 0;
    std::vector<int> prefix(4096, 0), suffix(4096, 0), stack;

    // The bit reader: the last byte and how many of its bits are not used yet.
    int heldByte = 0, held = 0;
    int blockLeft = 0;
    bool ranOut = false;
    auto fetch = [&]() -> int {
        if (blockLeft == 0) {
            if (file.atEnd()) return ranOut = true, 0;
            blockLeft = file.byte();
            if (blockLeft == 0 || file.atEnd()) return ranOut = true, 0;
        }
        if (file.atEnd()) return ranOut = true, 0;
        --blockLeft;
        return file.byte();
    };
    auto readCode = [&]() -> int {
        if (held == 0) {
            heldByte = fetch();
            held = 8;
            if (ranOut) return -1;
        }
        uint32_t code = static_cast<uint32_t>(heldByte) >> (8 - held);
        while (held < codeSize) {
            heldByte = fetch();
            if (ranOut) return -1;
            code |= static_cast<uint32_t>(heldByte) << held;
            held += 8;
        }
        held -= codeSize;
        return static_cast<int>(code & static_cast<uint32_t>(maxCode));
    };

    long long x = left;
    int y = top, pass = 0, step = 8;
    bool done = false;
    const Screen::RawStores stores(machine.screen);
    auto emit = [&](int pixel) {
        if (x >= 0 && x < 320 && y >= 0 && y < 200) {
            stores.pixels()[y * 320 + x] = static_cast<uint8_t>(pixel);
            machine.clock.advance(cost::gifPixel);
        }
        ++x;
        if (x != left + width) return;
        if (!interlaced) {
            ++y;
        } else {
            y += step;
            if (y >= top + height) {
                ++pass;
                if (pass == 1) y = top + 4, step = 8;
                if (pass == 2) y = top + 2, step = 4;
                if (pass == 3) y = top + 1, step = 2;
            }
        }
        x = left;
        done = y > 199;
    };

    for (;;) {
        int code = readCode();
        if (code < 0 || code == endCode) return;
        if (code == clearCode) {
            nextCode = firstFree;
            codeSize = m + 1;
            maxCode = (1 << (m + 1)) - 1;
            code = readCode();
            if (code < 0) return;
            lastCode = lastPixel = code;
            emit(code);
            if (code == endCode) return;
        } else {
            if (code > nextCode) return;
            stack.clear();
            int cur = code;
            if (code == nextCode) {
                cur = lastCode;
                stack.push_back(lastPixel);
            }
            while (cur >= firstFree) {
                if (stack.size() == 4096) return;
                stack.push_back(suffix[cur]);
                cur = prefix[cur];
            }
            lastPixel = cur;
            emit(cur);
            for (auto p = stack.rbegin(); p != stack.rend(); ++p) emit(*p);
            if (nextCode < 4096) {
                prefix[nextCode] = lastCode;
                suffix[nextCode] = lastPixel;
                ++nextCode;
                if (nextCode > maxCode && codeSize < 12) {
                    ++codeSize;
                    maxCode = maxCode * 2 + 1;
                }
            }
            lastCode = code;
        }
        if (done) return;
    }
}

}  // namespace korvalix

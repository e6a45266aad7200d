#pragma once
// Pictures for the decoder tests: files laid out byte by byte, with a code
// stream written code by code, for what no encoder of ours ever writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "assets/gif_decoder.hpp"
#include "platform/machine.hpp"
#include "support/scratch_drive.hpp"

namespace korvalix::testing {

struct HandBuiltGif {
    std::string signature = "GIF87a";
    uint8_t screenFlags = 0x81;  // a global table of 4 entries
    uint8_t background = 0;
    uint8_t reserved = 0;
    std::vector<uint8_t> globalTable = {0, 0, 0, 252, 0, 0, 0, 252, 0, 0, 0, 252};
    std::vector<uint8_t> blocks;  // whatever comes between the table and the image
    int left = 0, top = 0, width = 8, height = 1;
    uint8_t imageFlags = 0;
    uint8_t minCodeSize = 2;
    std::size_t subBlockSize = 255;
    bool endWithEmptySubBlock = true;

    // Appends one code of `bits` bits, least-significant bit first.
    HandBuiltGif& code(int value, int bits) {
        accumulator |= static_cast<uint64_t>(value) << held;
        held += bits;
        while (held >= 8) {
            stream.push_back(static_cast<uint8_t>(accumulator));
            accumulator >>= 8;
            held -= 8;
        }
        return *this;
    }
    HandBuiltGif& codes(std::initializer_list<int> values, int bits) {
        for (int value : values) code(value, bits);
        return *this;
    }

    // Pads the last code out to a whole byte.
    HandBuiltGif& finish() {
        if (held > 0) stream.push_back(static_cast<uint8_t>(accumulator));
        accumulator = 0;
        held = 0;
        return *this;
    }

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out(signature.begin(), signature.end());
        auto word = [&](int value) {
            out.push_back(static_cast<uint8_t>(value & 0xFF));
            out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
        };
        word(320);
        word(200);
        out.push_back(screenFlags);
        out.push_back(background);
        out.push_back(reserved);
        out.insert(out.end(), globalTable.begin(), globalTable.end());
        out.insert(out.end(), blocks.begin(), blocks.end());
        out.push_back(0x2C);
        word(left);
        word(top);
        word(width);
        word(height);
        out.push_back(imageFlags);
        out.push_back(minCodeSize);
        std::vector<uint8_t> data = stream;
        if (held > 0) data.push_back(static_cast<uint8_t>(accumulator));
        for (std::size_t at = 0; at < data.size(); at += subBlockSize) {
            const std::size_t n = std::min(subBlockSize, data.size() - at);
            out.push_back(static_cast<uint8_t>(n));
            out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                       data.begin() + static_cast<std::ptrdiff_t>(at + n));
        }
        if (endWithEmptySubBlock) out.push_back(0);
        out.push_back(0x3B);
        return out;
    }

    std::vector<uint8_t> stream;
    uint64_t accumulator = 0;
    int held = 0;
};

// The graphics mode, as the game runs, with the whole screen in one colour.
inline void enterGraphics(Machine& machine, int screenColour = 0) {
    machine.screen.setMode(ScreenMode::graphics);
    machine.screen.fillBox(0, 0, Screen::width - 1, Screen::height - 1, screenColour);
}

// A drive of the test's own, empty, gone again after the test.
struct TestDrive {

    void copyGifFixtures() const {
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(KORVALIX_TEST_FIXTURES) / "gif"))
            std::filesystem::copy_file(entry.path(), root / entry.path().filename());
    }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream out(root / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    ScratchDrive scratch{ScratchDrive::Start::empty};
    std::filesystem::path root = scratch.path();
};

// The pixels of one screen row from x, `count` of them.
inline std::vector<uint8_t> rowPixels(const Screen& screen, int y, int x = 0, int count = Screen::width) {
    return {screen.pixels() + y * Screen::width + x, screen.pixels() + y * Screen::width + x + count};
}

}  // namespace korvalix::testing

#pragma once
// A game on a drive of its own: a fresh temporary directory holding every
// picture the front end loads (each a plain 320x200 fill of its own colour,
// so a test can tell from the screen which picture is up), two high-score
// tables and a help file, with the keyboard read from a script.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "game/game.hpp"
#include "platform/failure.hpp"
#include "gif_encoder.hpp"

#include "support/file_bytes.hpp"
#include "support/scratch_drive.hpp"

namespace korvalix::testing {

struct Picture {
    const char* name;
    uint8_t fill;
};

inline constexpr Picture frontEndPictures[] = {
    {"alku.gif", 1},    {"selitys.gif", 2}, {"nimet.gif", 4},  {"keys.gif", 7},
    {"kopteri.gif", 8}, {"maailma.gif", 10}, {"laskuv.gif", 11}, {"pam.gif", 13},
};

inline std::vector<uint8_t> plainPicture(uint8_t fill) {
    gif::Picture picture;
    for (int i = 0; i < 256; ++i) {
        uint8_t c = gif::expandComponent(static_cast<uint8_t>(i % 64));
        picture.palette.push_back({c, c, c});
    }
    picture.width = Screen::width;
    picture.height = Screen::height;
    picture.pixels.assign(Screen::width * Screen::height, fill);
    return gif::encodeGif87a(picture);
}

// Ten rows of made-up pilots, in the layout the game writes.
inline const std::string soloTable =
    " 500           400           400           300           250          "
    " 200           150           100           50            10 \r\n"
    "Aino\r\nBert\r\nCleo\r\nDan\r\nEeva\r\nFinn\r\nGus\r\nHeli\r\nIlja\r\nJuho\r\n";
inline const std::string pairTable =
    " 900           800           700           600           500          "
    " 400           300           200           100           0 \r\n"
    "A & B\r\nC & D\r\nE & F\r\nG & H\r\nI & J\r\nK & L\r\nM & N\r\nO & P\r\nQ & R\r\nS & T\r\n";

inline std::string helpFile(int lines) {
    std::string text;
    for (int n = 1; n <= lines; ++n) text += "help line " + std::to_string(n) + "\r\n";
    return text;
}

class FrontEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const Picture& picture : frontEndPictures) {
            std::vector<uint8_t> bytes = plainPicture(picture.fill);
            writeFile(picture.name, std::string(bytes.begin(), bytes.end()));
        }
        writeFile("scores.1", soloTable);
        writeFile("scores.2", pairTable);
        writeFile("hlp.f", helpFile(12));
        game = std::make_unique<Game>(drive);
        game->screen().setMode(ScreenMode::graphics);
    }
    void TearDown() override { game.reset(); }

    void writeFile(const std::string& name, const std::string& bytes) {
        std::ofstream(drive / name, std::ios::binary) << bytes;
    }
    std::string readFile(const std::string& name) const { return fileBytes(drive / name); }

    void script(const std::vector<KeyString>& keys) {
        std::vector<ScriptToken> tokens;
        for (const KeyString& key : keys) tokens.push_back({key});
        game->keyboard().useScript(std::move(tokens));
    }
    // Runs `screen` over the script; the status when the script ran out (or
    // Quit ended the program) first, nothing when the screen returned.
    std::optional<int> run(const std::function<void(Game&)>& screen) {
        try {
            screen(*game);
        } catch (const ProgramEnd& end) {
            return end.status;
        }
        return std::nullopt;
    }

    GameState& state() { return game->state; }
    Screen& screen() { return game->screen(); }
    double seconds() const { return game->machine.clock.seconds(); }

    ScratchDrive scratch{ScratchDrive::Start::empty};
    std::filesystem::path drive = scratch.path();
    std::unique_ptr<Game> game;
};

// Text read back from the 8x8 cells of the graphics screen: each cell is
// matched against the font, glyph pixels any colour but 0; '?' where no
// character fits.
inline std::string textAt(const Screen& screen, int row, int column, int length) {
    std::string text;
    for (int i = 0; i < length; ++i) {
        const int left = (column - 1 + i) * 8, top = (row - 1) * 8;
        char found = '?';
        for (int c = 32; c <= 126 && found == '?'; ++c) {
            const auto& glyph = font8x8(static_cast<uint8_t>(c));
            bool same = true;
            for (int y = 0; y < 8 && same; ++y)
                for (int x = 0; x < 8 && same; ++x)
                    same = ((glyph[y] & (0x80 >> x)) != 0) == (screen.pixel(left + x, top + y) != 0);
            if (same) found = static_cast<char>(c);
        }
        text += found;
    }
    return text;
}

// The colour of the first glyph pixel of a cell, 0 for a blank cell.
inline int colourAt(const Screen& screen, int row, int column) {
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (int c = screen.pixel((column - 1) * 8 + x, (row - 1) * 8 + y)) return c;
    return 0;
}

}  // namespace korvalix::testing

#pragma once
// The pointer file, speed.cfg, the install dialog and the two handlers on a
// drive of their own, in this process: korvalix.dat in the root, speed.cfg
// in KORVALIX, the game's steps run one by one over a few keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/game.hpp"
#include "platform/failure.hpp"
#include "support/scratch_drive.hpp"

namespace korvalix {

class Configuration : public ::testing::Test {
protected:
    void SetUp() override {
        put("korvalix.dat", "C:\\KORVALIX\r\n");
        put("KORVALIX/speed.cfg", " 5000 \r\n");
        game = std::make_unique<Game>(drive);
        game->state.baseName = "korvalix";
    }
    void TearDown() override { game.reset(); }

    void put(const std::string& name, const std::string& bytes) { scratch.put(name, bytes); }
    std::optional<std::string> get(const std::string& name) const { return scratch.get(name); }

    // Each character of `typed` as its key, then the keys given.
    void script(const std::string& typed, const std::vector<KeyString>& more = {}) {
        std::vector<ScriptToken> tokens;
        for (char c : typed) tokens.push_back({KeyString(1, c)});
        for (const KeyString& key : more) tokens.push_back({key});
        game->keyboard().useScript(std::move(tokens));
    }
    // The status the program ended with, or nothing when `step` returned.
    std::optional<int> run(const std::function<void(Game&)>& step) {
        try {
            step(*game);
        } catch (const ProgramEnd& end) {
            return end.status;
        }
        return std::nullopt;
    }

    std::string row(int r) const {
        std::string text;
        for (int c = 0; c < 80; ++c) text += static_cast<char>(game->screen().textCells()[(r - 1) * 80 + c].character);
        return text;
    }
    TextCell cell(int r, int c) const { return game->screen().textCells()[(r - 1) * 80 + (c - 1)]; }

    testing::ScratchDrive scratch{testing::ScratchDrive::Start::empty};
    const std::filesystem::path drive = scratch.path();
    std::unique_ptr<Game> game;
};

inline constexpr uint8_t attribute(int foreground, int background) { return static_cast<uint8_t>(foreground + 16 * background); }

}  // namespace korvalix

#pragma once
// The whole program, headless and in this process, on a copy of the build's
// ready drive: what a player sees at start-up when the pointer file or
// speed.cfg is wrong, read back from the state dump.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "host/options.hpp"
#include "support/program_run.hpp"
#include "support/scratch_drive.hpp"
#include "support/state_json.hpp"

namespace korvalix {

class ConfigurationRun : public ::testing::Test {
protected:
    void put(const std::string& name, const std::string& bytes) { scratch.put(name, bytes); }
    std::optional<std::string> get(const std::string& name) const { return scratch.get(name); }

    // Runs the program over `keys` (a key script); the exit status.
    int run(const std::string& keys) {
        Options options;
        options.seed = 1;
        const testing::ProgramRun run = testing::runHeadless(scratch, keys, options);
        state = run.state;
        errors = run.errors;
        return run.status;
    }

    // A field of the dump, or of the game record in it: a string as it
    // stands, a number in its integer form.
    std::string field(const std::string& name) const {
        const std::optional<testing::Json> dump = parsed();
        if (!dump) return "(no dump)";
        const testing::Json* where = dump->has(name) ? &*dump : nullptr;
        if (!where && dump->has("state") && (*dump)["state"].has(name)) where = &(*dump)["state"];
        if (!where) return "(missing)";
        const testing::Json& value = (*where)[name];
        if (value.kind == testing::Json::Kind::string) return value.text;
        return std::to_string(static_cast<long long>(value.number));
    }
    // Text row r (from 1) of the dump's text mode.
    std::string row(int r) const {
        const std::optional<testing::Json> dump = parsed();
        if (!dump || !dump->has("textCells")) return "(no text cells)";
        const testing::Json& cells = (*dump)["textCells"];
        if (r < 1 || static_cast<std::size_t>(r) > cells.items.size()) return "(too few rows)";
        return cells[static_cast<std::size_t>(r - 1)].text;
    }
    std::optional<testing::Json> parsed() const {
        if (state.empty()) return std::nullopt;
        return testing::parseJson(state);
    }

    testing::ScratchDrive scratch;
    const std::filesystem::path drive = scratch.path();
    std::string state, errors;
};

// The dialog's rows as the dump shows them: the cursor is the shaded block.
inline const std::string cursor(1, static_cast<char>(177));
inline std::string padded(const std::string& text) { return text + std::string(80 - text.size(), ' '); }
inline std::string pathRow(const std::string& path) {
    return padded(std::string(22, ' ') + " Install To  " + path + cursor + " ");
}

}  // namespace korvalix

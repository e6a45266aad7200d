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

    // The JSON string starting at `at` (its opening quote), decoded; \u00XX
    // gives the byte XX, as the dump writes character 177.
    static std::string jsonStringAt(const std::string& json, std::size_t at, std::size_t* end = nullptr) {
        std::string text;
        std::size_t i = at + 1;
        for (; i < json.size() && json[i] != '"'; ++i) {
            if (json[i] != '\\') {
                text += json[i];
            } else if (json[++i] == 'u') {
                text += static_cast<char>(std::stoi(json.substr(i + 1, 4), nullptr, 16));
                i += 4;
            } else {
                text += json[i];
            }
        }
        if (end) *end = i;
        return text;
    }
    std::string field(const std::string& name) const {
        const std::size_t at = state.find("\"" + name + "\": ");
        if (at == std::string::npos) return "(missing)";
        const std::size_t value = at + name.size() + 4;
        if (state[value] == '"') return jsonStringAt(state, value);
        return state.substr(value, state.find_first_of(",\n}", value) - value);
    }
    std::string row(int r) const {
        std::size_t at = state.find("\"textCells\": [");
        if (at == std::string::npos) return "(no text cells)";
        at = state.find('[', at);
        std::string text;
        for (int i = 0; i < r; ++i) {
            at = state.find('"', at + 1);
            if (at == std::string::npos) return "(too few rows)";
            text = jsonStringAt(state, at, &at);
        }
        return text;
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

#pragma once
// A key script as the hall of fame takes it, checked before anything is
// stored: the game's own grammar (tokens, "TEXT", TOKEN*N, seed=N first,
// # comments), plain ASCII, and no more keys than a run could poll in its
// ticket's life.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvalix::server {

struct ScriptCheck {
    bool ok = false;
    std::string problem;  // "line 3: unknown key: foo"
    int64_t keys = 0;     // tokens after the repeat counts
};

ScriptCheck checkScript(std::string_view text, int64_t mostKeys);

}  // namespace korvalix::server

#pragma once
// For the few tests that must start a program of the build (the command line
// itself, the window, the art builder): the program and its arguments as a
// list, never a shell line, so no path needs quoting.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvalix::testing {

struct CommandFiles {
    std::optional<std::filesystem::path> input;   // stdin from this file; otherwise /dev/null
    std::optional<std::filesystem::path> output;  // stdout to this file; otherwise /dev/null
    std::optional<std::filesystem::path> errors;  // stderr to this file; otherwise /dev/null
    std::vector<std::string> environment;         // NAME=VALUE, over this process's own
};

// Runs `arguments` (the program first, searched on the PATH without a slash). The exit status; -1 when the program was killed
// by a signal or could not be started.
int runCommand(const std::vector<std::string>& arguments, const CommandFiles& files = {});

// The built korvalix, and a program found on the PATH (nothing when absent).
std::filesystem::path korvalixBinary();
std::optional<std::filesystem::path> onPath(const std::string& program);

}  // namespace korvalix::testing

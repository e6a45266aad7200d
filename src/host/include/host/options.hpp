#pragma once
// The port's command line. Without options the game behaves as the DOS game did.
#include <filesystem>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace korvalix {

struct Options {
    std::optional<std::filesystem::path> drive;
    bool headless = false;
    std::optional<std::filesystem::path> script;
    std::optional<double> seed;
    std::optional<std::filesystem::path> record;
    std::optional<std::filesystem::path> screenshot;
    std::optional<std::filesystem::path> dumpScreen;
    std::optional<std::filesystem::path> dumpState;
    std::optional<std::filesystem::path> show;
    bool sound = false;
    std::optional<std::filesystem::path> audioOut;
    std::optional<std::filesystem::path> gameEnds;  // --game-ends: every score a game ended with
    std::optional<double> timeLimit;                // --time-limit: seconds of the game's own time, headless
    bool fullscreen = false;
    bool windowed = false;  // --windowed: over korvalix.ini's fullscreen
    bool noSound = false;   // --no-sound: over korvalix.ini's sound
    int scale = 0;  // 0: about three times, with the 4:3 shape
    std::optional<std::string> filter;  // --filter: "whole" or "sharp"
    bool submit = false;  // --submit: send the last run to [online] server
    bool version = false;
    bool help = false;
    // Netplay: --host [PORT], --join HOST:PORT (or CODE with --relay URL),
    // --watch HOST:PORT (or CODE).
    bool netHost = false;
    std::optional<uint16_t> hostPort;
    std::optional<std::string> join;
    std::optional<std::string> watch;
    std::optional<std::string> relay;
    // Tests only, never from the command line: a bit of the record flipped
    // at this tick, and another build's identity.
    std::optional<uint64_t> netFlipBitAt;
    std::optional<std::string> netBuild;
};

// A command line that cannot be used: the message names the problem (exit status 2).
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Options parseOptions(int argc, const char* const argv[]);
extern const char* const usageText;

}  // namespace korvalix

#pragma once
// korvalix-server's command line.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvalix::server {

struct ServerOptions {
    bool verifyOnly = false;           // `korvalix-server verify`: workers, no HTTP
    std::string bind = "127.0.0.1";
    unsigned short port = 8000;        // 0: any free port (printed at start)
    std::string database;              // postgresql://... or a SQLite file; empty: DATA/hall-of-fame.sqlite
    std::filesystem::path data;        // the data folder
    std::filesystem::path site;        // the page's files
    std::filesystem::path game;        // the korvalix program that replays runs
    std::filesystem::path drive;       // the shipped drive runs replay on
    int workers = 1;                   // verifying threads (0: none in this process)
    int threads = 0;                   // HTTP threads; 0: one per core it may run on, at least 2
    std::vector<std::string> allowOrigins;  // other origins the page may be served from
    double rateLimit = 10;             // posts a second per address (0: no limit)
    std::string publicUrl;             // the relay's address as players reach it; empty: from bind and port
    int roomLeaseSeconds = 15;         // an instance silent this long is taken for dead
    std::optional<uint64_t> roomSeed;  // the room codes' generator starts here
    bool help = false;
};

struct ServerUsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Defaults that depend on where the program is: the game, drive and site
// beside it in a build tree, the data folder under $XDG_DATA_HOME.
ServerOptions parseServerOptions(int argc, const char* const argv[], const std::filesystem::path& programFolder);
// The relay's address that other instances send players to: --public-url
// (http://HOST:PORT/ or ws://..., /relay added when it has no path) or, by
// default, the address and the port the server listens on.
std::string publicRelayUrl(const ServerOptions& options, unsigned short port);
extern const char* const serverUsageText;

}  // namespace korvalix::server

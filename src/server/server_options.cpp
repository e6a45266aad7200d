#include "server/server_options.hpp"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>
#include <string_view>
#include <system_error>

namespace korvalix::server {

namespace fs = std::filesystem;

const char* const serverUsageText =
    "usage: korvalix-server [--port N] [--bind ADDRESS] [--database URL|FILE] [--data DIR]\n"
    "                       [--site DIR] [--workers N] [--threads N] [--game PROGRAM] [--drive DIR]\n"
    "                       [--allow-origin ORIGIN]... [--rate-limit N]\n"
    "                       [--public-url URL] [--room-lease SECONDS] [--room-seed N]\n"
    "       korvalix-server verify --database URL [--workers N] [--game PROGRAM] [--drive DIR]\n"
    "The page, the hall of fame and the netplay relay on one port; `verify` runs only\n"
    "the workers that replay submitted runs, beside API instances on one PostgreSQL.\n"
    "  --port N              listen on port N (default 8000; 0 picks a free one)\n"
    "  --bind ADDRESS        listen on ADDRESS (default 127.0.0.1; 0.0.0.0 for every interface)\n"
    "  --database URL|FILE   postgresql://... for PostgreSQL, else a SQLite file\n"
    "                        (default DATA/hall-of-fame.sqlite)\n"
    "  --data DIR            the data folder (default $XDG_DATA_HOME/korvalix-server)\n"
    "  --site DIR            the page's files (default: build-web/site beside the build)\n"
    "  --workers N           verifying workers in this process (default 1; 0 for none)\n"
    "  --threads N           HTTP and relay threads (default: one per core it may run on, at least 2)\n"
    "  --game PROGRAM        the korvalix that replays runs (default: the one beside this program)\n"
    "  --drive DIR           the shipped drive runs replay on (default: drive/ beside the game)\n"
    "  --allow-origin ORIGIN another origin the page is served from (CORS), e.g. https://example.org\n"
    "  --rate-limit N        tickets and runs a second one address may ask for (default 10;\n"
    "                        bursts of four times that; 0 for no limit)\n"
    "  --public-url URL      where players reach this instance, for instances on one\n"
    "                        PostgreSQL that send a join to the one holding its room\n"
    "                        (default ws://ADDRESS:PORT/relay from --bind and --port;\n"
    "                        the host's name when bound to every interface)\n"
    "  --room-lease SECONDS  an instance silent this long is taken for dead, and the\n"
    "                        others forget its rooms (default 15; renewed every third)\n"
    "  --room-seed N         start the room codes' generator at N (for tests of\n"
    "                        instances racing for one code)\n"
    "  --help                this text\n";

namespace {

// The cores this process may run on: a server pinned with taskset or held to
// a share of the machine runs no more threads than it has cores.
int coresToRunOn() {
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) return CPU_COUNT(&cores);
    return int(std::thread::hardware_concurrency());
}

int numberArgument(std::string_view option, const char* text, int low, int high) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high)
        throw ServerUsageError(std::string(option) + " needs a number from " + std::to_string(low) + " to " +
                               std::to_string(high));
    return int(value);
}

fs::path defaultDataFolder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "korvalix-server";
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local/share/korvalix-server";
    return "korvalix-server-data";
}

}  // namespace

ServerOptions parseServerOptions(int argc, const char* const argv[], const fs::path& programFolder) {
    ServerOptions options;
    int first = 1;
    if (argc > 1 && std::string_view(argv[1]) == "verify") {
        options.verifyOnly = true;
        first = 2;
    }
    for (int i = first; i < argc; ++i) {
        std::string_view arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) throw ServerUsageError(std::string(arg) + " needs a value");
            return argv[++i];
        };
        if (arg == "--port") options.port = static_cast<unsigned short>(numberArgument(arg, value(), 0, 65535));
        else if (arg == "--bind") options.bind = value();
        else if (arg == "--database") options.database = value();
        else if (arg == "--data") options.data = value();
        else if (arg == "--site") options.site = value();
        else if (arg == "--workers") options.workers = numberArgument(arg, value(), 0, 256);
        else if (arg == "--threads") options.threads = numberArgument(arg, value(), 1, 1024);
        else if (arg == "--game") options.game = value();
        else if (arg == "--drive") options.drive = value();
        else if (arg == "--allow-origin") options.allowOrigins.emplace_back(value());
        else if (arg == "--rate-limit") options.rateLimit = numberArgument(arg, value(), 0, 1000000);
        else if (arg == "--public-url") options.publicUrl = value();
        else if (arg == "--room-lease") options.roomLeaseSeconds = numberArgument(arg, value(), 1, 86400);
        else if (arg == "--room-seed") options.roomSeed = uint64_t(numberArgument(arg, value(), 0, 2147483647));
        else if (arg == "--help" || arg == "-h") options.help = true;
        else throw ServerUsageError("unknown option " + std::string(arg));
    }
    if (options.verifyOnly && options.database.rfind("postgresql://", 0) != 0 &&
        options.database.rfind("postgres://", 0) != 0 && !options.help)
        throw ServerUsageError("verify needs --database postgresql://... (a queue other machines share)");
    if (options.verifyOnly && options.workers == 0) options.workers = 1;
    if (!options.publicUrl.empty()) {
        static const char* const schemes[] = {"ws://", "wss://", "http://", "https://"};
        bool known = false;
        for (const char* scheme : schemes) known |= options.publicUrl.rfind(scheme, 0) == 0;
        if (!known || options.publicUrl.find_first_of(" \t\r\n\"\\") != std::string::npos)
            throw ServerUsageError("--public-url needs a ws://, wss://, http:// or https:// address, not " +
                                   options.publicUrl);
    }
    std::error_code error;
    if (options.data.empty()) options.data = defaultDataFolder();
    if (options.game.empty()) options.game = programFolder / "korvalix";
    if (options.drive.empty()) options.drive = options.game.parent_path() / "drive";
    if (options.site.empty()) options.site = programFolder.parent_path() / "build-web" / "site";
    if (options.threads == 0) options.threads = std::max(2, coresToRunOn());
    return options;
}

std::string publicRelayUrl(const ServerOptions& options, unsigned short port) {
    std::string url = options.publicUrl;
    if (url.empty()) {
        std::string host = options.bind;
        if (host == "0.0.0.0" || host == "::") {
            char name[256] = {};
            host = ::gethostname(name, sizeof name - 1) == 0 && name[0] ? name : "localhost";
        } else if (host.find(':') != std::string::npos) {
            host = "[" + host + "]";
        }
        return "ws://" + host + ":" + std::to_string(port) + "/relay";
    }
    if (url.rfind("http", 0) == 0) url.replace(0, 4, "ws");
    const std::size_t path = url.find('/', url.find("://") + 3);
    if (path == std::string::npos) return url + "/relay";
    if (path == url.size() - 1) return url + "relay";
    return url;
}

}  // namespace korvalix::server

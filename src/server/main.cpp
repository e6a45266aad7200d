// korvalix-server: the page, the hall of fame and the netplay relay on one
// port; `korvalix-server verify` runs only the workers.
#include <sys/stat.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include "server/hall_of_fame.hpp"
#include "server/http_server.hpp"
#include "server/relay.hpp"
#include "server/room_directory.hpp"
#include "server/server_options.hpp"
#include "server/static_site.hpp"
#include "server/store.hpp"
#include "server/verifier.hpp"

namespace {

namespace fs = std::filesystem;
using namespace korvalix::server;

fs::path programFolder() {
    std::error_code error;
    fs::path self = fs::canonical("/proc/self/exe", error);
    return error ? fs::current_path() : self.parent_path();
}

// The database: the one named, or SQLite in the data folder (made private).
std::unique_ptr<Store> openTheStore(const ServerOptions& options) {
    std::string database = options.database;
    if (database.empty()) {
        fs::create_directories(options.data);
        ::chmod(options.data.c_str(), 0700);
        database = (options.data / "hall-of-fame.sqlite").string();
    }
    return openStore(database);
}

void waitForStop() {
    boost::asio::io_context context;
    boost::asio::signal_set stopSignals(context, SIGINT, SIGTERM);
    stopSignals.async_wait([](const boost::system::error_code&, int) {});
    context.run();
}

int verifyOnly(const ServerOptions& options) {
    std::unique_ptr<Store> store = openTheStore(options);
    Verifier verifier({options.game, options.drive});
    Workers workers(*store, verifier, options.workers);
    std::printf("korvalix-server: verifying with %d worker(s), %s\n", options.workers, verifier.build().c_str());
    std::fflush(stdout);
    waitForStop();
    return 0;
}

int serve(const ServerOptions& options) {
    std::unique_ptr<Store> store = openTheStore(options);
    // An API instance without workers still needs to know what build the
    // runs are for; without a game it takes each run's word for it.
    std::optional<Verifier> verifier;
    if (options.workers > 0 || fs::exists(options.game)) verifier.emplace(ReplaySetup{options.game, options.drive});

    StaticSite site(options.site);
    Router router;
    HallOfFameSettings fame;
    fame.allowOrigins = options.allowOrigins;
    fame.postsPerSecond = options.rateLimit;
    fame.postBurst = 4 * options.rateLimit;
    if (verifier) {
        fame.build = verifier->build();
        fame.shippedSpeed = verifier->shippedSpeed();
    }
    addHallOfFame(router, *store, fame);
    router.fallback([&site](const Call& call) { return site.serve(call); });

    ListenOptions listen;
    listen.address = options.bind;
    listen.port = options.port;
    listen.threads = options.threads;
    listen.bodyLimit = largestRunBody();
    HttpServer server(std::move(router), listen);
    // Rooms are recorded in the store, so that instances on one database can
    // send a join to the one that holds its room.
    auto directory = std::make_shared<RoomDirectory>(*store, publicRelayUrl(options, server.port()),
                                                     std::chrono::seconds(options.roomLeaseSeconds));
    if (auto relay = makeRelay(directory, options.roomSeed)) server.addWebSocket("/relay", relay);

    std::optional<Workers> workers;
    if (verifier && options.workers > 0) workers.emplace(*store, *verifier, options.workers);

    boost::asio::signal_set stopSignals(server.context(), SIGINT, SIGTERM);
    stopSignals.async_wait([&server](const boost::system::error_code&, int) { server.stop(); });
    std::printf("korvalix-server: http://%s:%u/\n", options.bind == "0.0.0.0" ? "localhost" : options.bind.c_str(),
                unsigned(server.port()));
    std::printf("korvalix-server: its rooms are reached at %s\n", directory->url().c_str());
    std::fflush(stdout);
    server.run();
    directory->close();
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    std::signal(SIGPIPE, SIG_IGN);
    ServerOptions options;
    try {
        options = parseServerOptions(argc, argv, programFolder());
    } catch (const ServerUsageError& error) {
        std::fprintf(stderr, "korvalix-server: %s\n%s", error.what(), serverUsageText);
        return 2;
    }
    if (options.help) {
        std::fputs(serverUsageText, stdout);
        return 0;
    }
    try {
        return options.verifyOnly ? verifyOnly(options) : serve(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "korvalix-server: %s\n", error.what());
        return 1;
    }
}

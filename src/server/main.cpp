// korvalix-server: the page, the hall of fame and the netplay relay on one
// port; `korvalix-server verify` runs only the workers.
#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "server/http_server.hpp"
#include "server/relay.hpp"
#include "server/server_options.hpp"
#include "server/static_site.hpp"

namespace {

namespace fs = std::filesystem;
using namespace korvalix::server;

fs::path programFolder() {
    std::error_code error;
    fs::path self = fs::canonical("/proc/self/exe", error);
    return error ? fs::current_path() : self.parent_path();
}

int serve(const ServerOptions& options) {
    StaticSite site(options.site);
    Router router;
    router.fallback([&site](const Call& call) { return site.serve(call); });

    ListenOptions listen;
    listen.address = options.bind;
    listen.port = options.port;
    listen.threads = options.threads;
    HttpServer server(std::move(router), listen);
    if (auto relay = makeRelay()) server.addWebSocket("/relay", relay);

    boost::asio::signal_set stopSignals(server.context(), SIGINT, SIGTERM);
    stopSignals.async_wait([&server](const boost::system::error_code&, int) { server.stop(); });
    std::printf("korvalix-server: http://%s:%u/\n", options.bind == "0.0.0.0" ? "localhost" : options.bind.c_str(),
                unsigned(server.port()));
    std::fflush(stdout);
    server.run();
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
        return serve(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "korvalix-server: %s\n", error.what());
        return 1;
    }
}

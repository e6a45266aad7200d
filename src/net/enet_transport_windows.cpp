// Direct play on Windows: Debian's ENet source package is not built for
// Windows yet (scripts/windows builds SDL2 and libpng only), so --host,
// --join and --watch say so and end as a port that cannot be had does.
// Everything else of netplay, the lockstep and the hash, is the same code.
#include "net/enet_transport.hpp"

namespace korvalix::net {

namespace {

constexpr const char* missing = "direct play is not in this Windows build (it needs ENet)";

}  // namespace

std::unique_ptr<EnetTransport> EnetTransport::listen(uint16_t, std::string& problem) {
    problem = missing;
    return nullptr;
}

std::unique_ptr<EnetTransport> EnetTransport::connect(const std::string&, uint16_t, int, std::string& problem) {
    problem = missing;
    return nullptr;
}

// No transport is ever made, so none of these is ever called.
EnetTransport::~EnetTransport() = default;
uint16_t EnetTransport::port() const { return 0; }
void EnetTransport::send(PeerId, const Bytes&, bool) {}
std::optional<NetEvent> EnetTransport::next(int) { return std::nullopt; }
void EnetTransport::drop(PeerId) {}
uint64_t EnetTransport::bytesSent() const { return 0; }

}  // namespace korvalix::net

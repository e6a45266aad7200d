// The page has no UDP: it meets other machines only through the relay. The
// Windows build has no ENet yet (its source package is not built for
// Windows), so --host, --join and --watch say so there.
#include "net/enet_transport.hpp"

namespace korvalix::net {

namespace {

#ifdef _WIN32
constexpr const char* noDirectPlay = "direct play is not in this Windows build (it needs ENet)";
#else
constexpr const char* noDirectPlay = "direct play over UDP needs the native game; the page plays through a korvalix-server";
#endif

}  // namespace

std::unique_ptr<EnetTransport> EnetTransport::listen(uint16_t, std::string& problem) {
    problem = noDirectPlay;
    return nullptr;
}

std::unique_ptr<EnetTransport> EnetTransport::connect(const std::string&, uint16_t, int, std::string& problem) {
    problem = noDirectPlay;
    return nullptr;
}

EnetTransport::~EnetTransport() = default;
uint16_t EnetTransport::port() const { return 0; }
void EnetTransport::send(PeerId, const Bytes&, bool) {}
std::optional<NetEvent> EnetTransport::next(int) { return std::nullopt; }
void EnetTransport::drop(PeerId) {}
uint64_t EnetTransport::bytesSent() const { return 0; }

}  // namespace korvalix::net

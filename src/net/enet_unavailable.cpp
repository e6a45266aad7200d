// The page has no UDP: it meets other machines only through the relay. The
// Windows build has no ENet (its source package cannot be fetched to build
// it for Windows), so --host, --join and --watch without --relay say so
// there, and point at the relay, which it has.
#include "net/enet_transport.hpp"

namespace korvalix::net {

namespace {

#ifdef _WIN32
constexpr const char* noDirectPlay =
    "direct play over UDP is not in the Windows build (it needs ENet, which is not built for Windows); "
    "play through a korvalix-server instead: --relay http://SERVER:PORT/ with --host, --join CODE or --watch CODE";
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

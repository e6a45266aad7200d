// The page has no UDP: it meets other machines only through the relay.
#include "net/enet_transport.hpp"

namespace korvalix::net {

std::unique_ptr<EnetTransport> EnetTransport::listen(uint16_t, std::string& problem) {
    problem = "direct play over UDP needs the native game; the page plays through a korvalix-server";
    return nullptr;
}

std::unique_ptr<EnetTransport> EnetTransport::connect(const std::string&, uint16_t, int, std::string& problem) {
    problem = "direct play over UDP needs the native game; the page plays through a korvalix-server";
    return nullptr;
}

EnetTransport::~EnetTransport() = default;
uint16_t EnetTransport::port() const { return 0; }
void EnetTransport::send(PeerId, const Bytes&, bool) {}
std::optional<NetEvent> EnetTransport::next(int) { return std::nullopt; }
void EnetTransport::drop(PeerId) {}
uint64_t EnetTransport::bytesSent() const { return 0; }

}  // namespace korvalix::net

#include "net/enet_transport.hpp"

#include <enet/enet.h>

#include <chrono>
#include <mutex>

namespace korvalix::net {

namespace {

constexpr std::size_t mostPeers = 32;  // a guest and the spectators
constexpr std::size_t mostPacket = 1 << 21;
// A peer that acknowledges nothing for this long is gone.
constexpr enet_uint32 silentForMs = 5000;

bool startEnet() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] { started = enet_initialize() == 0; });
    return started;
}

}  // namespace

std::unique_ptr<EnetTransport> EnetTransport::listen(uint16_t port, std::string& problem) {
    if (!startEnet()) {
        problem = "the network library did not start";
        return nullptr;
    }
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    ENetHost* host = enet_host_create(&address, mostPeers, 2, 0, 0);
    if (!host) {
        problem = "UDP port " + std::to_string(port) + " cannot be used (is another game waiting there?)";
        return nullptr;
    }
    host->maximumPacketSize = mostPacket;
    return std::unique_ptr<EnetTransport>(new EnetTransport(host));
}

std::unique_ptr<EnetTransport> EnetTransport::connect(const std::string& hostName, uint16_t port, int timeoutMs,
                                                      std::string& problem) {
    if (!startEnet()) {
        problem = "the network library did not start";
        return nullptr;
    }
    ENetHost* host = enet_host_create(nullptr, 1, 2, 0, 0);
    if (!host) {
        problem = "no UDP socket";
        return nullptr;
    }
    host->maximumPacketSize = mostPacket;
    std::unique_ptr<EnetTransport> transport(new EnetTransport(host));
    ENetAddress address{};
    if (enet_address_set_host(&address, hostName.c_str()) != 0) {
        problem = "unknown host \"" + hostName + "\"";
        return nullptr;
    }
    address.port = port;
    ENetPeer* peer = enet_host_connect(host, &address, 2, 0);
    if (!peer) {
        problem = "no connection could be started";
        return nullptr;
    }
    enet_peer_timeout(peer, 0, silentForMs, silentForMs);
    ENetEvent event;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (enet_host_service(host, &event, 50) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) {
                transport->peers_[0] = peer;
                peer->data = nullptr;  // peer 0
                transport->nextPeer_ = 1;
                return transport;
            }
            if (event.type == ENET_EVENT_TYPE_DISCONNECT) break;
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        }
    }
    enet_peer_reset(peer);
    problem = "no game answers at " + hostName + ":" + std::to_string(port);
    return nullptr;
}

EnetTransport::~EnetTransport() {
    // Say goodbye once everything sent is acknowledged, so the other side
    // has the last keys and learns at once rather than after its silence.
    for (auto& [id, peer] : peers_) enet_peer_disconnect_later(peer, 0);
    ENetEvent event;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    while (!peers_.empty() && std::chrono::steady_clock::now() < deadline) {
        if (enet_host_service(host_, &event, 20) <= 0) continue;
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        if (event.type == ENET_EVENT_TYPE_DISCONNECT)
            peers_.erase(PeerId(reinterpret_cast<uintptr_t>(event.peer->data)));
    }
    for (auto& [id, peer] : peers_) enet_peer_reset(peer);
    enet_host_destroy(host_);
}

uint16_t EnetTransport::port() const {
    ENetAddress address{};
    if (enet_socket_get_address(host_->socket, &address) != 0) return host_->address.port;
    return address.port;
}

void EnetTransport::send(PeerId id, const Bytes& bytes, bool reliable) {
    auto found = peers_.find(id);
    if (found == peers_.end()) return;
    ENetPacket* packet =
        enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
    if (!packet) return;
    if (enet_peer_send(found->second, reliable ? 0 : 1, packet) != 0) enet_packet_destroy(packet);
    enet_host_flush(host_);
}

std::optional<NetEvent> EnetTransport::next(int timeoutMs) {
    ENetEvent event;
    while (enet_host_service(host_, &event, enet_uint32(timeoutMs > 0 ? timeoutMs : 0)) > 0) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                const PeerId id = nextPeer_++;
                event.peer->data = reinterpret_cast<void*>(uintptr_t(id));
                enet_peer_timeout(event.peer, 0, silentForMs, silentForMs);
                peers_[id] = event.peer;
                return NetEvent{NetEvent::Kind::joined, id, {}};
            }
            case ENET_EVENT_TYPE_RECEIVE: {
                const PeerId id = PeerId(reinterpret_cast<uintptr_t>(event.peer->data));
                NetEvent got{NetEvent::Kind::message, id,
                             Bytes(event.packet->data, event.packet->data + event.packet->dataLength)};
                enet_packet_destroy(event.packet);
                if (!peers_.count(id)) continue;
                return got;
            }
            case ENET_EVENT_TYPE_DISCONNECT: {
                const PeerId id = PeerId(reinterpret_cast<uintptr_t>(event.peer->data));
                if (!peers_.erase(id)) continue;
                return NetEvent{NetEvent::Kind::left, id, {}};
            }
            default: continue;
        }
    }
    return std::nullopt;
}

void EnetTransport::drop(PeerId id) {
    auto found = peers_.find(id);
    if (found == peers_.end()) return;
    enet_peer_disconnect_now(found->second, 0);
    peers_.erase(found);
}

uint64_t EnetTransport::bytesSent() const { return host_->totalSentData; }

}  // namespace korvalix::net

#pragma once
// Direct play between two native games: UDP through ENet. Channel 0 carries
// the reliable messages, channel 1 the keys, unsequenced.
#include <memory>
#include <string>
#include <unordered_map>

#include "net/transport.hpp"

struct _ENetHost;
struct _ENetPeer;

namespace korvalix::net {

class EnetTransport final : public Transport {
public:
    // Waits for peers on UDP `port` (0: a free port of the system's choosing).
    // Null with `problem` set when the port cannot be had.
    static std::unique_ptr<EnetTransport> listen(uint16_t port, std::string& problem);
    // Joins a game at host:port; waits up to `timeoutMs` for the answer. The
    // host is peer 0.
    static std::unique_ptr<EnetTransport> connect(const std::string& host, uint16_t port, int timeoutMs,
                                                  std::string& problem);
    ~EnetTransport() override;

    uint16_t port() const;
    void send(PeerId peer, const Bytes& bytes, bool reliable) override;
    std::optional<NetEvent> next(int timeoutMs) override;
    void drop(PeerId peer) override;
    uint64_t bytesSent() const override;

private:
    explicit EnetTransport(_ENetHost* host) : host_(host) {}
    _ENetHost* host_;
    std::unordered_map<PeerId, _ENetPeer*> peers_;
    PeerId nextPeer_ = 0;
};

}  // namespace korvalix::net

#pragma once
// How the messages travel: direct over UDP (ENet) or through the relay
// (WebSocket). The session sees only peers that join, send and leave.
#include <cstdint>
#include <optional>

#include "net/wire.hpp"

namespace korvalix::net {

using PeerId = uint32_t;

struct NetEvent {
    enum class Kind { joined, message, left };
    Kind kind = Kind::message;
    PeerId peer = 0;
    Bytes bytes;
};

class Transport {
public:
    virtual ~Transport() = default;
    // Reliable messages arrive once and in order; the others may be lost
    // (the keys repeat what was not acknowledged, so a loss costs no wait).
    virtual void send(PeerId peer, const Bytes& bytes, bool reliable) = 0;
    // The next event, waiting at most `timeoutMs` for one.
    virtual std::optional<NetEvent> next(int timeoutMs) = 0;
    // Closes one peer's connection; it gets no more messages.
    virtual void drop(PeerId peer) = 0;
    // What this side has sent so far, with the transport's own framing.
    virtual uint64_t bytesSent() const = 0;
    // The keys go no more often than this (a relay limits each connection's
    // messages a second; a game in real time sends one a tick anyway).
    virtual int shortestSendMs() const { return 0; }
};

}  // namespace korvalix::net

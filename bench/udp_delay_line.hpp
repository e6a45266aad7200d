#pragma once
// A bad line on loopback, in the process: a UDP relay between a near end (the
// one that sends to port()) and a far end (127.0.0.1:farPort) that holds
// every datagram, either way, for `delay` plus or minus `jitter`
// milliseconds, drawn afresh for each, so that datagrams overtake one another
// as on a line whose delay wanders. It works below the transport, as
// wirefilter does between two network namespaces, but needs neither root nor
// namespaces, and its draws follow a seed, so a soak's game can be played
// again on the same line.
#include <atomic>
#include <cstdint>
#include <thread>

namespace korvalix::bench {

struct LineFaults {
    double delayMs = 0;
    double jitterMs = 0;
};

class UdpDelayLine {
public:
    UdpDelayLine(uint16_t farPort, LineFaults faults, uint64_t seed);
    ~UdpDelayLine();
    UdpDelayLine(const UdpDelayLine&) = delete;
    UdpDelayLine& operator=(const UdpDelayLine&) = delete;

    // Where the near end sends; 0 when the line could not be laid.
    uint16_t port() const { return port_; }
    // Datagrams that arrived later than one sent after them.
    long overtaken() const { return overtaken_; }

private:
    void carry(LineFaults faults, uint64_t seed);

    int near_ = -1, far_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<long> overtaken_{0};
    std::thread thread_;
};

}  // namespace korvalix::bench

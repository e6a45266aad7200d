#include "udp_delay_line.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <vector>

namespace korvalix::bench {
namespace {

using Clock = std::chrono::steady_clock;

// As many datagrams as a router's queue holds; past it, a datagram is lost.
constexpr std::size_t mostHeld = 4096;

sockaddr_in loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

int boundSocket() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const sockaddr_in address = loopback(0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct Held {
    bool towardFar;
    uint64_t order;  // in which it was sent, per direction
    std::vector<unsigned char> bytes;
};

}  // namespace

UdpDelayLine::UdpDelayLine(uint16_t farPort, LineFaults faults, uint64_t seed) {
    near_ = boundSocket();
    far_ = boundSocket();
    const sockaddr_in farEnd = loopback(farPort);
    if (near_ < 0 || far_ < 0 || ::connect(far_, reinterpret_cast<const sockaddr*>(&farEnd), sizeof farEnd) != 0)
        return;
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (::getsockname(near_, reinterpret_cast<sockaddr*>(&address), &size) != 0) return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, faults, seed] { carry(faults, seed); });
}

UdpDelayLine::~UdpDelayLine() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (near_ >= 0) ::close(near_);
    if (far_ >= 0) ::close(far_);
}

void UdpDelayLine::carry(LineFaults faults, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> wander(-faults.jitterMs, faults.jitterMs);
    std::multimap<Clock::time_point, Held> held;
    uint64_t sent[2] = {0, 0}, latest[2] = {0, 0};
    sockaddr_in nearEnd{};
    bool nearKnown = false;
    std::vector<unsigned char> buffer(65536);
    while (!stop_) {
        // Wake for the next datagram due (to the microsecond: the line's
        // delays are a few milliseconds), or every 20 ms to see stop_.
        auto wait = std::chrono::microseconds(20000);
        if (!held.empty())
            wait = std::clamp(std::chrono::ceil<std::chrono::microseconds>(held.begin()->first - Clock::now()),
                              std::chrono::microseconds(0), wait);
        const timespec timeout{0, long(wait.count()) * 1000};
        pollfd ends[2] = {{near_, POLLIN, 0}, {far_, POLLIN, 0}};
        ::ppoll(ends, 2, &timeout, nullptr);
        for (int side = 0; side < 2; ++side) {
            if (!(ends[side].revents & POLLIN)) continue;
            for (;;) {
                sockaddr_in from{};
                socklen_t size = sizeof from;
                const ssize_t got = ::recvfrom(ends[side].fd, buffer.data(), buffer.size(), 0,
                                               reinterpret_cast<sockaddr*>(&from), &size);
                if (got < 0) break;
                if (side == 0) {
                    nearEnd = from;
                    nearKnown = true;
                }
                if (held.size() >= mostHeld) continue;
                const bool towardFar = side == 0;
                const double ms = std::max(0.0, faults.delayMs + wander(random));
                const auto due = Clock::now() + std::chrono::microseconds(long(ms * 1000));
                held.emplace(due, Held{towardFar, ++sent[towardFar],
                                       std::vector<unsigned char>(buffer.begin(), buffer.begin() + got)});
            }
        }
        const auto now = Clock::now();
        while (!held.empty() && held.begin()->first <= now) {
            const Held& datagram = held.begin()->second;
            uint64_t& last = latest[datagram.towardFar];
            if (datagram.order < last) ++overtaken_;
            last = std::max(last, datagram.order);
            if (datagram.towardFar)
                (void)::send(far_, datagram.bytes.data(), datagram.bytes.size(), 0);
            else if (nearKnown)
                (void)::sendto(near_, datagram.bytes.data(), datagram.bytes.size(), 0,
                               reinterpret_cast<const sockaddr*>(&nearEnd), sizeof nearEnd);
            held.erase(held.begin());
        }
    }
}

}  // namespace korvalix::bench

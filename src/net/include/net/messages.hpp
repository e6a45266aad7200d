#pragma once
// What two machines (and their spectators) say to each other. Every
// transport carries the same messages, one message a packet or frame.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "net/wire.hpp"
#include "platform/key_string.hpp"

namespace korvalix::net {

// The keys of one machine (or, merged, of the session) for one tick.
using TickKeys = std::vector<KeyString>;

inline constexpr uint32_t protocolVersion = 1;
// What a peer may send at most: more is a broken or hostile peer.
inline constexpr std::size_t mostKeysInTick = 64;
inline constexpr std::size_t mostTicksInMessage = 8192;
inline constexpr std::size_t mostFileBytes = 1 << 20;

// A guest or spectator asks to join.
struct Hello {
    uint32_t protocol = protocolVersion;
    std::string build;
    bool spectator = false;
};

// A file the game reads at start-up, as the host has it (none: missing).
struct DriveFile {
    std::string name;
    std::optional<std::string> bytes;
};

// The host's answer: everything the program reads that could differ.
struct Start {
    std::string build;
    double seed = 0;
    bool sound = false;
    std::vector<DriveFile> files;
    uint32_t delay = 1;
    uint64_t historyTicks = 0;  // delivered ticks that follow in History messages
    uint64_t joinTick = 0;      // a guest's keys count from this tick on
};

struct Refusal {
    std::string reason;
};

// One machine's keys: its ticks from `first` on, repeated until the other
// acknowledges them (`ack`: how many of the other's ticks it holds), and a
// time stamp with the echo of the other's, for the round trip.
struct Keys {
    uint64_t ack = 0;
    uint64_t first = 0;
    std::vector<TickKeys> ticks;
    uint16_t stamp = 0;    // sender's clock, milliseconds
    uint16_t echo = 0;     // the last stamp received from the other
    uint16_t echoAge = 0;  // milliseconds between receiving `echo` and sending this
};

// The session's delivered keys, tick by tick, for a machine catching up.
struct History {
    uint64_t first = 0;
    std::vector<TickKeys> ticks;
};

struct StateHash {
    uint64_t tick = 0;
    uint64_t hash = 0;
};

// No keys from the sender from this tick on: the session ends there.
struct End {
    uint64_t tick = 0;
};

// The input delay both machines use from `tick` on.
struct DelayChange {
    uint64_t tick = 0;
    uint32_t delay = 1;
};

// The sender found the two machines disagreeing at `tick`.
struct Desync {
    uint64_t tick = 0;
};

using Message = std::variant<Hello, Start, Refusal, Keys, History, StateHash, End, DelayChange, Desync>;

Bytes encode(const Message& message);
// Throws BadMessage.
Message decode(const Bytes& bytes);

// The lists of many ticks, runs of empty ticks folded.
void writeTicks(Writer& out, const std::vector<TickKeys>& ticks);
std::vector<TickKeys> readTicks(Reader& in);

}  // namespace korvalix::net

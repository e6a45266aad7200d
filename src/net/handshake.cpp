#include "net/handshake.hpp"

#include <chrono>

namespace korvalix::net {

std::optional<Joined> joinSession(Transport& transport, const std::string& build, bool spectator, int timeoutMs,
                                  std::string& problem, const std::function<bool()>& stop) {
    constexpr PeerId host = 0;
    Hello hello;
    hello.build = build;
    hello.spectator = spectator;
    transport.send(host, encode(hello), true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::optional<Joined> joined;
    while (std::chrono::steady_clock::now() < deadline) {
        if (stop && stop()) {
            problem = "stopped";
            return std::nullopt;
        }
        std::optional<NetEvent> event = transport.next(20);
        if (!event) continue;
        if (event->kind == NetEvent::Kind::left) {
            problem = "the host closed the connection";
            return std::nullopt;
        }
        if (event->kind != NetEvent::Kind::message) continue;
        Message message;
        try {
            message = decode(event->bytes);
        } catch (const BadMessage& bad) {
            problem = std::string("the host sent a broken message (") + bad.what() + ")";
            return std::nullopt;
        }
        if (const auto* refusal = std::get_if<Refusal>(&message)) {
            problem = "refused: " + refusal->reason;
            return std::nullopt;
        }
        if (const auto* start = std::get_if<Start>(&message)) {
            if (joined) continue;
            if (start->build != build) {
                problem = "refused: this game is " + start->build + "; yours is " + build;
                return std::nullopt;
            }
            joined.emplace();
            joined->start = *start;
            joined->plan.seat = spectator ? Seat::spectator : Seat::guest;
            joined->plan.delay = start->delay;
            joined->plan.joinTick = start->joinTick;
            joined->plan.other = host;
        } else if (const auto* history = std::get_if<History>(&message); history && joined &&
                   joined->plan.history.size() < joined->start.historyTicks) {
            if (history->first != joined->plan.history.size()) {
                problem = "the host sent the game's keys out of order";
                return std::nullopt;
            }
            joined->plan.history.insert(joined->plan.history.end(), history->ticks.begin(), history->ticks.end());
        } else if (joined) {
            joined->plan.early.push_back(event->bytes);
        }
        if (joined && joined->plan.history.size() >= joined->start.historyTicks) {
            joined->plan.history.resize(joined->start.historyTicks);
            // Whatever is already waiting (the host's hashes, its first keys)
            // is the session's too.
            while (std::optional<NetEvent> more = transport.next(0))
                if (more->kind == NetEvent::Kind::message) joined->plan.early.push_back(more->bytes);
            return joined;
        }
    }
    problem = joined ? "the game's keys so far did not arrive in time" : "the host did not answer";
    return std::nullopt;
}

}  // namespace korvalix::net

#include "net/relay_line.hpp"

#include <cctype>
#include <chrono>

#include "net/relay_words.hpp"

namespace korvalix::net {

std::optional<RelayAddress> parseRelayAddress(const std::string& url) {
    std::optional<ServerAddress> server = parseServerAddress(url, true);
    if (!server) return std::nullopt;
    RelayAddress address{*server};
    if (address.path.empty()) address.path = "/";
    if (address.path.back() == '/') address.path += "relay";
    return address;
}

std::string RelayAddress::url() const { return (secure ? "wss://" : "ws://") + hostPort + path; }

std::string RelayAddress::page() const {
    std::string folder = path.substr(0, path.rfind('/'));
    return (secure ? "https://" : "http://") + hostPort + folder;
}

void RelayLine::send(PeerId peer, const Bytes& bytes, bool) {
    if (closed_) return;
    std::string frame;
    if (seat_ == 0) frame += char(peer);  // the host names the seat it is for
    frame.append(bytes.begin(), bytes.end());
    sent_ += frame.size() + 6;  // with the frame's own header, about
    sendFrame(std::move(frame));
}

std::optional<NetEvent> RelayLine::next(int timeoutMs) {
    if (events_.empty()) wait(timeoutMs);
    if (events_.empty()) return std::nullopt;
    NetEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
}

std::optional<std::string> RelayLine::ask(const std::string& words, int timeoutMs, std::string& problem) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    sendText(words);
    while (words_.empty() && !closed_ && std::chrono::steady_clock::now() < deadline) wait(10);
    if (words_.empty()) {
        problem = closed_ ? "the relay closed the connection" : "the relay did not answer";
        return std::nullopt;
    }
    std::string answer = std::move(words_.front());
    words_.pop_front();
    return answer;
}

void RelayLine::heardWord(const std::string& word) {
    if (seat_ < 0) {
        // The answer: the frames that may come right behind it are for this seat.
        seat_ = relayNumber(word, "seat");
        words_.push_back(word);
    } else if (const long joined = relayNumber(word, "joined"); joined >= 0) {
        events_.push_back({NetEvent::Kind::joined, PeerId(joined), {}});
    } else if (const long left = relayNumber(word, "left"); left >= 0) {
        events_.push_back({NetEvent::Kind::left, PeerId(left), {}});
    }
}

void RelayLine::heardFrame(const unsigned char* data, std::size_t size) {
    if (size == 0 || seat_ < 0) return;
    events_.push_back({NetEvent::Kind::message, PeerId(data[0]), Bytes(data + 1, data + size)});
}

void RelayLine::heardEnd() {
    if (closed_) return;
    closed_ = true;
    // The host is gone, or the relay: either way the other side left.
    if (seat_ > 0) events_.push_back({NetEvent::Kind::left, 0, {}});
}

std::unique_ptr<RelayTransport> openRelayRoom(const std::string& url, RelayTransport::Ask ask,
                                              const std::string& code, int timeoutMs, std::string& problem,
                                              RelayRoom& room,
                                              const std::function<std::unique_ptr<RelayLine>()>& makeLine) {
    for (char c : code)
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            problem = "a room's code is six letters, not \"" + code + "\"";
            return nullptr;
        }
    std::optional<RelayAddress> address = parseRelayAddress(url);
    if (!address) {
        problem = "\"" + url + "\" is no ws:// or http:// address of a korvalix-server";
        return nullptr;
    }
    const std::string words = relayAsk(ask == RelayTransport::Ask::create, ask == RelayTransport::Ask::watch, code);
    // The first relay, and at most one more: the instance that holds the room.
    for (int hop = 0; hop < 2; ++hop) {
        std::unique_ptr<RelayLine> line = makeLine();
        if (!line->connect(*address, timeoutMs, problem)) return nullptr;
        std::optional<std::string> answer = line->ask(words, timeoutMs, problem);
        if (!answer) return nullptr;
        if (const std::string refused = relayText(*answer, "error"); !refused.empty()) {
            problem = "the relay says: " + refused;
            return nullptr;
        }
        if (const std::string elsewhere = relayText(*answer, "elsewhere"); !elsewhere.empty()) {
            if (hop > 0) {
                problem = "the relay at " + address->url() + " sends the room " + code + " on again, to " + elsewhere +
                          ": the servers disagree about where it is; try again in a moment";
                return nullptr;
            }
            address = parseRelayAddress(elsewhere);
            room.held = elsewhere;
            if (!address) {
                problem = "the relay sends the room " + code + " to \"" + elsewhere + "\", which is no relay's address";
                return nullptr;
            }
            continue;
        }
        const long seat = relayNumber(*answer, "seat");
        if (seat < 0) {
            problem = "the relay answered with no seat: " + answer->substr(0, 80);
            return nullptr;
        }
        room.code = relayText(*answer, "room");
        if (const std::string link = relayText(*answer, "link"); !link.empty()) room.link = address->page() + link;
        return line;
    }
    return nullptr;
}

}  // namespace korvalix::net

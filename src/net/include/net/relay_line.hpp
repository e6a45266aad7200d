#pragma once
// What the game's two relay clients share (the native one through
// Boost.Beast, the page's through the browser's WebSocket): the address of a
// relay, the handshake that asks for a room or a seat and follows the relay
// to the instance that holds the room, and the frames and words of a seated
// connection. Each client brings only its connection: how it opens, sends
// and waits.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "net/relay_transport.hpp"
#include "net/server_address.hpp"

namespace korvalix::net {

// A relay's address: ws://HOST[:PORT][/PATH], wss://, http:// or https://
// (a server's page), its path /relay when none is written, or after a path
// that ends in a slash.
struct RelayAddress : ServerAddress {
    std::string url() const;   // ws://HOSTPORT/PATH (wss when secure)
    std::string page() const;  // http://HOSTPORT and the path's folder: where the page is
};

std::optional<RelayAddress> parseRelayAddress(const std::string& url);

// One connection to one relay.
class RelayLine : public RelayTransport {
public:
    // Opens the WebSocket to `address` within `timeoutMs`; false with
    // `problem` set.
    virtual bool connect(const RelayAddress& address, int timeoutMs, std::string& problem) = 0;

    void send(PeerId peer, const Bytes& bytes, bool reliable) override;
    std::optional<NetEvent> next(int timeoutMs) override;
    void drop(PeerId) override {}  // the relay tells the host who leaves; nothing to close here
    uint64_t bytesSent() const override { return sent_; }
    int shortestSendMs() const override { return 4; }

    // Says `words` and waits for the relay's answer (the first word it says),
    // `timeoutMs` at most; nothing, with `problem` set, when none came. The
    // seat in the answer (0 is the host) says what the frames that follow mean.
    std::optional<std::string> ask(const std::string& words, int timeoutMs, std::string& problem);

protected:
    virtual void sendText(const std::string& words) = 0;
    virtual void sendFrame(std::string frame) = 0;
    // Lets what the relay sent arrive, waiting at most `ms` for the first of
    // it (the native client runs its own loop; the page gives the browser its turn).
    virtual void wait(int ms) = 0;

    // What the connection heard: a text word, a binary frame, its end.
    void heardWord(const std::string& word);
    void heardFrame(const unsigned char* data, std::size_t size);
    void heardEnd();
    bool closed() const { return closed_; }

private:
    std::deque<NetEvent> events_;
    std::deque<std::string> words_;
    long seat_ = -1;
    bool closed_ = false;
    uint64_t sent_ = 0;
};

// The handshake, for both clients: makes a line with `makeLine`, connects it
// to `url`, asks for what `ask` says and reads the answer. A relay that says
// the room is held by another instance is followed there once; a second such
// answer is a refusal. Null with `problem` set when no seat was had.
std::unique_ptr<RelayTransport> openRelayRoom(const std::string& url, RelayTransport::Ask ask,
                                              const std::string& code, int timeoutMs, std::string& problem,
                                              RelayRoom& room,
                                              const std::function<std::unique_ptr<RelayLine>()>& makeLine);

}  // namespace korvalix::net

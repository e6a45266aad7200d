// The native game's side of the relay: Boost.Beast's WebSocket client, run
// a little at a time from the game's own thread (the hosts have no others).
// The connection under the WebSocket, TLS included, is the one the hall of
// fame's requests make too (server_connection.hpp).
#include "net/relay_line.hpp"

#include <chrono>
#include <optional>
#include <type_traits>
#include <variant>

#include "server_connection.hpp"
// After the connection's own Beast headers (the HTTP parser among them).
#include <boost/beast/websocket.hpp>
#if KORVALIX_SERVER_TLS
#include <boost/beast/websocket/ssl.hpp>
#endif

namespace korvalix::net {

namespace {

namespace websocket = beast::websocket;

using PlainSocket = websocket::stream<PlainStream>;
#if KORVALIX_SERVER_TLS
using SecureSocket = websocket::stream<SecureStream>;
#endif

class BeastRelay final : public RelayLine {
public:
#if KORVALIX_SERVER_TLS
    BeastRelay() : tls_(systemTrust()) {}
#endif

    bool connect(const RelayAddress& address, int timeoutMs, std::string& problem) override {
        const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        if (!address.secure) return open(socket_.emplace<PlainSocket>(context_), address, deadline, problem);
#if KORVALIX_SERVER_TLS
        return open(socket_.emplace<SecureSocket>(context_, tls_), address, deadline, problem);
#else
        problem = noTlsProblem(address.url());
        return false;
#endif
    }

    ~BeastRelay() override {
        if (closed()) return;
        // A close the relay hears as one, waited for briefly. Asynchronous,
        // because the read still pending may be in the middle of the relay's
        // own close (it ends a refusal or a sending-on with one).
        bool open = false;
        with([&](auto& socket) {
            open = socket.is_open();
            if (open) socket.async_close(websocket::close_code::normal, [](beast::error_code) {});
        });
        if (!open) return;
        context_.restart();
        context_.run_for(std::chrono::milliseconds(500));
    }

protected:
    void sendText(const std::string& words) override { write(words, false); }
    void sendFrame(std::string frame) override { write(frame, true); }

    // Until the first thing happens, or the time is up; then whatever else is ready.
    void wait(int ms) override {
        context_.restart();
        if (ms > 0) context_.run_one_for(std::chrono::milliseconds(ms));
        context_.poll();
    }

private:
    // The server's connection (TLS where asked), then the WebSocket's
    // upgrade, all within the deadline (a server that takes the connection
    // and never answers is given up on, as one that refuses it).
    template <class Socket>
    bool open(Socket& socket, const RelayAddress& address, Deadline deadline, std::string& problem) {
        if (!openServerStream(context_, socket.next_layer(), address, deadline, problem)) return false;
        beast::error_code error;
        socket.async_handshake(address.hostPort, address.path, [&](beast::error_code e) { error = e; });
        runAll(context_);
        if (error) {
            problem = "the server at " + address.hostPort + " has no relay at " + address.path + " (" +
                      error.message() + ")";
            return false;
        }
        beast::get_lowest_layer(socket).expires_never();
        socket.read_message_max(4 << 20);
        startReading();
        return true;
    }

    // `act` on the socket this line opened, whichever it is.
    template <class Act>
    void with(Act act) {
        std::visit(
            [&](auto& socket) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(socket)>, std::monostate>) act(socket);
            },
            socket_);
    }

    void write(const std::string& bytes, bool binary) {
        beast::error_code error;
        with([&](auto& socket) {
            socket.binary(binary);
            socket.write(asio::buffer(bytes), error);
        });
        if (error) heardEnd();
    }

    void startReading() {
        with([this](auto& socket) {
            socket.async_read(buffer_, [this, &socket](beast::error_code error, std::size_t) {
                if (error) return heardEnd();
                const std::string frame = beast::buffers_to_string(buffer_.data());
                buffer_.consume(buffer_.size());
                if (socket.got_binary())
                    heardFrame(reinterpret_cast<const unsigned char*>(frame.data()), frame.size());
                else
                    heardWord(frame);
                startReading();
            });
        });
    }

    asio::io_context context_;
#if KORVALIX_SERVER_TLS
    asio::ssl::context tls_;
    std::variant<std::monostate, PlainSocket, SecureSocket> socket_;
#else
    std::variant<std::monostate, PlainSocket> socket_;
#endif
    beast::flat_buffer buffer_;
};

}  // namespace

std::unique_ptr<RelayTransport> RelayTransport::open(const std::string& url, Ask ask, const std::string& code,
                                                     int timeoutMs, std::string& problem, RelayRoom& room) {
    return openRelayRoom(url, ask, code, timeoutMs, problem, room, [] { return std::make_unique<BeastRelay>(); });
}

}  // namespace korvalix::net

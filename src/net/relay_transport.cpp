// The native game's side of the relay: Boost.Beast's WebSocket client, run
// a little at a time from the game's own thread (the hosts have no others).
#include "net/relay_line.hpp"

// Beast's HTTP response parser trips GCC's uninitialized-use analysis in
// optimised and sanitized builds (a boost::optional it returns empty).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#pragma GCC diagnostic pop

#include <chrono>

namespace korvalix::net {

namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

class BeastRelay final : public RelayLine {
public:
    BeastRelay() : socket_(context_) {}

    bool connect(const RelayAddress& address, int timeoutMs, std::string& problem) override {
        if (address.secure) {
            problem = address.url() + " needs TLS, which is not spoken here: give the server's ws:// or http:// address";
            return false;
        }
        beast::error_code error;
        tcp::resolver resolver(context_);
        const auto addresses = resolver.resolve(address.host, address.port, error);
        if (error) {
            problem = "cannot find " + address.host + ": " + error.message();
            return false;
        }
        beast::get_lowest_layer(socket_).expires_after(std::chrono::milliseconds(timeoutMs));
        beast::get_lowest_layer(socket_).connect(addresses, error);
        if (error) {
            problem = "no korvalix-server answers at " + address.hostPort + " (" + error.message() + ")";
            return false;
        }
        beast::get_lowest_layer(socket_).socket().set_option(tcp::no_delay(true));
        socket_.handshake(address.hostPort, address.path, error);
        if (error) {
            problem = "the server at " + address.hostPort + " has no relay at " + address.path + " (" +
                      error.message() + ")";
            return false;
        }
        beast::get_lowest_layer(socket_).expires_never();
        socket_.read_message_max(4 << 20);
        startReading();
        return true;
    }

    ~BeastRelay() override {
        if (closed()) return;
        // A close the relay hears as one, waited for briefly. Asynchronous,
        // because the read still pending may be in the middle of the relay's
        // own close (it ends a refusal or a sending-on with one).
        socket_.async_close(websocket::close_code::normal, [](beast::error_code) {});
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
    void write(const std::string& bytes, bool binary) {
        beast::error_code error;
        socket_.binary(binary);
        socket_.write(asio::buffer(bytes), error);
        if (error) heardEnd();
    }

    void startReading() {
        socket_.async_read(buffer_, [this](beast::error_code error, std::size_t) {
            if (error) return heardEnd();
            const std::string frame = beast::buffers_to_string(buffer_.data());
            buffer_.consume(buffer_.size());
            if (socket_.got_binary())
                heardFrame(reinterpret_cast<const unsigned char*>(frame.data()), frame.size());
            else
                heardWord(frame);
            startReading();
        });
    }

    asio::io_context context_;
    websocket::stream<beast::tcp_stream> socket_;
    beast::flat_buffer buffer_;
};

}  // namespace

std::unique_ptr<RelayTransport> RelayTransport::open(const std::string& url, Ask ask, const std::string& code,
                                                     int timeoutMs, std::string& problem, RelayRoom& room) {
    return openRelayRoom(url, ask, code, timeoutMs, problem, room, [] { return std::make_unique<BeastRelay>(); });
}

}  // namespace korvalix::net

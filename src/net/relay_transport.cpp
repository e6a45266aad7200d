// The native game's side of the relay: Boost.Beast's WebSocket client, run
// a little at a time from the game's own thread (the hosts have no others).
// A wss:// or https:// relay is reached through TLS (OpenSSL), with the
// server's certificate checked against the system's store and its name,
// where the build has OpenSSL (the Windows build has none yet).
#include "net/relay_line.hpp"

// Beast's HTTP response parser trips GCC's uninitialized-use analysis in
// optimised and sanitized builds (a boost::optional it returns empty).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#if KORVALIX_RELAY_TLS
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>
#endif
#pragma GCC diagnostic pop

#if KORVALIX_RELAY_TLS
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#endif

#include <chrono>
#include <optional>
#include <type_traits>
#include <variant>

namespace korvalix::net {

namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

using PlainSocket = websocket::stream<beast::tcp_stream>;
#if KORVALIX_RELAY_TLS
namespace ssl = asio::ssl;
using SecureSocket = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// Why the TLS handshake failed, in a player's words: the certificate's own
// fault where OpenSSL found one, else what the handshake said.
std::string tlsProblem(SSL* session, const RelayAddress& address, const beast::error_code& error) {
    const long verdict = SSL_get_verify_result(session);
    const std::string server = address.hostPort;
    if (verdict != X509_V_OK)
        return "the certificate of " + server + " cannot be trusted (" + X509_verify_cert_error_string(verdict) +
               "): the game does not play through a relay it cannot verify";
    return "the server at " + server + " gave no TLS handshake (" + error.message() + ")";
}
#endif

class BeastRelay final : public RelayLine {
public:
#if KORVALIX_RELAY_TLS
    BeastRelay() : tls_(ssl::context::tls_client) {}
#endif

    bool connect(const RelayAddress& address, int timeoutMs, std::string& problem) override {
        beast::error_code error;
        tcp::resolver resolver(context_);
        const auto addresses = resolver.resolve(address.host, address.port, error);
        if (error) {
            problem = "cannot find " + address.host + ": " + error.message();
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        if (!address.secure) return open(socket_.emplace<PlainSocket>(context_), address, addresses, deadline, problem);
#if KORVALIX_RELAY_TLS
        // The system's certificate store (OpenSSL's own, which SSL_CERT_FILE
        // and SSL_CERT_DIR may point elsewhere), and nothing less than a
        // certificate it vouches for, issued to the name the player gave.
        tls_.set_default_verify_paths(error);
        tls_.set_verify_mode(ssl::verify_peer);
        SecureSocket& socket = socket_.emplace<SecureSocket>(context_, tls_);
        SSL* session = socket.next_layer().native_handle();
        X509_VERIFY_PARAM* wanted = SSL_get0_param(session);
        X509_VERIFY_PARAM_set_hostflags(wanted, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        asio::ip::make_address(address.host, error);
        const bool literal = !error;
        if (literal ? !X509_VERIFY_PARAM_set1_ip_asc(wanted, address.host.c_str())
                    : !X509_VERIFY_PARAM_set1_host(wanted, address.host.c_str(), 0) ||
                          !SSL_set_tlsext_host_name(session, address.host.c_str())) {
            problem = "cannot ask " + address.hostPort + " for a certificate in its name";
            return false;
        }
        return open(socket, address, addresses, deadline, problem);
#elif defined(_WIN32)
        problem = address.url() + " needs TLS, which the Windows build does not speak (it has no OpenSSL): give the "
                                  "server's ws:// or http:// address";
        return false;
#else
        problem = address.url() + " needs TLS, which this build does not speak: give the server's ws:// or http:// address";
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
    // The TCP connection, TLS over it where asked, then the WebSocket's
    // upgrade, all within the deadline (a server that takes the connection
    // and never answers is given up on, as one that refuses it).
    template <class Socket>
    bool open(Socket& socket, const RelayAddress& address, const tcp::resolver::results_type& addresses,
              std::chrono::steady_clock::time_point deadline, std::string& problem) {
        beast::tcp_stream& stream = beast::get_lowest_layer(socket);
        stream.expires_at(deadline);
        beast::error_code error;
        stream.async_connect(addresses, [&](beast::error_code e, const tcp::endpoint&) { error = e; });
        runAll();
        if (error) {
            problem = "no korvalix-server answers at " + address.hostPort + " (" + error.message() + ")";
            return false;
        }
        stream.socket().set_option(tcp::no_delay(true));
#if KORVALIX_RELAY_TLS
        if constexpr (std::is_same_v<Socket, SecureSocket>) {
            socket.next_layer().async_handshake(ssl::stream_base::client, [&](beast::error_code e) { error = e; });
            runAll();
            if (error) {
                problem = tlsProblem(socket.next_layer().native_handle(), address, error);
                return false;
            }
        }
#endif
        socket.async_handshake(address.hostPort, address.path, [&](beast::error_code e) { error = e; });
        runAll();
        if (error) {
            problem = "the server at " + address.hostPort + " has no relay at " + address.path + " (" +
                      error.message() + ")";
            return false;
        }
        stream.expires_never();
        socket.read_message_max(4 << 20);
        startReading();
        return true;
    }

    // Runs the one operation under way to its end (the stream's deadline ends it at the latest).
    void runAll() {
        context_.restart();
        context_.run();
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
#if KORVALIX_RELAY_TLS
    ssl::context tls_;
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

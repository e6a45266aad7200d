#pragma once
// The connection to a korvalix-server that the relay's client and the hall
// of fame's requests share (Boost.Beast, run from the game's own thread): the
// address resolved, the TCP connection within a deadline, and for https://
// and wss:// TLS through OpenSSL, with the server's certificate checked
// against the system's store and the name the player gave. The Windows
// build has no OpenSSL yet: it says so at a secure address.
//
// Beast's HTTP parser, which both the WebSocket's upgrade and the hall of
// fame's requests use, trips GCC's uninitialized-use analysis in optimised
// and sanitized builds (a boost::optional it returns empty): included here,
// once, with that alarm off.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#if KORVALIX_SERVER_TLS
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#endif
#pragma GCC diagnostic pop

#include <chrono>
#include <string>

#include "net/server_address.hpp"

namespace korvalix::net {

namespace beast = boost::beast;
namespace asio = boost::asio;

using PlainStream = beast::tcp_stream;
using Deadline = std::chrono::steady_clock::time_point;

#if KORVALIX_SERVER_TLS
using SecureStream = beast::ssl_stream<beast::tcp_stream>;

// The system's certificate store (OpenSSL's own, which SSL_CERT_FILE and
// SSL_CERT_DIR may point elsewhere), and nothing less than a certificate it
// vouches for.
asio::ssl::context systemTrust();
#endif

// Resolves `address` and connects `stream` to it before `deadline`, through
// TLS for a SecureStream; false with `problem` set in a player's words.
bool openServerStream(asio::io_context& context, PlainStream& stream, const ServerAddress& address, Deadline deadline,
                      std::string& problem);
#if KORVALIX_SERVER_TLS
bool openServerStream(asio::io_context& context, SecureStream& stream, const ServerAddress& address,
                      Deadline deadline, std::string& problem);
#endif

// What a build without TLS says at `url`, a secure address.
std::string noTlsProblem(const std::string& url);

// Runs the operations under way to their end (a stream's deadline ends them at the latest).
void runAll(asio::io_context& context);

}  // namespace korvalix::net

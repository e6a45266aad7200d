#include "server_connection.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/asio/ip/address.hpp>
#pragma GCC diagnostic pop

#if KORVALIX_SERVER_TLS
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#endif

namespace korvalix::net {

namespace {

using tcp = asio::ip::tcp;

// The TCP connection to the first of the server's addresses that takes it.
bool connectWithin(asio::io_context& context, PlainStream& stream, const ServerAddress& address, Deadline deadline,
                   std::string& problem) {
    beast::error_code error;
    tcp::resolver resolver(context);
    const auto addresses = resolver.resolve(address.host, address.port, error);
    if (error) {
        problem = "cannot find " + address.host + ": " + error.message();
        return false;
    }
    stream.expires_at(deadline);
    stream.async_connect(addresses, [&](beast::error_code e, const tcp::endpoint&) { error = e; });
    runAll(context);
    if (error) {
        problem = "no korvalix-server answers at " + address.hostPort + " (" + error.message() + ")";
        return false;
    }
    stream.socket().set_option(tcp::no_delay(true));
    return true;
}

#if KORVALIX_SERVER_TLS
// Why the TLS handshake failed, in a player's words: the certificate's own
// fault where OpenSSL found one, else what the handshake said.
std::string tlsProblem(SSL* session, const ServerAddress& address, const beast::error_code& error) {
    const long verdict = SSL_get_verify_result(session);
    if (verdict != X509_V_OK)
        return "the certificate of " + address.hostPort + " cannot be trusted (" + X509_verify_cert_error_string(verdict) +
               "): the game talks to no server it cannot verify";
    return "the server at " + address.hostPort + " gave no TLS handshake (" + error.message() + ")";
}
#endif

}  // namespace

bool openServerStream(asio::io_context& context, PlainStream& stream, const ServerAddress& address, Deadline deadline,
                      std::string& problem) {
    return connectWithin(context, stream, address, deadline, problem);
}

#if KORVALIX_SERVER_TLS
asio::ssl::context systemTrust() {
    asio::ssl::context trust(asio::ssl::context::tls_client);
    beast::error_code error;
    trust.set_default_verify_paths(error);
    trust.set_verify_mode(asio::ssl::verify_peer);
    return trust;
}

bool openServerStream(asio::io_context& context, SecureStream& stream, const ServerAddress& address,
                      Deadline deadline, std::string& problem) {
    // A certificate issued to the name (or the address) the player gave,
    // and that name told the server (SNI) for the one it should show.
    SSL* session = stream.native_handle();
    X509_VERIFY_PARAM* wanted = SSL_get0_param(session);
    X509_VERIFY_PARAM_set_hostflags(wanted, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    beast::error_code error;
    asio::ip::make_address(address.host, error);
    const bool literal = !error;
    if (literal ? !X509_VERIFY_PARAM_set1_ip_asc(wanted, address.host.c_str())
                : !X509_VERIFY_PARAM_set1_host(wanted, address.host.c_str(), 0) ||
                      !SSL_set_tlsext_host_name(session, address.host.c_str())) {
        problem = "cannot ask " + address.hostPort + " for a certificate in its name";
        return false;
    }
    if (!connectWithin(context, beast::get_lowest_layer(stream), address, deadline, problem)) return false;
    stream.async_handshake(asio::ssl::stream_base::client, [&](beast::error_code e) { error = e; });
    runAll(context);
    if (error) {
        problem = tlsProblem(session, address, error);
        return false;
    }
    return true;
}
#endif

std::string noTlsProblem(const std::string& url) {
    const std::size_t colon = url.find("://");
    const std::string plain = url.substr(0, colon == std::string::npos ? 0 : colon - 1) +
                              (colon == std::string::npos ? url : url.substr(colon));
#ifdef _WIN32
    return url + " needs TLS, which the Windows build does not speak (it has no OpenSSL): give the server's plain "
                 "address, " + plain;
#else
    return url + " needs TLS, which this build does not speak (it was built without OpenSSL): give the server's "
                 "plain address, " + plain;
#endif
}

void runAll(asio::io_context& context) {
    context.restart();
    context.run();
}

}  // namespace korvalix::net

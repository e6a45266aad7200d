#include "net/http_request.hpp"

#include "server_connection.hpp"

namespace korvalix::net {

namespace {

namespace http = beast::http;

// Sends `request` and reads the answer on an open stream, before the stream's deadline.
template <class Stream>
HttpAnswer exchange(asio::io_context& context, Stream& stream, const http::request<http::string_body>& request,
                    std::size_t largestBody, const ServerAddress& address, std::string& problem) {
    beast::error_code error;
    http::async_write(stream, request, [&](beast::error_code e, std::size_t) { error = e; });
    runAll(context);
    if (error) {
        problem = "no answer from " + address.hostPort + " (" + error.message() + ")";
        return {};
    }
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(largestBody);
    http::async_read(stream, buffer, parser, [&](beast::error_code e, std::size_t) { error = e; });
    runAll(context);
    if (error == http::error::body_limit) {
        problem = "the answer from " + address.hostPort + " is larger than " + std::to_string(largestBody) + " bytes";
        return {};
    }
    if (error) {
        problem = "no answer from " + address.hostPort + " (" + error.message() + ")";
        return {};
    }
    return {int(parser.get().result_int()), std::move(parser.get().body())};
}

}  // namespace

HttpAnswer httpRequest(const std::string& server, const std::string& method, const std::string& path,
                       const std::string& body, int timeoutMs, std::size_t largestBody, std::string& problem) {
    const std::optional<ServerAddress> address = parseServerAddress(server, false);
    if (!address) {
        problem = "the server must be an http:// or https:// address, not \"" + server + "\"";
        return {};
    }
    std::string prefix = address->path;
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    http::request<http::string_body> request;
    request.method_string(method);
    request.target(prefix + path);
    request.version(11);
    request.set(http::field::host, address->hostPort);
    request.set(http::field::connection, "close");
    request.set(http::field::content_type, "application/json");
    request.body() = body;
    request.prepare_payload();

    asio::io_context context;
    const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (!address->secure) {
        PlainStream stream(context);
        if (!openServerStream(context, stream, *address, deadline, problem)) return {};
        return exchange(context, stream, request, largestBody, *address, problem);
    }
#if KORVALIX_SERVER_TLS
    asio::ssl::context trust = systemTrust();
    SecureStream stream(context, trust);
    if (!openServerStream(context, stream, *address, deadline, problem)) return {};
    return exchange(context, stream, request, largestBody, *address, problem);
#else
    problem = noTlsProblem(server);
    return {};
#endif
}

}  // namespace korvalix::net

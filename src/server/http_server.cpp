#include "server/http_server.hpp"

#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace korvalix::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

// A client that stops sending in the middle of a request loses its connection.
constexpr auto readTimeout = std::chrono::seconds(30);
constexpr std::size_t headerLimit = 16 * 1024;

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, const Router& router, std::size_t bodyLimit,
               const std::map<std::string, std::shared_ptr<WebSocketEndpoint>>& webSockets)
        : stream_(std::move(socket)), router_(router), bodyLimit_(bodyLimit), webSockets_(webSockets) {
        beast::error_code ignored;
        peer_ = stream_.socket().remote_endpoint(ignored).address().to_string();
    }

    void start() { read(); }

private:
    void read() {
        parser_.emplace();
        parser_->body_limit(bodyLimit_);
        parser_->header_limit(headerLimit);
        stream_.expires_after(readTimeout);
        http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&Connection::onRead, shared_from_this()));
    }

    void onRead(beast::error_code error, std::size_t) {
        if (error == http::error::end_of_stream || error == beast::error::timeout) return close();
        if (error == http::error::body_limit)
            return send(jsonError(http::status::payload_too_large, "the body is larger than any game can be"), false);
        if (error == http::error::header_limit)
            return send(jsonError(http::status::request_header_fields_too_large, "the headers are too large"), false);
        if (error) {
            // A request that does not parse gets an answer when the socket still works.
            if (error.category() == http::make_error_code(http::error::bad_version).category())
                return send(jsonError(http::status::bad_request, "not an HTTP request"), false);
            return close();
        }
        Request request = parser_->release();
        const bool keepAlive = request.keep_alive();
        if (beast::websocket::is_upgrade(request)) {
            auto endpoint = webSockets_.find(std::string(pathOf(request)));
            if (endpoint != webSockets_.end()) {
                stream_.expires_never();
                endpoint->second->open(std::move(stream_), std::move(request), peer_);
                return;
            }
            return send(jsonError(http::status::not_found, "no WebSocket service here"), false);
        }
        if (webSockets_.count(std::string(pathOf(request))))
            return send(jsonError(http::status::bad_request, "this is a WebSocket endpoint"), keepAlive);
        Response response = router_.route(request, peer_);
        // HEAD: the headers GET would give, its length included, and no body.
        if (request.method() == http::verb::head) response.body().clear();
        send(std::move(response), keepAlive);
    }

    void send(Response response, bool keepAlive) {
        response.keep_alive(keepAlive);
        response_ = std::move(response);
        http::async_write(stream_, response_,
                          beast::bind_front_handler(&Connection::onWrite, shared_from_this(), keepAlive));
    }

    void onWrite(bool keepAlive, beast::error_code error, std::size_t) {
        if (error || !keepAlive) return close();
        read();
    }

    void close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    Response response_;
    const Router& router_;
    std::size_t bodyLimit_;
    const std::map<std::string, std::shared_ptr<WebSocketEndpoint>>& webSockets_;
    std::string peer_;
};

}  // namespace

HttpServer::HttpServer(Router router, ListenOptions options)
    : router_(std::move(router)), options_(std::move(options)), acceptor_(context_) {
    tcp::endpoint endpoint{asio::ip::make_address(options_.address), options_.port};
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(asio::socket_base::max_listen_connections);
}

HttpServer::~HttpServer() = default;

void HttpServer::addWebSocket(const std::string& path, std::shared_ptr<WebSocketEndpoint> endpoint) {
    webSockets_[path] = std::move(endpoint);
}

unsigned short HttpServer::port() const { return acceptor_.local_endpoint().port(); }

void HttpServer::accept() {
    acceptor_.async_accept(asio::make_strand(context_), [this](beast::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted) return;
        if (!error) std::make_shared<Connection>(std::move(socket), router_, options_.bodyLimit, webSockets_)->start();
        accept();
    });
}

void HttpServer::run() {
    accept();
    std::vector<std::thread> threads;
    for (int i = 1; i < options_.threads; ++i) threads.emplace_back([this] { context_.run(); });
    context_.run();
    for (std::thread& thread : threads) thread.join();
}

void HttpServer::stop() { context_.stop(); }

}  // namespace korvalix::server

#pragma once
// The HTTP and WebSocket front of korvalix-server: accepts connections on one
// port, reads each request with a cap on its body, answers it through the
// router, and hands WebSocket upgrades to the endpoint registered for their
// path. The handlers run on the I/O threads and may block (the stores do).
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "server/router.hpp"
#include "server/websocket_endpoint.hpp"

namespace korvalix::server {

struct ListenOptions {
    std::string address = "127.0.0.1";
    unsigned short port = 8000;  // 0: any free port
    std::size_t bodyLimit = 1 << 20;
    int threads = 4;
};

class HttpServer {
public:
    HttpServer(Router router, ListenOptions options);
    ~HttpServer();
    void addWebSocket(const std::string& path, std::shared_ptr<WebSocketEndpoint> endpoint);
    // The port it listens on (the one the system chose for port 0).
    unsigned short port() const;
    // Serves until stop(); the calling thread is one of the I/O threads.
    void run();
    void stop();
    boost::asio::io_context& context() { return context_; }

private:
    void accept();

    Router router_;
    ListenOptions options_;
    boost::asio::io_context context_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::map<std::string, std::shared_ptr<WebSocketEndpoint>> webSockets_;
};

}  // namespace korvalix::server

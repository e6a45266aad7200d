#pragma once
// The seam for WebSocket services (the netplay relay at /relay).
//
// How to plug one in: derive from WebSocketEndpoint, and register it on the
// server before run():
//
//     server.addWebSocket("/relay", std::make_shared<MyRelay>());
//
// When a client asks for that path with an Upgrade: websocket request, the
// connection hands its stream and the request it read to open(); from then
// on the endpoint owns the connection. Typically:
//
//     void MyRelay::open(boost::beast::tcp_stream stream, Request request, std::string peer) {
//         auto socket = std::make_shared<websocket::stream<boost::beast::tcp_stream>>(std::move(stream));
//         socket->async_accept(request, [socket](boost::beast::error_code error) { ... });
//     }
//
// open() runs on one of the server's I/O threads: it must not block (start
// asynchronous operations and return). The stream's executor is the
// io_context of the server, shared by every connection, so an endpoint that
// keeps shared state (rooms) guards it with a strand or a mutex. A plain
// GET of the path without Upgrade gets a 400 JSON answer from the server.
#include <boost/beast/core/tcp_stream.hpp>
#include <memory>
#include <string>

#include "server/http.hpp"

namespace korvalix::server {

class WebSocketEndpoint {
public:
    virtual ~WebSocketEndpoint() = default;
    // `peer` is the client's address, for limits per address.
    virtual void open(boost::beast::tcp_stream stream, Request request, std::string peer) = 0;
};

}  // namespace korvalix::server

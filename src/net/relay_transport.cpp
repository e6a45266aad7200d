// The native game's side of the relay: Boost.Beast's WebSocket client, run
// a little at a time from the game's own thread (the hosts have no others).
#include "net/relay_transport.hpp"
#include "net/relay_words.hpp"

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
#include <deque>
#include <cctype>
#include <cstdlib>

namespace korvalix::net {

namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// One number out of a relay's word ({"joined": 3, ...}); -1 when absent.
class BeastRelay final : public RelayTransport {
public:
    BeastRelay() : socket_(context_) {}

    bool open(const std::string& host, const std::string& port, const std::string& path, int timeoutMs,
              std::string& problem) {
        beast::error_code error;
        tcp::resolver resolver(context_);
        const auto addresses = resolver.resolve(host, port, error);
        if (error) {
            problem = "cannot find " + host + ": " + error.message();
            return false;
        }
        beast::get_lowest_layer(socket_).expires_after(std::chrono::milliseconds(timeoutMs));
        beast::get_lowest_layer(socket_).connect(addresses, error);
        if (error) {
            problem = "no korvalix-server answers at " + host + ":" + port + " (" + error.message() + ")";
            return false;
        }
        beast::get_lowest_layer(socket_).socket().set_option(tcp::no_delay(true));
        socket_.handshake(host + ":" + port, path, error);
        if (error) {
            problem = "the server at " + host + ":" + port + " has no relay at " + path + " (" + error.message() + ")";
            return false;
        }
        beast::get_lowest_layer(socket_).expires_never();
        socket_.read_message_max(4 << 20);
        return true;
    }

    // The relay's answer to what was asked: a word with the seat, or an error.
    bool ask(const std::string& words, int timeoutMs, std::string& problem, std::string& answer) {
        beast::error_code error;
        socket_.text(true);
        socket_.write(asio::buffer(words), error);
        if (error) {
            problem = "the relay closed the connection";
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        startReading();
        while (words_.empty() && !closed_ && std::chrono::steady_clock::now() < deadline) runFor(20);
        if (words_.empty()) {
            problem = closed_ ? "the relay closed the connection" : "the relay did not answer";
            return false;
        }
        answer = words_.front();
        words_.pop_front();
        if (const std::string refused = relayText(answer, "error"); !refused.empty()) {
            problem = "the relay says: " + refused;
            return false;
        }
        seat_ = relayNumber(answer, "seat");
        return true;
    }

    void send(PeerId peer, const Bytes& bytes, bool) override {
        if (closed_) return;
        std::string frame;
        if (seat_ == 0) frame += char(peer);  // the host names the seat it is for
        frame.append(bytes.begin(), bytes.end());
        beast::error_code error;
        socket_.binary(true);
        socket_.write(asio::buffer(frame), error);
        sent_ += frame.size() + 6;  // with the frame's own header, about
        if (error) closed_ = true;
    }

    std::optional<NetEvent> next(int timeoutMs) override {
        if (events_.empty()) runFor(timeoutMs);
        if (events_.empty()) return std::nullopt;
        NetEvent event = std::move(events_.front());
        events_.pop_front();
        return event;
    }

    void drop(PeerId) override {}  // the relay tells the host who leaves; nothing to close here
    uint64_t bytesSent() const override { return sent_; }
    int shortestSendMs() const override { return 4; }

    ~BeastRelay() override {
        beast::error_code ignored;
        if (!closed_) socket_.close(websocket::close_code::normal, ignored);
    }

private:
    // Until the first thing happens, or the time is up; then whatever else is ready.
    void runFor(int timeoutMs) {
        context_.restart();
        if (timeoutMs > 0) context_.run_one_for(std::chrono::milliseconds(timeoutMs));
        context_.poll();
    }

    void startReading() {
        if (reading_ || closed_) return;
        reading_ = true;
        socket_.async_read(buffer_, [this](beast::error_code error, std::size_t) {
            reading_ = false;
            if (error) {
                closed_ = true;
                // The host is gone, or the relay: either way the other side left.
                if (seat_ != 0) events_.push_back({NetEvent::Kind::left, 0, {}});
                return;
            }
            const std::string frame = beast::buffers_to_string(buffer_.data());
            buffer_.consume(buffer_.size());
            if (!socket_.got_binary()) {
                takeWord(frame);
            } else if (!frame.empty() && seat_ >= 0) {
                const PeerId from = static_cast<unsigned char>(frame[0]);
                events_.push_back({NetEvent::Kind::message, from, Bytes(frame.begin() + 1, frame.end())});
            }
            startReading();
        });
    }

    void takeWord(const std::string& word) {
        if (seat_ < 0) {
            words_.push_back(word);
            return;
        }
        if (const long joined = relayNumber(word, "joined"); joined >= 0)
            events_.push_back({NetEvent::Kind::joined, PeerId(joined), {}});
        else if (const long left = relayNumber(word, "left"); left >= 0)
            events_.push_back({NetEvent::Kind::left, PeerId(left), {}});
    }

    asio::io_context context_;
    websocket::stream<beast::tcp_stream> socket_;
    beast::flat_buffer buffer_;
    std::deque<NetEvent> events_;
    std::deque<std::string> words_;
    long seat_ = -1;
    bool reading_ = false;
    bool closed_ = false;
    uint64_t sent_ = 0;
};

}  // namespace

std::unique_ptr<RelayTransport> RelayTransport::open(const std::string& url, Ask ask, const std::string& code,
                                                     int timeoutMs, std::string& problem, RelayRoom& room) {
    // ws://HOST[:PORT][/PATH] or http://...: no TLS here.
    std::string rest;
    for (const char* scheme : {"ws://", "http://"})
        if (url.rfind(scheme, 0) == 0) rest = url.substr(std::string(scheme).size());
    const std::size_t slash = rest.find('/');
    const std::string hostPort = rest.substr(0, slash);
    const std::size_t colon = hostPort.find(':');
    const std::string host = hostPort.substr(0, colon);
    const std::string port = colon == std::string::npos ? "80" : hostPort.substr(colon + 1);
    std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
    bool portDigits = !port.empty() && port.size() <= 5;
    for (char c : port) portDigits &= std::isdigit(static_cast<unsigned char>(c)) != 0;
    if (rest.empty() || host.empty() || !portDigits) {
        problem = "\"" + url + "\" is no ws:// or http:// address of a korvalix-server (wss and https are not spoken here)";
        return nullptr;
    }
    if (path == "/") path = "/relay";
    auto relay = std::make_unique<BeastRelay>();
    if (!relay->open(host, port, path, timeoutMs, problem)) return nullptr;
    const std::string words = relayAsk(ask == Ask::create, ask == Ask::watch, code);
    for (char c : code)
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            problem = "a room's code is six letters, not \"" + code + "\"";
            return nullptr;
        }
    std::string answer;
    if (!relay->ask(words, timeoutMs, problem, answer)) return nullptr;
    room.code = relayText(answer, "room");
    const std::string link = relayText(answer, "link");
    if (!link.empty()) room.link = "http://" + hostPort + link;
    return relay;
}

}  // namespace korvalix::net

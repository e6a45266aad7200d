// The page's side of the relay: the browser's own WebSocket, through
// emscripten's API. Its messages arrive while the game hands the page its
// turn (a sleep), so waiting for one is a sleep.
#include "net/relay_transport.hpp"
#include "net/relay_words.hpp"

#include <emscripten.h>
#include <emscripten/websocket.h>

#include <chrono>
#include <deque>
#include <cctype>
#include <cstdlib>

namespace korvalix::net {

namespace {

class WebRelay final : public RelayTransport {
public:
    bool open(const std::string& url) {
        EmscriptenWebSocketCreateAttributes attributes;
        emscripten_websocket_init_create_attributes(&attributes);
        attributes.url = url.c_str();
        attributes.createOnMainThread = EM_TRUE;
        socket_ = emscripten_websocket_new(&attributes);
        if (socket_ <= 0) return false;
        emscripten_websocket_set_onopen_callback(socket_, this, [](int, const EmscriptenWebSocketOpenEvent*, void* self) {
            static_cast<WebRelay*>(self)->opened_ = true;
            return EM_TRUE;
        });
        emscripten_websocket_set_onclose_callback(socket_, this, [](int, const EmscriptenWebSocketCloseEvent*, void* self) {
            static_cast<WebRelay*>(self)->gone();
            return EM_TRUE;
        });
        emscripten_websocket_set_onerror_callback(socket_, this, [](int, const EmscriptenWebSocketErrorEvent*, void* self) {
            static_cast<WebRelay*>(self)->gone();
            return EM_TRUE;
        });
        emscripten_websocket_set_onmessage_callback(socket_, this, [](int, const EmscriptenWebSocketMessageEvent* event, void* self) {
            static_cast<WebRelay*>(self)->take(event);
            return EM_TRUE;
        });
        return true;
    }

    bool ask(const std::string& words, int timeoutMs, std::string& problem, std::string& answer) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!opened_ && !closed_ && std::chrono::steady_clock::now() < deadline) emscripten_sleep(10);
        if (!opened_) {
            problem = "the server has no relay, or does not answer";
            return false;
        }
        emscripten_websocket_send_utf8_text(socket_, words.c_str());
        while (words_.empty() && !closed_ && std::chrono::steady_clock::now() < deadline) emscripten_sleep(10);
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
        if (seat_ == 0) frame += char(peer);
        frame.append(bytes.begin(), bytes.end());
        emscripten_websocket_send_binary(socket_, frame.data(), frame.size());
        sent_ += frame.size() + 6;
    }

    std::optional<NetEvent> next(int timeoutMs) override {
        // The page's turn: the messages that came meanwhile are taken there.
        if (events_.empty()) emscripten_sleep(timeoutMs > 0 ? timeoutMs : 0);
        if (events_.empty()) return std::nullopt;
        NetEvent event = std::move(events_.front());
        events_.pop_front();
        return event;
    }

    void drop(PeerId) override {}
    uint64_t bytesSent() const override { return sent_; }
    int shortestSendMs() const override { return 4; }

    ~WebRelay() override {
        if (socket_ > 0) {
            emscripten_websocket_close(socket_, 1000, "");
            emscripten_websocket_delete(socket_);
        }
    }

private:
    void gone() {
        if (closed_) return;
        closed_ = true;
        if (seat_ > 0) events_.push_back({NetEvent::Kind::left, 0, {}});
    }

    void take(const EmscriptenWebSocketMessageEvent* event) {
        if (event->isText) {
            const std::string word(reinterpret_cast<const char*>(event->data), event->numBytes ? event->numBytes - 1 : 0);
            if (seat_ < 0) {
                words_.push_back(word);
            } else if (const long joined = relayNumber(word, "joined"); joined >= 0) {
                events_.push_back({NetEvent::Kind::joined, PeerId(joined), {}});
            } else if (const long left = relayNumber(word, "left"); left >= 0) {
                events_.push_back({NetEvent::Kind::left, PeerId(left), {}});
            }
            return;
        }
        if (event->numBytes == 0 || seat_ < 0) return;
        events_.push_back({NetEvent::Kind::message, PeerId(event->data[0]), Bytes(event->data + 1, event->data + event->numBytes)});
    }

    EMSCRIPTEN_WEBSOCKET_T socket_ = 0;
    std::deque<NetEvent> events_;
    std::deque<std::string> words_;
    long seat_ = -1;
    bool opened_ = false;
    bool closed_ = false;
    uint64_t sent_ = 0;
};

}  // namespace

std::unique_ptr<RelayTransport> RelayTransport::open(const std::string& url, Ask ask, const std::string& code,
                                                     int timeoutMs, std::string& problem, RelayRoom& room) {
    std::string address = url;
    if (address.rfind("http", 0) == 0) address.replace(0, 4, "ws");
    if (address.find("/relay") == std::string::npos) address += (address.back() == '/' ? "relay" : "/relay");
    for (char c : code)
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            problem = "a room's code is six letters, not \"" + code + "\"";
            return nullptr;
        }
    auto relay = std::make_unique<WebRelay>();
    if (!relay->open(address)) {
        problem = "the page cannot open a WebSocket to " + address;
        return nullptr;
    }
    const std::string words = relayAsk(ask == Ask::create, ask == Ask::watch, code);
    std::string answer;
    if (!relay->ask(words, timeoutMs, problem, answer)) return nullptr;
    room.code = relayText(answer, "room");
    // The link on the server the relay is on: the page's own.
    std::string origin = url.substr(0, url.find("/relay"));
    if (origin.rfind("ws", 0) == 0) origin.replace(0, 2, "http");
    while (!origin.empty() && origin.back() == '/') origin.pop_back();
    if (const std::string link = relayText(answer, "link"); !link.empty()) room.link = origin + link;
    return relay;
}

}  // namespace korvalix::net

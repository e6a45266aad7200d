// The page's side of the relay: the browser's own WebSocket, through
// emscripten's API. Its messages arrive while the game hands the page its
// turn (a sleep), so waiting for one is a sleep.
#include "net/relay_line.hpp"

#include <emscripten.h>
#include <emscripten/websocket.h>

#include <chrono>

namespace korvalix::net {

namespace {

class WebRelay final : public RelayLine {
public:
    bool connect(const RelayAddress& address, int timeoutMs, std::string& problem) override {
        const std::string url = address.url();
        EmscriptenWebSocketCreateAttributes attributes;
        emscripten_websocket_init_create_attributes(&attributes);
        attributes.url = url.c_str();
        attributes.createOnMainThread = EM_TRUE;
        socket_ = emscripten_websocket_new(&attributes);
        if (socket_ <= 0) {
            problem = "the page cannot open a WebSocket to " + url;
            return false;
        }
        emscripten_websocket_set_onopen_callback(socket_, this, [](int, const EmscriptenWebSocketOpenEvent*, void* self) {
            static_cast<WebRelay*>(self)->opened_ = true;
            return EM_TRUE;
        });
        emscripten_websocket_set_onclose_callback(socket_, this, [](int, const EmscriptenWebSocketCloseEvent*, void* self) {
            static_cast<WebRelay*>(self)->heardEnd();
            return EM_TRUE;
        });
        emscripten_websocket_set_onerror_callback(socket_, this, [](int, const EmscriptenWebSocketErrorEvent*, void* self) {
            static_cast<WebRelay*>(self)->heardEnd();
            return EM_TRUE;
        });
        emscripten_websocket_set_onmessage_callback(socket_, this, [](int, const EmscriptenWebSocketMessageEvent* event, void* self) {
            static_cast<WebRelay*>(self)->take(event);
            return EM_TRUE;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!opened_ && !closed() && std::chrono::steady_clock::now() < deadline) emscripten_sleep(10);
        if (!opened_) {
            problem = "the server at " + address.hostPort + " has no relay, or does not answer";
            return false;
        }
        return true;
    }

    ~WebRelay() override {
        if (socket_ > 0) {
            emscripten_websocket_close(socket_, 1000, "");
            emscripten_websocket_delete(socket_);
        }
    }

protected:
    void sendText(const std::string& words) override { emscripten_websocket_send_utf8_text(socket_, words.c_str()); }
    void sendFrame(std::string frame) override { emscripten_websocket_send_binary(socket_, frame.data(), frame.size()); }
    // The page's turn: the messages that came meanwhile are taken there.
    void wait(int ms) override { emscripten_sleep(ms > 0 ? ms : 0); }

private:
    void take(const EmscriptenWebSocketMessageEvent* event) {
        if (event->isText)
            heardWord(std::string(reinterpret_cast<const char*>(event->data), event->numBytes ? event->numBytes - 1 : 0));
        else
            heardFrame(event->data, event->numBytes);
    }

    EMSCRIPTEN_WEBSOCKET_T socket_ = 0;
    bool opened_ = false;
};

}  // namespace

std::unique_ptr<RelayTransport> RelayTransport::open(const std::string& url, Ask ask, const std::string& code,
                                                     int timeoutMs, std::string& problem, RelayRoom& room) {
    return openRelayRoom(url, ask, code, timeoutMs, problem, room, [] { return std::make_unique<WebRelay>(); });
}

}  // namespace korvalix::net

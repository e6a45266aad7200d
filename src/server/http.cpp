#include "server/http.hpp"

#include <nlohmann/json.hpp>

namespace korvalix::server {

Response answer(http::status status, std::string body, std::string_view contentType) {
    Response response{status, 11};
    response.set(http::field::content_type, contentType);
    response.set(http::field::cache_control, "no-cache");
    response.set("X-Content-Type-Options", "nosniff");
    response.body() = std::move(body);
    response.prepare_payload();
    return response;
}

Response jsonAnswer(http::status status, std::string json) {
    return answer(status, std::move(json), "application/json");
}

Response jsonError(http::status status, std::string_view reason) {
    return jsonAnswer(status, nlohmann::json{{"error", reason}}.dump());
}

std::string_view pathOf(const Request& request) {
    std::string_view target = request.target();
    return target.substr(0, target.find('?'));
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool percentDecode(std::string_view text, std::string& decoded, bool plusIsSpace) {
    decoded.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size()) return false;
            int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) return false;
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            decoded += ' ';
        } else {
            decoded += c;
        }
    }
    return true;
}

std::string queryParameter(const Request& request, std::string_view name) {
    std::string_view target = request.target();
    std::size_t mark = target.find('?');
    if (mark == std::string_view::npos) return {};
    std::string_view query = target.substr(mark + 1);
    while (!query.empty()) {
        std::size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        std::size_t equals = pair.find('=');
        std::string key, value;
        if (percentDecode(pair.substr(0, equals), key, true) && key == name) {
            if (equals == std::string_view::npos) return {};
            if (percentDecode(pair.substr(equals + 1), value, true)) return value;
            return {};
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return {};
}

}  // namespace korvalix::server

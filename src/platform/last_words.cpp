#include "platform/last_words.hpp"

#include <cstdio>

namespace korvalix {

void sayOnStderr(std::string_view message) {
    while (!message.empty()) {
        const std::size_t end = message.find('\n');
        const std::string_view line = message.substr(0, end);
        std::fprintf(stderr, "korvalix: %.*s\n", static_cast<int>(line.size()), line.data());
        if (end == std::string_view::npos) break;
        message.remove_prefix(end + 1);
    }
    std::fflush(stderr);
}

std::string escapeControlBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace korvalix

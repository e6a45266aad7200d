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

}  // namespace korvalix

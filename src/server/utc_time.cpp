#include "server/utc_time.hpp"

#include <ctime>

namespace korvalix::server {

std::string utcText(Millis at, const char* format) {
    const std::time_t seconds = std::time_t(at / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, format, &utc);
    return std::string(text, length);
}

}  // namespace korvalix::server

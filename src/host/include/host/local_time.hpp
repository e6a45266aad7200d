#pragma once
// The time of day where the player is (the game's seed, the screenshots'
// names): localtime_r on POSIX, localtime_s on Windows, both thread-safe.
#include <ctime>

namespace korvalix {

inline std::tm localTime(std::time_t when) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &when);
#else
    localtime_r(&when, &local);
#endif
    return local;
}

}  // namespace korvalix

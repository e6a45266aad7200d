#pragma once
// Moments as the hall of fame shows them: in UTC, by strftime's format.
#include <string>

#include "server/store.hpp"

namespace korvalix::server {

std::string utcText(Millis at, const char* format);

}  // namespace korvalix::server

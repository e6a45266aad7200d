#pragma once
// The pilots' names of a result, kept in either store as one JSON array.
#include <string>
#include <vector>

namespace korvalix::server {

std::string namesToJson(const std::vector<std::string>& names);
std::vector<std::string> namesFromJson(const std::string& text);

}  // namespace korvalix::server

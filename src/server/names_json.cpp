#include "server/names_json.hpp"

#include <nlohmann/json.hpp>

namespace korvalix::server {

std::string namesToJson(const std::vector<std::string>& names) {
    return nlohmann::json(names).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<std::string> namesFromJson(const std::string& text) {
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    std::vector<std::string> names;
    if (!parsed.is_array()) return names;
    for (const auto& name : parsed)
        if (name.is_string()) names.push_back(name.get<std::string>());
    return names;
}

}  // namespace korvalix::server

#pragma once
// The relay's words: small JSON objects of its own making ({"seat": 1},
// {"room": "ABCDEF", ...}), read by both of the game's relay clients. A field
// is found by its quoted name.
#include <cctype>
#include <cstdlib>
#include <string>

namespace korvalix::net {

inline std::size_t relayValueAt(const std::string& text, const std::string& name) {
    const std::size_t at = text.find("\"" + name + "\"");
    if (at == std::string::npos) return std::string::npos;
    const std::size_t colon = text.find(':', at + name.size() + 2);
    if (colon == std::string::npos) return std::string::npos;
    return text.find_first_not_of(" \t", colon + 1);
}

// One number out of a word ({"joined": 3, ...}); -1 when absent.
inline long relayNumber(const std::string& text, const std::string& name) {
    const std::size_t at = relayValueAt(text, name);
    if (at == std::string::npos || !std::isdigit(static_cast<unsigned char>(text[at]))) return -1;
    return std::strtol(text.c_str() + at, nullptr, 10);
}

// One text out of a word, its escapes as they are (codes and links have none).
inline std::string relayText(const std::string& text, const std::string& name) {
    const std::size_t at = relayValueAt(text, name);
    if (at == std::string::npos || text[at] != '"') return {};
    std::size_t end = at + 1;
    while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
    return text.substr(at + 1, std::min(end, text.size()) - at - 1);
}

// What a relay client says first: make a room, join it or watch it.
inline std::string relayAsk(bool create, bool watch, const std::string& code) {
    if (create) return R"({"create": true})";
    return std::string(watch ? R"({"watch": ")" : R"({"join": ")") + code + "\"}";
}

}  // namespace korvalix::net

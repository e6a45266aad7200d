#pragma once
// The --dump-state JSON read back, for tests that look at what a run left:
// `dump["state"]["pilots"][0]["energy"].integer()`. Just enough JSON for the
// dump: objects, arrays, numbers, strings and literals; a \u00XX escape
// gives the byte XX, as the dump writes the text mode's characters above 127.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace korvalix::testing {

struct Json {
    enum class Kind { object, array, number, string, literal };
    Kind kind = Kind::literal;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::map<std::string, Json> fields;

    // Throw std::out_of_range naming what is missing.
    const Json& operator[](const std::string& name) const;
    const Json& operator[](std::size_t index) const;
    bool has(const std::string& name) const { return fields.count(name) != 0; }
    int integer() const { return static_cast<int>(number); }
};

// Throws std::runtime_error on text that is not such JSON.
Json parseJson(const std::string& text);

}  // namespace korvalix::testing

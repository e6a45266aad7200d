#include "support/state_json.hpp"

#include <cctype>
#include <stdexcept>

namespace korvalix::testing {

const Json& Json::operator[](const std::string& name) const {
    auto found = fields.find(name);
    if (found == fields.end()) throw std::out_of_range("no field " + name);
    return found->second;
}

const Json& Json::operator[](std::size_t index) const {
    if (index >= items.size()) throw std::out_of_range("no item " + std::to_string(index));
    return items[index];
}

namespace {

class JsonReader {
public:
    explicit JsonReader(const std::string& text) : text_(text) {}

    Json document() {
        Json result = value();
        skipBlanks();
        if (at_ != text_.size()) fail("more after the value");
        return result;
    }

private:
    Json value() {
        skipBlanks();
        Json result;
        const char c = peek();
        if (c == '{') {
            result.kind = Json::Kind::object;
            ++at_;
            while (skipBlanks(), peek() != '}') {
                std::string name = string();
                skipBlanks();
                expect(':');
                result.fields[name] = value();
                skipBlanks();
                if (peek() == ',') ++at_;
            }
            ++at_;
        } else if (c == '[') {
            result.kind = Json::Kind::array;
            ++at_;
            while (skipBlanks(), peek() != ']') {
                result.items.push_back(value());
                skipBlanks();
                if (peek() == ',') ++at_;
            }
            ++at_;
        } else if (c == '"') {
            result.kind = Json::Kind::string;
            result.text = string();
        } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
            std::size_t used = 0;
            result.kind = Json::Kind::number;
            result.number = std::stod(text_.substr(at_, 40), &used);
            at_ += used;
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            while (at_ < text_.size() && std::isalpha(static_cast<unsigned char>(text_[at_]))) ++at_;
        } else {
            fail(std::string("unexpected ") + c);
        }
        return result;
    }

    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error("state JSON at " + std::to_string(at_) + ": " + what);
    }
    char peek() const {
        if (at_ >= text_.size()) fail("the text ends early");
        return text_[at_];
    }
    void skipBlanks() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    void expect(char c) {
        if (peek() != c) fail(std::string("expected ") + c);
        ++at_;
    }
    std::string string() {
        expect('"');
        std::string s;
        while (peek() != '"') {
            if (text_[at_] != '\\') {
                s += text_[at_++];
                continue;
            }
            ++at_;
            const char escaped = peek();
            ++at_;
            switch (escaped) {
                case 'u':
                    if (at_ + 4 > text_.size()) fail("a short \\u escape");
                    s += static_cast<char>(std::stoi(text_.substr(at_, 4), nullptr, 16));
                    at_ += 4;
                    break;
                case 'n': s += '\n'; break;
                case 'r': s += '\r'; break;
                case 't': s += '\t'; break;
                default: s += escaped; break;
            }
        }
        ++at_;
        return s;
    }

    const std::string& text_;
    std::size_t at_ = 0;
};

}  // namespace

Json parseJson(const std::string& text) { return JsonReader(text).document(); }

}  // namespace korvalix::testing

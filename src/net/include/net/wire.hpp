#pragma once
// The bytes of a netplay message: unsigned numbers as base-128 varints,
// texts and blobs with their length first. A reader never reads past the
// end it was given: a short or malformed message throws BadMessage.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvalix::net {

using Bytes = std::vector<uint8_t>;

struct BadMessage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Writer {
public:
    Writer& byte(uint8_t value) {
        bytes_.push_back(value);
        return *this;
    }
    Writer& number(uint64_t value) {
        while (value >= 0x80) {
            bytes_.push_back(uint8_t(value | 0x80));
            value >>= 7;
        }
        bytes_.push_back(uint8_t(value));
        return *this;
    }
    Writer& fixed64(uint64_t value) {
        for (int i = 0; i < 8; ++i) bytes_.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    Writer& text(std::string_view value) {
        number(value.size());
        bytes_.insert(bytes_.end(), value.begin(), value.end());
        return *this;
    }
    const Bytes& bytes() const { return bytes_; }
    Bytes take() { return std::move(bytes_); }

private:
    Bytes bytes_;
};

class Reader {
public:
    Reader(const uint8_t* data, std::size_t size) : at_(data), end_(data + size) {}
    explicit Reader(const Bytes& bytes) : Reader(bytes.data(), bytes.size()) {}

    uint8_t byte() {
        if (at_ == end_) throw BadMessage("message ends early");
        return *at_++;
    }
    uint64_t number() {
        uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const uint8_t b = byte();
            value |= uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80)) return value;
        }
        throw BadMessage("number too long");
    }
    // A number that must not exceed `largest` (a count, a tick).
    uint64_t number(uint64_t largest) {
        const uint64_t value = number();
        if (value > largest) throw BadMessage("number out of range");
        return value;
    }
    uint64_t fixed64() {
        uint64_t value = 0;
        for (int i = 0; i < 8; ++i) value |= uint64_t(byte()) << (8 * i);
        return value;
    }
    std::string text(std::size_t largest) {
        const std::size_t size = number(largest);
        if (std::size_t(end_ - at_) < size) throw BadMessage("message ends early");
        std::string value(reinterpret_cast<const char*>(at_), size);
        at_ += size;
        return value;
    }
    bool atEnd() const { return at_ == end_; }

private:
    const uint8_t* at_;
    const uint8_t* end_;
};

}  // namespace korvalix::net

#include "net/state_hash.hpp"

#include <cstring>
#include <string>

#include "game/state_fields.hpp"

namespace korvalix::net {

namespace {

// FNV-1a over the bytes, eight at a time: the screen alone is 64000 of them,
// and the hash is taken once a second, catching up too.
class Hasher {
public:
    void open(const char*) { mix(1); }
    void openArray(const char*) { mix(2); }
    void close() { mix(3); }
    void closeArray() { mix(4); }
    void field(const char*, long value) { mix(uint64_t(value)); }
    void field(const char*, double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        mix(bits);
    }
    void field(const char*, const std::string& value) { bytes(value.data(), value.size()); }
    void value(const std::string& text) { bytes(text.data(), text.size()); }
    void machine(const char*, const void* data, std::size_t size) { bytes(data, size); }
    uint64_t hash() const { return hash_; }

private:
    void mix(uint64_t word) {
        hash_ ^= word;
        hash_ *= 0x100000001B3ull;
        hash_ ^= hash_ >> 29;
    }
    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        mix(size);
        for (; size >= 8; p += 8, size -= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            mix(word);
        }
        uint64_t rest = 0;
        std::memcpy(&rest, p, size);
        mix(rest);
    }
    uint64_t hash_ = 0xCBF29CE484222325ull;
};

}  // namespace

uint64_t stateHash(const Game& game) {
    Hasher hasher;
    visitGame(hasher, game);
    return hasher.hash();
}

}  // namespace korvalix::net

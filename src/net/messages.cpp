#include "net/messages.hpp"

#include <cstring>
#include <type_traits>

namespace korvalix::net {

namespace {

// A key in one byte where it can be: a character as itself, a key without
// one (zero and a scan code) as the scan code with the top bit set.
void writeKey(Writer& out, const KeyString& key) {
    const auto b0 = uint8_t(key.size() > 0 ? key[0] : 0);
    const auto b1 = uint8_t(key.size() > 1 ? key[1] : 0);
    if (key.size() == 1 && b0 >= 1 && b0 < 0x80) {
        out.byte(b0);
    } else if (key.size() == 2 && b0 == 0 && b1 >= 1 && b1 < 0x7F) {
        out.byte(uint8_t(0x80 | b1));
    } else {
        out.byte(0xFF).text(key);
    }
}

KeyString readKey(Reader& in) {
    const uint8_t b = in.byte();
    if (b == 0) throw BadMessage("empty key");
    if (b == 0xFF) {
        KeyString key = in.text(2);
        if (key.empty()) throw BadMessage("empty key");
        return key;
    }
    if (b & 0x80) return KeyString{'\0', char(b & 0x7F)};
    return KeyString(1, char(b));
}

enum Tag : uint8_t { hello = 1, start, refusal, keys, history, stateHash, end, delayChange, desync };

}  // namespace

void writeTicks(Writer& out, const std::vector<TickKeys>& ticks) {
    out.number(ticks.size());
    for (std::size_t i = 0; i < ticks.size();) {
        if (ticks[i].empty()) {
            std::size_t run = 0;
            while (i < ticks.size() && ticks[i].empty()) ++run, ++i;
            out.number(run << 1 | 1);
        } else {
            out.number(ticks[i].size() << 1);
            for (const KeyString& key : ticks[i]) writeKey(out, key);
            ++i;
        }
    }
}

std::vector<TickKeys> readTicks(Reader& in) {
    const std::size_t count = in.number(mostTicksInMessage);
    std::vector<TickKeys> ticks;
    ticks.reserve(count);
    while (ticks.size() < count) {
        const uint64_t entry = in.number(uint64_t(mostTicksInMessage) << 1 | 1);
        if (entry & 1) {
            const std::size_t run = entry >> 1;
            if (run == 0 || run > count - ticks.size()) throw BadMessage("bad run of ticks");
            ticks.resize(ticks.size() + run);
        } else {
            const std::size_t keys = entry >> 1;
            if (keys == 0 || keys > mostKeysInTick) throw BadMessage("bad count of keys");
            TickKeys tick;
            for (std::size_t k = 0; k < keys; ++k) tick.push_back(readKey(in));
            ticks.push_back(std::move(tick));
        }
    }
    return ticks;
}

Bytes encode(const Message& message) {
    Writer out;
    std::visit(
        [&](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, Hello>) {
                out.byte(hello).number(m.protocol).text(m.build).byte(m.spectator);
            } else if constexpr (std::is_same_v<M, Start>) {
                uint64_t seed;
                std::memcpy(&seed, &m.seed, sizeof seed);
                out.byte(start).text(m.build).fixed64(seed).byte(m.sound).number(m.files.size());
                for (const DriveFile& file : m.files) {
                    out.text(file.name).byte(file.bytes.has_value());
                    if (file.bytes) out.text(*file.bytes);
                }
                out.number(m.delay).number(m.historyTicks).number(m.joinTick);
            } else if constexpr (std::is_same_v<M, Refusal>) {
                out.byte(refusal).text(m.reason);
            } else if constexpr (std::is_same_v<M, Keys>) {
                out.byte(keys).number(m.ack).number(m.first).number(m.stamp).number(m.echo).number(m.echoAge);
                writeTicks(out, m.ticks);
            } else if constexpr (std::is_same_v<M, History>) {
                out.byte(history).number(m.first);
                writeTicks(out, m.ticks);
            } else if constexpr (std::is_same_v<M, StateHash>) {
                out.byte(stateHash).number(m.tick).fixed64(m.hash);
            } else if constexpr (std::is_same_v<M, End>) {
                out.byte(end).number(m.tick);
            } else if constexpr (std::is_same_v<M, DelayChange>) {
                out.byte(delayChange).number(m.tick).number(m.delay);
            } else if constexpr (std::is_same_v<M, Desync>) {
                out.byte(desync).number(m.tick);
            }
        },
        message);
    return out.take();
}

Message decode(const Bytes& bytes) {
    Reader in(bytes);
    constexpr uint64_t farthestTick = uint64_t(1) << 40;
    Message message;
    switch (in.byte()) {
        case hello: {
            Hello m;
            m.protocol = uint32_t(in.number(0xFFFFFFFF));
            m.build = in.text(256);
            m.spectator = in.byte() != 0;
            message = m;
            break;
        }
        case start: {
            Start m;
            m.build = in.text(256);
            const uint64_t seed = in.fixed64();
            std::memcpy(&m.seed, &seed, sizeof seed);
            m.sound = in.byte() != 0;
            const std::size_t files = in.number(8);
            for (std::size_t i = 0; i < files; ++i) {
                DriveFile file;
                file.name = in.text(64);
                if (in.byte()) file.bytes = in.text(mostFileBytes);
                m.files.push_back(std::move(file));
            }
            m.delay = uint32_t(in.number(1000));
            m.historyTicks = in.number(farthestTick);
            m.joinTick = in.number(farthestTick);
            message = m;
            break;
        }
        case refusal: message = Refusal{in.text(1024)}; break;
        case keys: {
            Keys m;
            m.ack = in.number(farthestTick);
            m.first = in.number(farthestTick);
            m.stamp = uint16_t(in.number(0xFFFF));
            m.echo = uint16_t(in.number(0xFFFF));
            m.echoAge = uint16_t(in.number(0xFFFF));
            m.ticks = readTicks(in);
            message = std::move(m);
            break;
        }
        case history: {
            History m;
            m.first = in.number(farthestTick);
            m.ticks = readTicks(in);
            message = std::move(m);
            break;
        }
        case stateHash: {
            StateHash m;
            m.tick = in.number(farthestTick);
            m.hash = in.fixed64();
            message = m;
            break;
        }
        case end: message = End{in.number(farthestTick)}; break;
        case delayChange: {
            DelayChange m;
            m.tick = in.number(farthestTick);
            m.delay = uint32_t(in.number(1000));
            message = m;
            break;
        }
        case desync: message = Desync{in.number(farthestTick)}; break;
        default: throw BadMessage("unknown message");
    }
    if (!in.atEnd()) throw BadMessage("bytes after the message");
    return message;
}

}  // namespace korvalix::net

// Channel 1 and DOS paths, as every drive has them: the field rules of the
// high-score and help files, the numbers as BASIC's VAL reads them, bytes
// past the end as 0, and the names of a DOS path.
#include "files_channel.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/clock.hpp"
#include "platform/failure.hpp"
#include "platform/numbers.hpp"
#include "platform/timing.hpp"

namespace korvalix {

using namespace drive;

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

namespace drive {

DosPath parse(std::string_view text) {
    DosPath path;
    if (text.size() >= 2 && text[1] == ':') {
        if (lower(text[0]) != 'c') throw Failure(Failure::pathNotFound);  // the one drive there is
        text.remove_prefix(2);
    }
    if (!text.empty() && text.front() == '\\') {
        path.fromRoot = true;
        text.remove_prefix(1);
        if (text.empty()) return path;  // "\": the root itself
    }
    if (text.empty()) throw Failure(Failure::pathNotFound);
    for (;;) {
        const std::size_t cut = text.find('\\');
        std::string part(text.substr(0, cut));
        if (part.empty() || part == "." || part == ".." ||
            part.find_first_of(std::string_view("/:\0", 3)) != std::string::npos)
            throw Failure(Failure::pathNotFound);
        path.parts.push_back(std::move(part));
        if (cut == std::string_view::npos) break;
        text.remove_prefix(cut + 1);
    }
    return path;
}

std::optional<std::string> findEntry(const std::vector<std::string>& names, const std::string& part) {
    std::optional<std::string> found;
    for (const std::string& name : names) {
        if (name == part) return name;
        if (sameName(name, part) && (!found || name < *found)) found = name;
    }
    return found;
}

}  // namespace drive

bool Files::Channel::more() {
    if (position < bytes.size()) return true;
    if (mode != OpenMode::input || drained) return false;
    bytes.resize(65536);
    position = 0;
    const std::size_t got = readHost(bytes.data(), bytes.size());
    bytes.resize(got);
    if (got == 0) drained = true;
    return got > 0;
}

void Files::fail(const char* message) const {
    throw Failure(message, channel_ ? channel_->where : std::string());
}

// The DOS path as the player would read it: from the root, in capitals.
std::string Files::dosPathOf(std::string_view dosPath) const {
    std::string text;
    if (dosPath.size() >= 2 && dosPath[1] == ':') {
        text = std::string(dosPath);
    } else if (!dosPath.empty() && dosPath.front() == '\\') {
        text = "C:" + std::string(dosPath);
    } else {
        text = currentDirectory();
        if (text.back() != '\\') text += '\\';
        text += dosPath;
    }
    // A path read from the pointer file may hold anything; what reaches the
    // player's terminal holds no control characters.
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 32 || byte == 127 ? '?' : upper(c);
    });
    return text;
}

std::string Files::currentDirectory() const {
    std::string text = "C:\\";
    for (std::size_t i = 0; i < current_.size(); ++i) {
        if (i) text += '\\';
        text += current_[i];
    }
    return text;
}

// "cd\" without a command interpreter: the root becomes current.
void Files::goToRoot() { current_.clear(); }

void Files::close() {
    if (!channel_) return;
    std::unique_ptr<Channel> channel = std::move(channel_);
    if (channel->mode != OpenMode::output) return;
    ReplacingFile& output = *channel->output;
    int error = output.write(channel->bytes);
    if (!error) error = output.commit();
    if (error) throw Failure(writeFailure(error), channel->where);
}

void Files::abandon() { channel_.reset(); }

bool Files::isOpen() const { return channel_ != nullptr; }

std::string Files::readLine() {
    Channel& ch = reading();
    if (ch.atTextEnd()) fail(Failure::inputPastEnd);
    long taken = 0;
    std::string line;
    // The whole line as it stands, blanks and commas included. A line ends at
    // CR (with its LF) or, for a file written on the host, at a bare LF.
    while (!ch.atTextEnd()) {
        const uint8_t b = ch.bytes[ch.position++];
        ++taken;
        if (b == cr) {
            if (ch.nextIs(lf)) ++ch.position, ++taken;
            break;
        }
        if (b == lf) break;
        if (line.size() >= longestField) fail(outOfStringSpace);
        line += static_cast<char>(b);
    }
    clock_.advance(cost::fileByte * taken);
    return line;
}

std::string Files::readField() {
    Channel& ch = reading();
    long taken = 0;
    while (!ch.atTextEnd() && ch.peek() == ' ') ++ch.position, ++taken;
    if (ch.atTextEnd()) fail(Failure::inputPastEnd);

    std::string field;
    auto keep = [&](uint8_t b) {
        if (field.size() >= longestField) fail(outOfStringSpace);
        field += static_cast<char>(b);
    };
    // Ends the field at a comma or a line end, taking that with it; a bare LF
    // does not end a text field and is dropped.
    auto takeTo = [&](bool keeping) {
        while (!ch.atTextEnd()) {
            const uint8_t b = ch.bytes[ch.position++];
            ++taken;
            if (b == ',') return;
            if (b == cr) {
                if (ch.nextIs(lf)) ++ch.position, ++taken;
                return;
            }
            if (b == lf) continue;
            if (keeping) keep(b);
        }
    };
    if (ch.peek() == '"') {
        ++ch.position, ++taken;
        while (!ch.atTextEnd() && ch.peek() != '"') keep(ch.bytes[ch.position++]), ++taken;
        if (!ch.atTextEnd()) ++ch.position, ++taken;  // the closing quote
        takeTo(false);                                // whatever stands after it up to the comma or line end
    } else {
        takeTo(true);
        while (!field.empty() && field.back() == ' ') field.pop_back();
    }
    clock_.advance(cost::fileByte * taken);
    return field;
}

// A number field reads as BASIC's VAL reads a text: a sign, digits, a
// fraction and an exponent as far as they go, anything else ends it, and a
// field that holds no number at all reads as 0. The value is rounded, halves
// to even, and must fit 16 bits.
int16_t Files::readNumberField() {
    Channel& ch = reading();
    long taken = 0;
    auto blankOrLineEnd = [](uint8_t b) { return b == ' ' || b == cr || b == lf; };
    while (!ch.atTextEnd() && blankOrLineEnd(ch.peek())) ++ch.position, ++taken;
    if (ch.atTextEnd()) fail(Failure::inputPastEnd);

    std::string token;
    while (!ch.atTextEnd()) {
        const uint8_t b = ch.peek();
        if (b == ' ' || b == ',' || b == cr || b == lf) break;
        if (token.size() >= longestField) fail(outOfStringSpace);
        token += static_cast<char>(b);
        ++ch.position, ++taken;
    }
    // The blanks after the number go with it, and one comma or line end.
    while (!ch.atTextEnd() && ch.peek() == ' ') ++ch.position, ++taken;
    if (!ch.atTextEnd()) {
        const uint8_t b = ch.peek();
        if (b == ',' || b == lf) {
            ++ch.position, ++taken;
        } else if (b == cr) {
            ++ch.position, ++taken;
            if (ch.nextIs(lf)) ++ch.position, ++taken;
        }
    }
    clock_.advance(cost::fileByte * taken);

    std::size_t i = 0;
    auto digitAt = [&](std::size_t k) { return k < token.size() && token[k] >= '0' && token[k] <= '9'; };
    double sign = 1;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) sign = token[i++] == '-' ? -1 : 1;
    double value = 0;
    bool digits = false;
    for (; digitAt(i); ++i, digits = true) value = value * 10 + (token[i] - '0');
    if (i < token.size() && token[i] == '.') {
        double scale = 0.1;
        for (++i; digitAt(i); ++i, scale /= 10, digits = true) value += (token[i] - '0') * scale;
    }
    if (digits && i < token.size() && (lower(token[i]) == 'e' || lower(token[i]) == 'd')) {
        std::size_t j = i + 1;
        int exponentSign = 1;
        if (j < token.size() && (token[j] == '+' || token[j] == '-')) exponentSign = token[j++] == '-' ? -1 : 1;
        int exponent = 0;
        for (; digitAt(j); ++j) exponent = std::min(exponent * 10 + (token[j] - '0'), 1000);
        value *= std::pow(10.0, exponentSign * exponent);
    }
    value = std::nearbyint(sign * value);
    if (!(value >= -32768.0 && value <= 32767.0)) fail(Failure::overflow);
    return static_cast<int16_t>(value);
}

void Files::write(std::string_view text) {
    Channel& ch = writing();
    ch.bytes.insert(ch.bytes.end(), text.begin(), text.end());
    clock_.advance(cost::fileByte * static_cast<long>(text.size()));
}

void Files::writeNumber(int value) { write(numberText(value)); }

void Files::writeLineEnd() { write("\r\n"); }

uint8_t Files::readByte() {
    Channel& ch = reading();
    clock_.advance(cost::fileByte);
    return ch.more() ? ch.bytes[ch.position++] : 0;
}

int16_t Files::readWord() {
    const uint8_t low = readByte();
    const uint8_t high = readByte();
    return static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
}

std::vector<uint8_t> Files::readBytes(std::size_t count) {
    Channel& ch = reading();
    // Past the end there is nothing to read; those bytes come back as 0.
    std::vector<uint8_t> out;
    while (out.size() < count && ch.more()) {
        const std::size_t take = std::min(count - out.size(), ch.bytes.size() - ch.position);
        out.insert(out.end(), ch.bytes.begin() + static_cast<std::ptrdiff_t>(ch.position),
                   ch.bytes.begin() + static_cast<std::ptrdiff_t>(ch.position + take));
        ch.position += take;
    }
    out.resize(count, 0);
    clock_.advance(cost::fileByte * static_cast<long>(count));
    return out;
}

std::span<const uint8_t> Files::remainingBytes() const {
    if (!channel_ || channel_->mode != OpenMode::binary) fail(channel_ ? badFileMode : badFileNumber);
    const Channel& ch = *channel_;
    const std::size_t at = std::min(ch.position, ch.bytes.size());
    return {ch.bytes.data() + at, ch.bytes.size() - at};
}

void Files::skipBytes(std::size_t count) {
    Channel& ch = reading();
    for (std::size_t left = count; left > 0 && ch.more();) {
        const std::size_t take = std::min(left, ch.bytes.size() - ch.position);
        ch.position += take;
        left -= take;
    }
    clock_.advance(cost::fileByte * static_cast<long>(count));
}

Files::Channel& Files::reading() {
    if (!channel_) fail(badFileNumber);
    if (channel_->mode == OpenMode::output) fail(badFileMode);
    return *channel_;
}

Files::Channel& Files::writing() {
    if (!channel_) fail(badFileNumber);
    if (channel_->mode != OpenMode::output) fail(badFileMode);
    return *channel_;
}

}  // namespace korvalix

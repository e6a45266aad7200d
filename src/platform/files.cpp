// Drive C: and file channel 1.
//
// A DOS path is split at backslashes and each part is looked up, ignoring
// case, in the folder the previous part named. Whatever a player types into
// the install dialog or leaves in the pointer file, the result stays inside
// the drive's directory: the parts that could climb out ("..", "."), host
// separators, empty parts and other drives are refused as "Path not found",
// and a symbolic link that leads out of the drive is refused the same way.
//
// A file read is taken into memory whole when it is opened; a file written is
// gathered in memory and, on close, written to a temporary file beside it
// that is renamed over the old one, so a failure or a crash never leaves half
// a high-score table behind.
#include "platform/files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <system_error>

#include "platform/clock.hpp"
#include "platform/failure.hpp"
#include "platform/numbers.hpp"
#include "platform/timing.hpp"

namespace fs = std::filesystem;

namespace korvalix {

namespace {

// The failures of a channel used the wrong way, and of a file the host will
// not let us read or write, in the words DOS used for them.
constexpr const char* badFileNumber = "Bad file name or number";
constexpr const char* badFileMode = "Bad file mode";
constexpr const char* accessError = "Path/File access error";

constexpr uint8_t endOfFile = 26;  // Ctrl-Z: the end of a text file, whatever follows
constexpr uint8_t cr = 13, lf = 10;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// A DOS path taken apart: whether it starts at the root, and its parts.
struct DosPath {
    bool fromRoot = false;
    std::vector<std::string> parts;
};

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

// The entry of `folder` whose name matches `part` ignoring case; an exact
// match wins where a host folder holds names differing only in case.
std::optional<std::string> findEntry(const fs::path& folder, const std::string& part) {
    std::error_code error;
    std::optional<std::string> found;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name == part) return name;
        if (sameName(name, part) && (!found || name < *found)) found = name;
    }
    return found;
}

bool insideDrive(const fs::path& drive, const fs::path& path) {
    std::error_code error;
    const fs::path root = fs::weakly_canonical(drive, error);
    if (error) return false;
    const fs::path real = fs::weakly_canonical(path, error);
    if (error) return false;
    const fs::path rel = real.lexically_relative(root);
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

struct Files::Channel {
    OpenMode mode;
    fs::path target;
    std::vector<uint8_t> bytes;  // the whole file read, or what is being written
    std::size_t position = 0;
    int tempDescriptor = -1;
    fs::path tempPath;

    ~Channel() { discardTemporary(); }

    void discardTemporary() {
        if (tempDescriptor < 0) return;
        ::close(tempDescriptor);
        tempDescriptor = -1;
        std::error_code error;
        fs::remove(tempPath, error);
    }

    bool atTextEnd() const { return position >= bytes.size() || bytes[position] == endOfFile; }
};

Files::Files(fs::path driveDirectory, Clock& clock) : drive_(std::move(driveDirectory)), clock_(clock) {}

Files::~Files() = default;

// Walks the parts of a DOS path from the root or the current directory. Every
// part but the last must name an existing folder; the last may be new.
// Returns the host names from the root down.
static std::vector<std::string> walk(const fs::path& drive, const std::vector<std::string>& current,
                                     std::string_view dosPath) {
    const DosPath path = parse(dosPath);
    std::vector<std::string> names = path.fromRoot ? std::vector<std::string>{} : current;
    fs::path folder = drive;
    for (const std::string& name : names) folder /= name;
    for (std::size_t i = 0; i < path.parts.size(); ++i) {
        const bool last = i + 1 == path.parts.size();
        std::error_code error;
        if (!fs::is_directory(folder, error)) throw Failure(Failure::pathNotFound);
        std::optional<std::string> found = findEntry(folder, path.parts[i]);
        if (!found) {
            if (!last) throw Failure(Failure::pathNotFound);
            found = path.parts[i];  // a new name in an existing folder
        }
        names.push_back(*found);
        folder /= *found;
    }
    if (!insideDrive(drive, folder)) throw Failure(Failure::pathNotFound);
    return names;
}

fs::path Files::resolve(std::string_view dosPath) const {
    fs::path path = drive_;
    for (const std::string& name : walk(drive_, current_, dosPath)) path /= name;
    return path;
}

std::string Files::currentDirectory() const {
    std::string text = "C:\\";
    for (std::size_t i = 0; i < current_.size(); ++i) {
        if (i) text += '\\';
        text += current_[i];
    }
    return text;
}

void Files::chdir(std::string_view dosPath) {
    std::vector<std::string> names = walk(drive_, current_, dosPath);
    fs::path path = drive_;
    for (const std::string& name : names) path /= name;
    std::error_code error;
    if (!fs::is_directory(path, error)) throw Failure(Failure::pathNotFound);
    current_ = std::move(names);
}

// "cd\" without a command interpreter: the root becomes current.
void Files::goToRoot() { current_.clear(); }

void Files::kill(std::string_view dosName) {
    const fs::path path = resolve(dosName);
    std::error_code error;
    if (!fs::is_regular_file(path, error)) throw Failure(Failure::fileNotFound);
    if (!fs::remove(path, error) || error) throw Failure(accessError);
}

void Files::open(std::string_view dosName, OpenMode mode) {
    // One channel: a file still open here was left by a failure that unwound
    // past its close; it goes the way of an abandoned file.
    abandon();
    auto channel = std::make_unique<Channel>();
    channel->mode = mode;
    channel->target = resolve(dosName);
    std::error_code error;
    const bool exists = fs::exists(channel->target, error);
    if (exists && fs::is_directory(channel->target, error)) throw Failure(accessError);

    if (mode == OpenMode::output) {
        // The temporary is made now, so a folder that cannot be written fails
        // at the open, as it did on the PC.
        channel->tempPath = channel->target;
        channel->tempPath += ".korvalix-new";
        fs::remove(channel->tempPath, error);  // a leftover of a run that was killed mid-write
        channel->tempDescriptor =
            ::open(channel->tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (channel->tempDescriptor < 0) throw Failure(accessError);
    } else {
        if (!exists) {
            if (mode == OpenMode::input) throw Failure(Failure::fileNotFound);
            // A binary open of a missing file creates it empty, as DOS did.
            // No following a dangling link: the new file is made here or nowhere.
            const int fd = ::open(channel->target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd < 0) throw Failure(accessError);
            ::close(fd);
        }
        const int fd = ::open(channel->target.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw Failure(accessError);
        uint8_t buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                ::close(fd);
                throw Failure(accessError);
            }
            if (got == 0) break;
            channel->bytes.insert(channel->bytes.end(), buffer, buffer + got);
        }
        ::close(fd);
    }
    channel_ = std::move(channel);
}

void Files::close() {
    if (!channel_) return;
    std::unique_ptr<Channel> channel = std::move(channel_);
    if (channel->mode != OpenMode::output) return;
    // The new content goes down in full, is flushed, and only then takes the
    // old file's place.
    const uint8_t* data = channel->bytes.data();
    std::size_t left = channel->bytes.size();
    while (left > 0) {
        const ssize_t put = ::write(channel->tempDescriptor, data, left);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) throw Failure(accessError);  // the channel's destructor removes the temporary
        data += put;
        left -= static_cast<std::size_t>(put);
    }
    if (::fsync(channel->tempDescriptor) != 0 || ::close(channel->tempDescriptor) != 0) {
        channel->tempDescriptor = -1;
        std::error_code error;
        fs::remove(channel->tempPath, error);
        throw Failure(accessError);
    }
    channel->tempDescriptor = -1;
    std::error_code error;
    fs::rename(channel->tempPath, channel->target, error);
    if (error) {
        fs::remove(channel->tempPath, error);
        throw Failure(accessError);
    }
}

void Files::abandon() { channel_.reset(); }

bool Files::isOpen() const { return channel_ != nullptr; }

std::string Files::readLine() {
    Channel& ch = reading();
    if (ch.atTextEnd()) throw Failure(Failure::inputPastEnd);
    const std::size_t start = ch.position;
    std::string line;
    // The whole line as it stands, blanks and commas included. A line ends at
    // CR (with its LF) or, for a file written on the host, at a bare LF.
    while (!ch.atTextEnd()) {
        const uint8_t b = ch.bytes[ch.position++];
        if (b == cr) {
            if (ch.position < ch.bytes.size() && ch.bytes[ch.position] == lf) ++ch.position;
            break;
        }
        if (b == lf) break;
        line += static_cast<char>(b);
    }
    clock_.advance(cost::fileByte * static_cast<long>(ch.position - start));
    return line;
}

std::string Files::readField() {
    Channel& ch = reading();
    const std::size_t start = ch.position;
    while (!ch.atTextEnd() && ch.bytes[ch.position] == ' ') ++ch.position;
    if (ch.atTextEnd()) throw Failure(Failure::inputPastEnd);

    std::string field;
    // Ends the field at a comma or a line end, taking that with it; a bare LF
    // does not end a text field and is dropped.
    auto takeTo = [&](bool keep) {
        while (!ch.atTextEnd()) {
            const uint8_t b = ch.bytes[ch.position++];
            if (b == ',') return;
            if (b == cr) {
                if (ch.position < ch.bytes.size() && ch.bytes[ch.position] == lf) ++ch.position;
                return;
            }
            if (b == lf) continue;
            if (keep) field += static_cast<char>(b);
        }
    };
    if (ch.bytes[ch.position] == '"') {
        ++ch.position;
        while (!ch.atTextEnd() && ch.bytes[ch.position] != '"') field += static_cast<char>(ch.bytes[ch.position++]);
        if (!ch.atTextEnd()) ++ch.position;  // the closing quote
        takeTo(false);                      // whatever stands after it up to the comma or line end
    } else {
        takeTo(true);
        while (!field.empty() && field.back() == ' ') field.pop_back();
    }
    clock_.advance(cost::fileByte * static_cast<long>(ch.position - start));
    return field;
}

// A number field reads as BASIC's VAL reads a text: a sign, digits, a
// fraction and an exponent as far as they go, anything else ends it, and a
// field that holds no number at all reads as 0. The value is rounded, halves
// to even, and must fit 16 bits.
int16_t Files::readNumberField() {
    Channel& ch = reading();
    const std::size_t start = ch.position;
    auto blankOrLineEnd = [](uint8_t b) { return b == ' ' || b == cr || b == lf; };
    while (!ch.atTextEnd() && blankOrLineEnd(ch.bytes[ch.position])) ++ch.position;
    if (ch.atTextEnd()) throw Failure(Failure::inputPastEnd);

    std::string token;
    while (!ch.atTextEnd()) {
        const uint8_t b = ch.bytes[ch.position];
        if (b == ' ' || b == ',' || b == cr || b == lf) break;
        token += static_cast<char>(b);
        ++ch.position;
    }
    // The blanks after the number go with it, and one comma or line end.
    while (!ch.atTextEnd() && ch.bytes[ch.position] == ' ') ++ch.position;
    if (!ch.atTextEnd()) {
        const uint8_t b = ch.bytes[ch.position];
        if (b == ',' || b == lf) {
            ++ch.position;
        } else if (b == cr) {
            ++ch.position;
            if (ch.position < ch.bytes.size() && ch.bytes[ch.position] == lf) ++ch.position;
        }
    }
    clock_.advance(cost::fileByte * static_cast<long>(ch.position - start));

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
    if (!(value >= -32768.0 && value <= 32767.0)) throw Failure(Failure::overflow);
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
    return ch.position < ch.bytes.size() ? ch.bytes[ch.position++] : 0;
}

int16_t Files::readWord() {
    const uint8_t low = readByte();
    const uint8_t high = readByte();
    return static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
}

std::vector<uint8_t> Files::readBytes(std::size_t count) {
    Channel& ch = reading();
    // Past the end there is nothing to read; those bytes come back as 0.
    std::vector<uint8_t> out(count, 0);
    const std::size_t available = std::min(count, ch.bytes.size() - std::min(ch.position, ch.bytes.size()));
    std::copy_n(ch.bytes.begin() + static_cast<std::ptrdiff_t>(ch.position), available, out.begin());
    ch.position += available;
    clock_.advance(cost::fileByte * static_cast<long>(count));
    return out;
}

std::span<const uint8_t> Files::remainingBytes() const {
    if (!channel_ || channel_->mode == OpenMode::output) throw Failure(channel_ ? badFileMode : badFileNumber);
    const Channel& ch = *channel_;
    const std::size_t at = std::min(ch.position, ch.bytes.size());
    return {ch.bytes.data() + at, ch.bytes.size() - at};
}

void Files::skipBytes(std::size_t count) {
    Channel& ch = reading();
    ch.position = std::min(ch.bytes.size(), ch.position + std::min(count, ch.bytes.size()));
    clock_.advance(cost::fileByte * static_cast<long>(count));
}

Files::Channel& Files::reading() {
    if (!channel_) throw Failure(badFileNumber);
    if (channel_->mode == OpenMode::output) throw Failure(badFileMode);
    return *channel_;
}

Files::Channel& Files::writing() {
    if (!channel_) throw Failure(badFileNumber);
    if (channel_->mode != OpenMode::output) throw Failure(badFileMode);
    return *channel_;
}

}  // namespace korvalix

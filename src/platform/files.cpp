// Placeholder: the file services are being written.
#include "platform/files.hpp"

#include "platform/failure.hpp"

namespace korvalix {

struct Files::Channel {};

Files::Files(std::filesystem::path driveDirectory, Clock& clock) : drive_(std::move(driveDirectory)), clock_(clock) {}
Files::~Files() = default;
void Files::open(std::string_view, OpenMode) { throw Failure(Failure::fileNotFound); }
void Files::close() {}
void Files::abandon() {}
bool Files::isOpen() const { return false; }
std::string Files::readLine() { throw Failure(Failure::inputPastEnd); }
std::string Files::readField() { throw Failure(Failure::inputPastEnd); }
int16_t Files::readNumberField() { throw Failure(Failure::inputPastEnd); }
void Files::write(std::string_view) {}
void Files::writeNumber(int) {}
void Files::writeLineEnd() {}
uint8_t Files::readByte() { return 0; }
int16_t Files::readWord() { return 0; }
std::vector<uint8_t> Files::readBytes(std::size_t count) { return std::vector<uint8_t>(count); }
std::span<const uint8_t> Files::remainingBytes() const { return {}; }
void Files::skipBytes(std::size_t) {}
void Files::kill(std::string_view) {}
void Files::chdir(std::string_view) {}
void Files::goToRoot() { current_.clear(); }
std::filesystem::path Files::resolve(std::string_view) const { throw Failure(Failure::pathNotFound); }
std::string Files::currentDirectory() const { return "C:\\"; }

}  // namespace korvalix

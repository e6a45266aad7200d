#pragma once
// A drive of a test's own: a fresh temporary folder holding `drive/` (a copy of
// the build's ready drive, or empty) and room beside it for key scripts and
// dumps, all removed when the test ends. Runs that write scores, speed or the
// pointer file write here, never into the build.
#include <filesystem>
#include <optional>
#include <string>

namespace korvalix::testing {

class ScratchDrive {
public:
    enum class Start { readyDrive, empty };

    explicit ScratchDrive(Start start = Start::readyDrive);
    ~ScratchDrive();
    ScratchDrive(const ScratchDrive&) = delete;
    ScratchDrive& operator=(const ScratchDrive&) = delete;

    // The host folder that is drive C:.
    const std::filesystem::path& path() const { return drive_; }
    // A file of the drive, by its host path under the drive ("KORVALIX/speed.cfg").
    std::filesystem::path operator/(const std::string& name) const { return drive_ / name; }
    // A path beside the drive, outside what the game can reach.
    std::filesystem::path beside(const std::string& name) const { return root_ / name; }

    // Writes a file of the drive whole (making its folders); removes one.
    void put(const std::string& name, const std::string& bytes) const;
    void remove(const std::string& name) const;
    // A file of the drive whole, or nothing when it does not exist.
    std::optional<std::string> get(const std::string& name) const;

private:
    std::filesystem::path root_;
    std::filesystem::path drive_;
};

// The build's ready drive, read only.
std::filesystem::path readyDrive();

}  // namespace korvalix::testing

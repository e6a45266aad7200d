#include "support/scratch_drive.hpp"

#include <cstdlib>
#include <random>
#include <stdexcept>
#include <system_error>

#include "support/file_bytes.hpp"

namespace korvalix::testing {

namespace fs = std::filesystem;

fs::path readyDrive() { return KORVALIX_TEST_DRIVE; }

ScratchDrive::ScratchDrive(Start start) {
#ifdef _WIN32
    // A name no other test uses, made or nothing: Windows has no mkdtemp.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
        const fs::path folder = fs::temp_directory_path() / ("korvalix-test-" + std::to_string(random()));
        if (fs::create_directory(folder)) root_ = folder;
    }
    if (root_.empty()) throw std::runtime_error("cannot make a temporary folder in " + fs::temp_directory_path().string());
#else
    std::string pattern = (fs::temp_directory_path() / "korvalix-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder in " + pattern);
    root_ = pattern;
#endif
    drive_ = root_ / "drive";
    if (start == Start::readyDrive)
        fs::copy(readyDrive(), drive_, fs::copy_options::recursive);
    else
        fs::create_directories(drive_);
}

ScratchDrive::~ScratchDrive() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void ScratchDrive::put(const std::string& name, const std::string& bytes) const {
    const fs::path file = drive_ / name;
    fs::create_directories(file.parent_path());
    writeFileBytes(file, bytes);
}

void ScratchDrive::remove(const std::string& name) const { fs::remove(drive_ / name); }

std::optional<std::string> ScratchDrive::get(const std::string& name) const {
    if (!fs::is_regular_file(drive_ / name)) return std::nullopt;
    return fileBytes(drive_ / name);
}

}  // namespace korvalix::testing

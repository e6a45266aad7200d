#pragma once
// A whole host file named on the command line (a key script, a picture to
// show), "-" for standard input; a pipe will do. A folder, a device or
// anything larger than `largest` is refused with the reason in `problem`.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace korvalix {

std::optional<std::string> readHostFile(const std::filesystem::path& path, std::size_t largest, std::string& problem);

}  // namespace korvalix

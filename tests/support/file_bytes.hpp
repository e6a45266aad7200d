#pragma once
// Whole files as bytes, for tests that check what the game wrote byte for byte.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace korvalix::testing {

inline std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace korvalix::testing

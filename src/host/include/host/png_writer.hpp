#pragma once
#include <filesystem>

#include "host/screen_image.hpp"

namespace korvalix {

// Writes an RGB image as PNG; false (with errno-style message on stderr) when it cannot.
bool writePng(const std::filesystem::path& path, const ScreenImage& image);

}  // namespace korvalix

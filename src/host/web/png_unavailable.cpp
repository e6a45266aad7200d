// The page has no PNG library: its screenshot is the canvas itself.
#include <cstdio>

#include "host/png_writer.hpp"

namespace korvalix {

bool writePng(const std::filesystem::path& path, const ScreenImage&) {
    std::fprintf(stderr, "korvalix: %s: no PNG screenshots in the page\n", path.c_str());
    return false;
}

}  // namespace korvalix

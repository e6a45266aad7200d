#include "host/png_writer.hpp"
#include "platform/wide_text.hpp"

#include <png.h>

#include <cstdio>
#include <memory>

namespace korvalix {

bool writePng(const std::filesystem::path& path, const ScreenImage& image) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(openHostFile(path, "wb"), std::fclose);
    if (!file) {
        std::fprintf(stderr, "korvalix: cannot write %s\n", utf8Of(path).c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fprintf(stderr, "korvalix: cannot write %s\n", utf8Of(path).c_str());
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, image.rgb.data() + std::size_t(y) * image.width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace korvalix

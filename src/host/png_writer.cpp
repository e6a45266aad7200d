#include "host/png_writer.hpp"
#include "platform/wide_text.hpp"

#include <png.h>

#include "host/host_file.hpp"
#include "platform/last_words.hpp"

namespace korvalix {

namespace {

void append(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void noFlush(png_structp) {}

}  // namespace

// The picture is made in memory and written as every output is: whole or not at all.
bool writePng(const std::filesystem::path& path, const ScreenImage& image) {
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        sayOnStderr("cannot write " + escapeControlBytes(path.string()) + ": out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        sayOnStderr("cannot write " + escapeControlBytes(path.string()) + ": the PNG library failed");
        return false;
    }
    png_set_write_fn(png, &bytes, append, noFlush);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, image.rgb.data() + std::size_t(y) * image.width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return writeFile(path, bytes);
}

}  // namespace korvalix

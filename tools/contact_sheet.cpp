// The contact sheet: all eleven pictures in one PNG, each read from the ready
// drive through the game's own decoder and shown as a player sees it, with
// its file name under it.
//
//   contact_sheet DRIVE_DIR OUT.png
#include <png.h>

#include <array>
#include <filesystem>
#include <cstdio>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "assets/gif_decoder.hpp"
#include "platform/failure.hpp"
#include "platform/machine.hpp"

namespace {

constexpr const char* pictures[] = {"alku.gif",    "selitys.gif", "nimet.gif",    "keys.gif",
                                    "kopteri.gif", "maailma.gif", "laskuv.gif",   "pam.gif",
                                    "dodezuz2.gif", "dodezuz3.gif", "dodezuz4.gif"};
constexpr int columns = 4;
constexpr int gap = 8;
constexpr int labelHeight = 12;
constexpr int cellWidth = korvalix::Screen::width;
constexpr int cellHeight = korvalix::Screen::height + labelHeight;

struct Image {
    int width, height;
    std::vector<uint8_t> rgb;
    void set(int x, int y, std::array<uint8_t, 3> colour) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        for (int k = 0; k < 3; ++k) rgb[(static_cast<size_t>(y) * width + x) * 3 + k] = colour[k];
    }
};

void label(Image& image, int x, int y, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto& glyph = korvalix::font8x8(static_cast<uint8_t>(text[i]));
        for (int row = 0; row < 8; ++row)
            for (int bit = 0; bit < 8; ++bit)
                if (glyph[row] & (0x80 >> bit)) image.set(x + static_cast<int>(i) * 8 + bit, y + row, {230, 230, 230});
    }
}

// Written beside and renamed into place, so a failed build leaves no half sheet.
bool writePngFile(const std::string& path, const Image& image) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, const_cast<png_bytep>(image.rgb.data() + static_cast<size_t>(y) * image.width * 3));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

bool writePng(const std::string& path, const Image& image) {
    const std::string temporary = path + ".tmp";
    std::error_code error;
    if (writePngFile(temporary, image)) {
        std::filesystem::rename(temporary, path, error);
        if (!error) return true;
    }
    std::filesystem::remove(temporary, error);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: contact_sheet DRIVE_DIR OUT.png\n";
        return 2;
    }
    const int count = static_cast<int>(std::size(pictures));
    const int rows = (count + columns - 1) / columns;
    Image sheet{columns * cellWidth + (columns + 1) * gap, rows * cellHeight + (rows + 1) * gap, {}};
    sheet.rgb.assign(static_cast<size_t>(sheet.width) * sheet.height * 3, 40);
    try {
        korvalix::Machine machine(argv[1]);
        machine.files.chdir("C:\\KORVALIX");
        machine.screen.setMode(korvalix::ScreenMode::graphics);
        for (int i = 0; i < count; ++i) {
            korvalix::loadGif(machine, pictures[i]);
            const int left = gap + (i % columns) * (cellWidth + gap), top = gap + (i / columns) * (cellHeight + gap);
            const auto& palette = machine.screen.palette();
            for (int y = 0; y < korvalix::Screen::height; ++y)
                for (int x = 0; x < korvalix::Screen::width; ++x) {
                    const auto& c = palette[machine.screen.pixel(x, y)];
                    // As the player's screen shows a 6-bit component.
                    auto expand = [](uint8_t v) { return static_cast<uint8_t>(v * 4 + v / 16); };
                    sheet.set(left + x, top + y, {expand(c.r), expand(c.g), expand(c.b)});
                }
            label(sheet, left, top + korvalix::Screen::height + 3, pictures[i]);
        }
    } catch (const korvalix::Failure& failure) {
        std::cerr << "contact_sheet: " << failure.what() << "\n";
        return 1;
    } catch (const korvalix::ProgramEnd&) {
        std::cerr << "contact_sheet: a picture was refused by the game's decoder\n";
        return 1;
    }
    if (!writePng(argv[2], sheet)) {
        std::cerr << "contact_sheet: " << argv[2] << " cannot be written\n";
        return 1;
    }
    return 0;
}

// The art builder: turns the sources in art/ into the game's GIF87a pictures.
//
//   art_builder ART_DIR OUT_DIR [--preview PNG_DIR] [--icons ICON_DIR]
//
// ART_DIR holds palette.txt (the master palette every picture shares),
// legend.txt (the characters all pixel art may use), pixels/*.px (pixel art
// drawn in characters), sheets.layout (the three sprite sheets: which art
// sits at which rectangle) and pictures/NAME.layout (one full-screen
// picture each, written as NAME.gif). With --icons it also draws the
// program's icon: ICON_DIR/hicolor/NxN/apps/korvalix.png for the desktop and
// ICON_DIR/window_icon.inc (the window's RGBA bytes) for the SDL host and
// ICON_DIR/korvalix.ico for the Windows program.
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "art_canvas.hpp"
#include "art_icon.hpp"
#include "art_sources.hpp"
#include "gif_encoder.hpp"

namespace fs = std::filesystem;
using namespace korvalix::art;

namespace {

constexpr int screenWidth = 320;
constexpr int screenHeight = 200;
constexpr int limit = 4096;  // the largest coordinate, size or count a layout may give

struct Output {
    std::string fileName;
    Canvas canvas{screenWidth, screenHeight};
    int background = 0;
    bool interlaced = false;
};

std::vector<std::string> readLines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw SourceError(file.string() + ": cannot be read");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

double toDouble(const std::string& word, const std::string& at) {
    try {
        size_t used = 0;
        const double value = std::stod(word, &used);
        if (used == word.size()) return value;
    } catch (const std::exception&) {
    }
    throw SourceError(at + ": \"" + word + "\" is not a number");
}

int colourWord(const std::string& word, const std::string& at) {
    const int value = toInt(word, at);
    if (value < 0 || value > 255) throw SourceError(at + ": colour " + word + " is not 0..255");
    return value;
}

// Optional trailing words: "scale N", "to C", "mirror".
struct Options {
    int scale = 1;
    int to = -1;
    bool mirror = false;
};

Options readOptions(const std::vector<std::string>& words, size_t from, const std::string& at) {
    Options options;
    for (size_t i = from; i < words.size(); ++i) {
        if (words[i] == "scale" && i + 1 < words.size()) {
            options.scale = toInt(words[++i], at);
            if (options.scale < 1 || options.scale > 16) throw SourceError(at + ": scale 1..16");
        } else if (words[i] == "to" && i + 1 < words.size()) {
            options.to = colourWord(words[++i], at);
        } else if (words[i] == "mirror") {
            options.mirror = true;
        } else {
            throw SourceError(at + ": unexpected \"" + words[i] + "\"");
        }
    }
    return options;
}

void need(const std::vector<std::string>& words, size_t count, const std::string& at, const char* form) {
    if (words.size() < count) throw SourceError(at + ": " + form);
}

// One full-screen picture from its layout.
Output buildPicture(const fs::path& layout, const ArtLibrary& library) {
    Output output;
    output.fileName = layout.stem().string() + ".gif";
    Canvas& canvas = output.canvas;
    std::string variant;
    double geoX0 = 0, geoSx = 1, geoY0 = 0, geoSy = 1;
    struct Keep {
        int x1, y1, x2, y2, colour;
        std::string at;
    };
    std::vector<Keep> keeps;

    const auto lines = readLines(layout);
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string at = where(layout, static_cast<int>(n + 1));
        const auto w = splitWords(lines[n], at);
        if (w.empty()) continue;
        const std::string& op = w[0];
        // Coordinates and sizes stay near the picture, so no command can run for ever.
        auto i = [&](size_t k) {
            const int value = toInt(w[k], at);
            if (value < -limit || value > limit)
                throw SourceError(at + ": " + w[k] + " lies beyond " + std::to_string(limit));
            return value;
        };
        auto c = [&](size_t k) { return colourWord(w[k], at); };
        if (op == "fill") {
            need(w, 2, at, "fill COLOUR");
            canvas.fill(c(1));
        } else if (op == "background") {
            need(w, 2, at, "background COLOUR");
            output.background = c(1);
        } else if (op == "interlaced") {
            output.interlaced = true;
        } else if (op == "variant") {
            need(w, 2, at, "variant NAME");
            variant = w[1];
        } else if (op == "box" || op == "frame" || op == "line") {
            need(w, 6, at, "box|frame|line X1 Y1 X2 Y2 COLOUR");
            if (op == "box") canvas.box(i(1), i(2), i(3), i(4), c(5));
            if (op == "frame") canvas.frame(i(1), i(2), i(3), i(4), c(5));
            if (op == "line") canvas.line(i(1), i(2), i(3), i(4), c(5));
        } else if (op == "gradient") {
            need(w, 7, at, "gradient X1 Y1 X2 Y2 FROM TO");
            canvas.gradient(i(1), i(2), i(3), i(4), c(5), c(6));
        } else if (op == "disc" || op == "ring") {
            need(w, 6, at, "disc|ring CX CY RX RY COLOUR");
            if (op == "disc") canvas.disc(i(1), i(2), i(3), i(4), c(5));
            else canvas.ring(i(1), i(2), i(3), i(4), c(5));
        } else if (op == "polygon" || op == "geo") {
            need(w, 8, at, "polygon|geo COLOUR X Y X Y X Y ...");
            if (w.size() % 2 != 0) throw SourceError(at + ": the points come in pairs");
            std::vector<std::pair<double, double>> points;
            for (size_t k = 2; k + 1 < w.size(); k += 2) {
                const double a = toDouble(w[k], at), b = toDouble(w[k + 1], at);
                const auto point = op == "geo" ? std::pair{geoX0 + geoSx * a, geoY0 - geoSy * b} : std::pair{a, b};
                if (!(std::abs(point.first) <= limit && std::abs(point.second) <= limit))
                    throw SourceError(at + ": a point lies beyond " + std::to_string(limit));
                points.push_back(point);
            }
            canvas.polygon(points, c(1));
        } else if (op == "projection") {
            // geo points are longitude, latitude: x = X0 + SX * lon, y = Y0 - SY * lat.
            need(w, 5, at, "projection X0 SX Y0 SY");
            geoX0 = toDouble(w[1], at);
            geoSx = toDouble(w[2], at);
            geoY0 = toDouble(w[3], at);
            geoSy = toDouble(w[4], at);
        } else if (op == "art") {
            need(w, 4, at, "art NAME X Y [scale N] [mirror]");
            const Options options = readOptions(w, 4, at);
            canvas.art(library.find(w[1], variant, at), i(2), i(3), options.scale, options.mirror);
        } else if (op == "text") {
            need(w, 5, at, "text X Y COLOUR \"TEXT\" [scale N] [to COLOUR]");
            const Options options = readOptions(w, 5, at);
            canvas.text(i(1), i(2), w[4], c(3), options.scale, options.to);
        } else if (op == "centre") {
            need(w, 4, at, "centre Y COLOUR \"TEXT\" [scale N] [to COLOUR]");
            const Options options = readOptions(w, 4, at);
            const int width = static_cast<int>(w[3].size()) * 8 * options.scale;
            canvas.text((screenWidth - width) / 2, i(1), w[3], c(2), options.scale, options.to);
        } else if (op == "edge") {
            need(w, 4, at, "edge TARGET NEIGHBOUR COLOUR [X1 Y1 X2 Y2]");
            if (w.size() >= 8) canvas.edge(c(1), c(2), c(3), i(4), i(5), i(6), i(7));
            else canvas.edge(c(1), c(2), c(3));
        } else if (op == "speckle") {
            need(w, 10, at, "speckle X1 Y1 X2 Y2 SEED COUNT on COLOUR|any COLOUR ...");
            if (w[7] != "on") throw SourceError(at + ": speckle ... COUNT on COLOUR|any COLOURS");
            const int on = w[8] == "any" ? -1 : c(8);
            std::vector<int> colours;
            for (size_t k = 9; k < w.size(); ++k) colours.push_back(c(k));
            if (toInt(w[6], at) > 1'000'000 || toInt(w[6], at) < 0) throw SourceError(at + ": speckle COUNT 0..1000000");
            canvas.speckle(i(1), i(2), i(3), i(4), static_cast<unsigned>(toInt(w[5], at)), toInt(w[6], at), on, colours);
        } else if (op == "recolour") {
            need(w, 7, at, "recolour X1 Y1 X2 Y2 FROM TO");
            canvas.recolour(i(1), i(2), i(3), i(4), c(5), c(6));
        } else if (op == "keep") {
            // The game prints or draws here: the finished picture must hold
            // only this colour in the box.
            need(w, 6, at, "keep X1 Y1 X2 Y2 COLOUR");
            keeps.push_back({i(1), i(2), i(3), i(4), c(5), at});
        } else {
            throw SourceError(at + ": unknown command \"" + op + "\"");
        }
    }
    for (const Keep& keep : keeps)
        for (int y = keep.y1; y <= keep.y2; ++y)
            for (int x = keep.x1; x <= keep.x2; ++x)
                if (canvas.at(x, y) != keep.colour)
                    throw SourceError(keep.at + ": (" + std::to_string(x) + "," + std::to_string(y) + ") is colour " +
                                      std::to_string(canvas.at(x, y)) + ", the box is kept for colour " +
                                      std::to_string(keep.colour));
    return output;
}

// The three sprite sheets: every sheet carries the same named rectangles,
// each filled with its art (the sheet's own variant where one is drawn).
std::vector<Output> buildSheets(const fs::path& layout, const ArtLibrary& library) {
    struct Sheet {
        std::string fileName, variant;
        int sky;
    };
    struct Place {
        std::string name;
        int x1, y1, x2, y2;
        std::string at;
    };
    std::vector<Sheet> sheets;
    std::vector<Place> places;
    const auto lines = readLines(layout);
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string at = where(layout, static_cast<int>(n + 1));
        const auto w = splitWords(lines[n], at);
        if (w.empty()) continue;
        if (w[0] == "sheet") {
            if (w.size() != 6 || w[2] != "sky" || w[4] != "variant")
                throw SourceError(at + ": sheet FILE sky COLOUR variant NAME");
            sheets.push_back({w[1], w[5], colourWord(w[3], at)});
        } else if (w[0] == "place") {
            if (w.size() != 6) throw SourceError(at + ": place NAME X1 Y1 X2 Y2");
            Place place{w[1], toInt(w[2], at), toInt(w[3], at), toInt(w[4], at), toInt(w[5], at), at};
            if (place.x1 < 0 || place.y1 < 0 || place.x2 >= screenWidth || place.y2 >= screenHeight ||
                place.x2 < place.x1 || place.y2 < place.y1)
                throw SourceError(at + ": the rectangle does not lie on the 320x200 sheet");
            places.push_back(place);
        } else {
            throw SourceError(at + ": unknown command \"" + w[0] + "\"");
        }
    }

    std::vector<Output> outputs;
    for (const Sheet& sheet : sheets) {
        Output output;
        output.fileName = sheet.fileName;
        output.background = sheet.sky;
        Canvas& canvas = output.canvas;
        canvas.fill(sheet.sky);
        // Which sprite set each pixel, so rectangles that share pixels are
        // checked to agree there.
        std::vector<int> owner(screenWidth * screenHeight, -1);
        for (size_t p = 0; p < places.size(); ++p) {
            const Place& place = places[p];
            const int w = place.x2 - place.x1 + 1, h = place.y2 - place.y1 + 1;
            if (!library.has(place.name)) {
                // Not drawn yet: an outline inside a one-pixel sky margin keeps
                // the game playable while the art is missing.
                std::cerr << place.at << ": warning: no art for " << place.name << ", outlined\n";
                canvas.frame(place.x1 + 1, place.y1 + 1, place.x2 - 1, place.y2 - 1, 255);
                continue;
            }
            const PixelArt& art = library.find(place.name, sheet.variant, place.at);
            if (art.width != w || art.height != h)
                throw SourceError(art.origin + ": " + place.name + " is " + std::to_string(art.width) + "x" +
                                  std::to_string(art.height) + ", its rectangle at " + place.at + " is " +
                                  std::to_string(w) + "x" + std::to_string(h));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    int colour = art.pixels[y * w + x];
                    if (colour == transparent) colour = sheet.sky;
                    const int offset = (place.y1 + y) * screenWidth + place.x1 + x;
                    if (owner[offset] >= 0 && canvas.pixels()[offset] != colour)
                        throw SourceError(place.at + ": " + place.name + " and " + places[owner[offset]].name +
                                          " share (" + std::to_string(place.x1 + x) + "," +
                                          std::to_string(place.y1 + y) + ") but differ there on " + sheet.fileName);
                    owner[offset] = static_cast<int>(p);
                    canvas.set(place.x1 + x, place.y1 + y, colour);
                }
        }
        outputs.push_back(std::move(output));
    }
    return outputs;
}

std::vector<uint8_t> encode(const Output& output, const Palette& palette) {
    korvalix::gif::Picture picture;
    picture.background = output.background;
    picture.palette.resize(256);
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k) picture.palette[i][k] = korvalix::gif::expandComponent(palette[i][k]);
    picture.width = output.canvas.width();
    picture.height = output.canvas.height();
    picture.interlaced = output.interlaced;
    picture.pixels.assign(output.canvas.pixels().begin(), output.canvas.pixels().end());
    return korvalix::gif::encodeGif87a(picture);
}

// Everything is written beside its place and renamed into it, so a build that
// fails or is interrupted never leaves a file that looks finished. The
// temporary name carries the process, so two builders never share one.
template <typename Write>
void writeInPlace(const fs::path& path, Write write) {
    const fs::path temporary = path.string() + "." + std::to_string(::getpid()) + ".tmp";
    try {
        write(temporary);
        fs::rename(temporary, path);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

void writeFile(const fs::path& path, const std::string& bytes) {
    writeInPlace(path, [&](const fs::path& temporary) {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) throw std::runtime_error(temporary.string() + ": cannot be written");
    });
}

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    writeFile(path, std::string(bytes.begin(), bytes.end()));
}

// rows: height rows of width pixels, each `channels` bytes (3 RGB, 4 RGBA).
void writePng(const fs::path& path, int width, int height, int channels, const std::vector<uint8_t>& rows) {
    writeInPlace(path, [&](const fs::path& temporary) {
        FILE* file = std::fopen(temporary.string().c_str(), "wb");
        if (!file) throw std::runtime_error(temporary.string() + ": cannot be written");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            std::fclose(file);
            throw std::runtime_error(temporary.string() + ": cannot be written");
        }
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y)
            png_write_row(png, const_cast<png_bytep>(rows.data() + static_cast<size_t>(y) * width * channels));
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        if (std::fclose(file) != 0) throw std::runtime_error(temporary.string() + ": cannot be written");
    });
}

void writePreview(const fs::path& path, const Output& output, const Palette& palette) {
    const int w = output.canvas.width(), h = output.canvas.height();
    std::vector<uint8_t> rows(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                rows[(static_cast<size_t>(y) * w + x) * 3 + k] =
                    korvalix::gif::expandComponent(palette[output.canvas.at(x, y)][k]);
    writePng(path, w, h, 3, rows);
}

// The Windows program's icon: the PNG icons just written, each whole in one
// .ico file (an ICONDIR, one ICONDIRENTRY a size, then the PNGs), as Windows
// Vista and later read it. 256 is written as 0 in the entry's size bytes.
std::string windowsIcon(const fs::path& iconDir) {
    std::vector<std::string> images;
    for (const int size : windowsIconSizes) {
        std::ifstream in(iconDir / "hicolor" / (std::to_string(size) + "x" + std::to_string(size)) / "apps" / "korvalix.png",
                         std::ios::binary);
        images.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in && !in.eof()) throw std::runtime_error("the icon of " + std::to_string(size) + " pixels cannot be read");
    }
    std::string bytes;
    auto word = [&](uint32_t value, int count) {
        for (int i = 0; i < count; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    word(0, 2);  // reserved
    word(1, 2);  // an icon, not a cursor
    word(static_cast<uint32_t>(images.size()), 2);
    uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const int size = windowsIconSizes[i];
        word(size >= 256 ? 0 : static_cast<uint32_t>(size), 1);
        word(size >= 256 ? 0 : static_cast<uint32_t>(size), 1);
        word(0, 1);   // no palette
        word(0, 1);   // reserved
        word(1, 2);   // colour planes
        word(32, 2);  // bits a pixel
        word(static_cast<uint32_t>(images[i].size()), 4);
        word(offset, 4);
        offset += static_cast<uint32_t>(images[i].size());
    }
    for (const std::string& image : images) bytes += image;
    return bytes;
}

// The icon is the day sheet's intact helicopter on a disc of the day sky.
void writeIcons(const fs::path& iconDir, const ArtLibrary& library, const Palette& palette) {
    const PixelArt& helicopter = library.find("heliIntact", "day", "the icon");
    constexpr int daySky = 3;
    for (const int size : iconSizes) {
        const fs::path folder = iconDir / "hicolor" / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        fs::create_directories(folder);
        writePng(folder / "korvalix.png", size, size, 4, drawIcon(helicopter, palette, daySky, size).rgba);
    }
    writeFile(iconDir / "korvalix.ico", windowsIcon(iconDir));
    const IconImage window = drawIcon(helicopter, palette, daySky, windowIconSize);
    std::string bytes = "// Drawn by the art builder: the window's icon, " + std::to_string(windowIconSize) + "x" +
                        std::to_string(windowIconSize) + " RGBA.\n";
    for (size_t i = 0; i < window.rgba.size(); ++i)
        bytes += std::to_string(window.rgba[i]) + (i % 16 == 15 ? ",\n" : ",");
    writeFile(iconDir / "window_icon.inc", bytes);
}

struct Arguments {
    fs::path artDir, outDir;
    std::optional<fs::path> previewDir, iconDir;
};

// ART_DIR OUT_DIR, then each of --preview PNG_DIR and --icons ICON_DIR at most once.
std::optional<Arguments> readArguments(int argc, char** argv) {
    if (argc < 3 || argc % 2 != 1) return std::nullopt;
    Arguments arguments{argv[1], argv[2], {}, {}};
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        std::optional<fs::path>& folder = flag == "--preview" ? arguments.previewDir : arguments.iconDir;
        if ((flag != "--preview" && flag != "--icons") || folder) return std::nullopt;
        folder = argv[i + 1];
    }
    return arguments;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Arguments> arguments = readArguments(argc, argv);
    if (!arguments) {
        std::cerr << "usage: art_builder ART_DIR OUT_DIR [--preview PNG_DIR] [--icons ICON_DIR]\n";
        return 2;
    }
    const fs::path& artDir = arguments->artDir;
    const fs::path& outDir = arguments->outDir;
    const std::optional<fs::path>& previewDir = arguments->previewDir;
    const std::optional<fs::path>& iconDir = arguments->iconDir;
    try {
        const Palette palette = loadPalette(artDir / "palette.txt");
        ArtLibrary library;
        library.loadLegend(artDir / "legend.txt");
        std::vector<fs::path> pixelFiles, layouts;
        for (const auto& entry : fs::directory_iterator(artDir / "pixels"))
            if (entry.path().extension() == ".px") pixelFiles.push_back(entry.path());
        for (const auto& entry : fs::directory_iterator(artDir / "pictures"))
            if (entry.path().extension() == ".layout") layouts.push_back(entry.path());
        std::sort(pixelFiles.begin(), pixelFiles.end());
        std::sort(layouts.begin(), layouts.end());
        for (const auto& file : pixelFiles) library.loadFile(file);

        std::vector<Output> outputs = buildSheets(artDir / "sheets.layout", library);
        for (const auto& layout : layouts) outputs.push_back(buildPicture(layout, library));

        // One line a run: a build that draws twice shows it in its log.
        std::cout << "art_builder: drawing " << outputs.size() << " pictures into " << outDir.string()
                  << (iconDir ? " and the icons into " + iconDir->string() : std::string()) << std::endl;
        fs::create_directories(outDir);
        for (const Output& output : outputs) writeFile(outDir / output.fileName, encode(output, palette));
        if (previewDir) {
            fs::create_directories(*previewDir);
            for (const Output& output : outputs)
                writePreview(*previewDir / (fs::path(output.fileName).stem().string() + ".png"), output, palette);
        }
        if (iconDir) writeIcons(*iconDir, library, palette);
    } catch (const std::exception& error) {
        std::cerr << "art_builder: " << error.what() << "\n";
        return 1;
    }
    return 0;
}

#pragma once
// The readable sources of the art: the master palette, the legends that map
// characters to palette indices, and the pixel art drawn in characters.
// Every mistake in a source is reported as "file:line: what is wrong".
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvalix::art {

// A source mistake, already carrying its file and line.
struct SourceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string where(const std::filesystem::path& file, int line);

// One line of a layout or palette, cut into words; "quoted text" is one word
// (without its quotes) and '#' outside quotes starts a comment.
std::vector<std::string> splitWords(const std::string& line, const std::string& whereText);

int toInt(const std::string& word, const std::string& whereText);

// 256 entries of 6-bit red, green, blue, as the game's DAC holds them.
using Palette = std::array<std::array<uint8_t, 3>, 256>;

// Palette source lines:
//   INDEX r g b                 one entry (0..63 each)
//   ramp FIRST LAST r g b r g b  entries FIRST..LAST evenly from one colour to the other
// Every entry must be given exactly once.
Palette loadPalette(const std::filesystem::path& file);

// A block of pixel art: palette indices, or `transparent` for the legend's
// '.', which becomes the sky on a sprite sheet and lets the picture show
// through elsewhere.
constexpr int transparent = -1;

struct PixelArt {
    std::string name;
    std::string variant;  // empty: the same on every sheet
    int width = 0;
    int height = 0;
    std::vector<int> pixels;  // width * height
    std::string origin;       // file:line of its first row, for messages
};

// Pixel-art source files:
//   legend C INDEX [C INDEX ...]   characters for the art that follows ('.' is transparent)
//   art NAME [VARIANT]             then the rows of characters, then
//   end
// A legend given before the first art holds for the whole file; a legend
// inside an art block (before its rows) adds to it for that block only.
class ArtLibrary {
public:
    void loadLegend(const std::filesystem::path& file);  // the shared legend (legend lines only)
    void loadFile(const std::filesystem::path& file);

    // The variant when one is drawn for it, else the common art.
    const PixelArt& find(const std::string& name, const std::string& variant, const std::string& whereText) const;
    bool has(const std::string& name) const;

private:
    void addLegend(std::map<char, int>& legend, const std::vector<std::string>& words, const std::string& whereText);

    std::map<char, int> sharedLegend_;
    std::map<std::string, PixelArt> arts_;  // key: name or name@variant
};

}  // namespace korvalix::art

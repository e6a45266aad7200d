#include "art_sources.hpp"

#include <fstream>

namespace korvalix::art {

std::string where(const std::filesystem::path& file, int line) {
    return file.filename().string() + ":" + std::to_string(line);
}

std::vector<std::string> splitWords(const std::string& line, const std::string& whereText) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            const size_t end = line.find('"', i + 1);
            if (end == std::string::npos) throw SourceError(whereText + ": a quote is not closed");
            words.push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            size_t end = i;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
            words.push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return words;
}

int toInt(const std::string& word, const std::string& whereText) {
    try {
        size_t used = 0;
        const int value = std::stoi(word, &used);
        if (used == word.size()) return value;
    } catch (const std::exception&) {
    }
    throw SourceError(whereText + ": \"" + word + "\" is not a whole number");
}

namespace {

std::vector<std::string> readLines(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw SourceError(file.string() + ": cannot be read");
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

uint8_t component(const std::string& word, const std::string& whereText) {
    const int value = toInt(word, whereText);
    if (value < 0 || value > 63) throw SourceError(whereText + ": colour component " + word + " is not 0..63");
    return static_cast<uint8_t>(value);
}

int paletteIndex(const std::string& word, const std::string& whereText) {
    const int value = toInt(word, whereText);
    if (value < 0 || value > 255) throw SourceError(whereText + ": palette index " + word + " is not 0..255");
    return value;
}

}  // namespace

Palette loadPalette(const std::filesystem::path& file) {
    Palette palette{};
    std::array<std::string, 256> givenAt;
    const auto lines = readLines(file);
    auto set = [&](int index, std::array<uint8_t, 3> rgb, const std::string& at) {
        if (!givenAt[index].empty())
            throw SourceError(at + ": entry " + std::to_string(index) + " already given at " + givenAt[index]);
        givenAt[index] = at;
        palette[index] = rgb;
    };
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string at = where(file, static_cast<int>(n + 1));
        const auto words = splitWords(lines[n], at);
        if (words.empty()) continue;
        if (words[0] == "ramp") {
            if (words.size() != 9) throw SourceError(at + ": ramp FIRST LAST r g b r g b");
            const int first = paletteIndex(words[1], at);
            const int last = paletteIndex(words[2], at);
            if (last <= first) throw SourceError(at + ": a ramp runs from a lower index to a higher one");
            std::array<int, 3> from{}, to{};
            for (int k = 0; k < 3; ++k) {
                from[k] = component(words[3 + k], at);
                to[k] = component(words[6 + k], at);
            }
            for (int i = first; i <= last; ++i) {
                std::array<uint8_t, 3> rgb{};
                for (int k = 0; k < 3; ++k) {
                    const double t = static_cast<double>(i - first) / (last - first);
                    rgb[k] = static_cast<uint8_t>(from[k] + (to[k] - from[k]) * t + 0.5);
                }
                set(i, rgb, at);
            }
        } else {
            if (words.size() != 4) throw SourceError(at + ": INDEX r g b, or a ramp");
            set(paletteIndex(words[0], at), {component(words[1], at), component(words[2], at), component(words[3], at)},
                at);
        }
    }
    for (int i = 0; i < 256; ++i)
        if (givenAt[i].empty()) throw SourceError(file.filename().string() + ": entry " + std::to_string(i) + " is not given");
    return palette;
}

void ArtLibrary::addLegend(std::map<char, int>& legend, const std::vector<std::string>& words,
                           const std::string& whereText) {
    if (words.size() < 3 || words.size() % 2 != 1)
        throw SourceError(whereText + ": legend CHARACTER INDEX [CHARACTER INDEX ...]");
    for (size_t i = 1; i + 1 < words.size(); i += 2) {
        if (words[i].size() != 1) throw SourceError(whereText + ": \"" + words[i] + "\" is not one character");
        if (words[i][0] == '.') throw SourceError(whereText + ": '.' is always the transparent sky");
        legend[words[i][0]] = paletteIndex(words[i + 1], whereText);
    }
}

void ArtLibrary::loadLegend(const std::filesystem::path& file) {
    const auto lines = readLines(file);
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string at = where(file, static_cast<int>(n + 1));
        const auto words = splitWords(lines[n], at);
        if (words.empty()) continue;
        if (words[0] != "legend") throw SourceError(at + ": only legend lines belong here");
        addLegend(sharedLegend_, words, at);
    }
}

void ArtLibrary::loadFile(const std::filesystem::path& file) {
    const auto lines = readLines(file);
    std::map<char, int> fileLegend = sharedLegend_;
    size_t n = 0;
    while (n < lines.size()) {
        const std::string at = where(file, static_cast<int>(n + 1));
        const auto words = splitWords(lines[n], at);
        ++n;
        if (words.empty()) continue;
        if (words[0] == "legend") {
            addLegend(fileLegend, words, at);
            continue;
        }
        if (words[0] != "art" || words.size() < 2 || words.size() > 3)
            throw SourceError(at + ": expected \"art NAME [VARIANT]\" or a legend line");
        PixelArt art;
        art.name = words[1];
        art.variant = words.size() == 3 ? words[2] : "";
        std::map<char, int> legend = fileLegend;
        // Legend lines right after the art line belong to this block only.
        while (n < lines.size()) {
            const std::string lineAt = where(file, static_cast<int>(n + 1));
            const auto more = splitWords(lines[n], lineAt);
            if (more.empty() || more[0] != "legend") break;
            addLegend(legend, more, lineAt);
            ++n;
        }
        art.origin = where(file, static_cast<int>(n + 1));
        for (;; ++n) {
            if (n >= lines.size()) throw SourceError(at + ": art " + art.name + " has no \"end\"");
            const std::string& row = lines[n];
            const std::string rowAt = where(file, static_cast<int>(n + 1));
            if (row == "end") {
                ++n;
                break;
            }
            if (art.width == 0) art.width = static_cast<int>(row.size());
            if (static_cast<int>(row.size()) != art.width || row.empty())
                throw SourceError(rowAt + ": row is " + std::to_string(row.size()) + " characters, the art's first row " +
                                  std::to_string(art.width));
            for (char c : row) {
                if (c == '.') {
                    art.pixels.push_back(transparent);
                    continue;
                }
                const auto found = legend.find(c);
                if (found == legend.end())
                    throw SourceError(rowAt + ": character '" + std::string(1, c) + "' is not in the legend");
                art.pixels.push_back(found->second);
            }
            ++art.height;
        }
        if (art.height == 0) throw SourceError(at + ": art " + art.name + " has no rows");
        const std::string key = art.variant.empty() ? art.name : art.name + "@" + art.variant;
        if (arts_.count(key)) throw SourceError(at + ": art " + key + " is drawn twice (first at " + arts_[key].origin + ")");
        arts_[key] = std::move(art);
    }
}

const PixelArt& ArtLibrary::find(const std::string& name, const std::string& variant,
                                 const std::string& whereText) const {
    if (!variant.empty()) {
        const auto found = arts_.find(name + "@" + variant);
        if (found != arts_.end()) return found->second;
    }
    const auto found = arts_.find(name);
    if (found == arts_.end()) throw SourceError(whereText + ": no art named " + name);
    return found->second;
}

bool ArtLibrary::has(const std::string& name) const {
    if (arts_.count(name)) return true;
    const auto after = arts_.lower_bound(name + "@");
    return after != arts_.end() && after->first.rfind(name + "@", 0) == 0;
}

}  // namespace korvalix::art

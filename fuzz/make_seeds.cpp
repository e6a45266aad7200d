// Writes the fuzzer's seed pictures, made by our encoder, into a folder:
// small ones of every kind the game's pictures come in, and one full screen.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "gif_encoder.hpp"

namespace {

using korvalix::gif::Picture;

struct Seed {
    const char* name;
    int left, top, width, height;
    bool interlaced;
    int colours;  // 0: no global table
    int minCodeSize = 0;
};

constexpr Seed seeds[] = {
    {"two-colours", 0, 0, 8, 4, false, 2},
    {"sixteen-interlaced", 3, 2, 16, 16, true, 16},
    {"noise-at-the-corner", 300, 190, 40, 25, false, 256},
    {"interlaced-at-top-16", 5, 16, 33, 17, true, 4},
    {"tall", 10, 0, 5, 300, false, 16},
    {"tall-interlaced", 0, 0, 3, 260, true, 16},
    {"wide", 0, 0, 400, 3, false, 16},
    {"no-global-table", 1, 1, 20, 10, false, 0},
    {"wide-codes", 0, 0, 30, 30, false, 4, 8},
    {"full-screen", 0, 0, 320, 200, false, 256},
    {"full-screen-interlaced", 0, 0, 320, 200, true, 64},
};

Picture make(const Seed& seed) {
    Picture p;
    p.left = seed.left;
    p.top = seed.top;
    p.width = seed.width;
    p.height = seed.height;
    p.interlaced = seed.interlaced;
    p.minCodeSize = seed.minCodeSize;
    const int colours = seed.colours == 0 ? 256 : seed.colours;
    for (int i = 0; i < seed.colours; ++i)
        p.palette.push_back({static_cast<uint8_t>(i * 4), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 9)});
    p.background = colours - 1;
    std::mt19937 random(static_cast<unsigned>(seed.width * 977 + seed.height));
    for (int y = 0; y < seed.height; ++y)
        for (int x = 0; x < seed.width; ++x) {
            int c = (x / 5 + y / 3) % colours;
            if (random() % 11 == 0) c = static_cast<int>(random() % colours);
            p.pixels.push_back(static_cast<uint8_t>(c));
        }
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    for (const Seed& seed : seeds) {
        const std::vector<uint8_t> file = korvalix::gif::encodeGif87a(make(seed));
        std::ofstream out(folder / (std::string(seed.name) + ".gif"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", (folder / seed.name).c_str());
            return 1;
        }
    }
    return 0;
}

// The game's picture decoder against giflib's DGifSlurp on the same 320x200
// pictures made by our encoder, plain and interlaced. The ratio benchmarks
// decode each picture with both in turn and report ours/giflib: below 1 is
// faster than giflib.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "assets/gif_decoder.hpp"
#include "gif_encoder.hpp"
#include "platform/machine.hpp"

#ifdef KORVALIX_HAVE_GIFLIB
#include <gif_lib.h>
#endif

namespace korvalix {
namespace {

// Picks one of four test pictures by number and times how fast each decoder gets through its GIF
// bytes. The benchmarks fetch the bytes from picture() before their timed loops, so drawing and
// encoding stay out of the figures. The game's side then decodes onto the screen of one Machine
// kept for the whole run, while the giflib side opens, slurps and closes a reader over the same
// bytes in each pass. The order of the values matters: both noise kinds come last, and the
// benchmarks run from the first value to the last.
enum Kind { artPlain, artInterlaced, noisePlain, noiseInterlaced };

// Art: flat skies, bands and outlined shapes with some speckle, as the
// game's pictures are; noise: the worst case, 256 colours at random.
const std::vector<uint8_t>& picture(int kind) {
    // A non-empty entry marks a picture as already made; the static array keeps the returned
    // reference valid between benchmarks.
    static std::vector<uint8_t> files[4];
    std::vector<uint8_t>& file = files[kind];
    if (!file.empty()) return file;
    gif::Picture p;
    p.width = 320;
    p.height = 200;
    p.interlaced = kind == artInterlaced || kind == noiseInterlaced;
    for (int i = 0; i < 256; ++i)
        p.palette.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3)});
    // The fixed seed gives the same pixels in every run, and a plain picture and its interlaced
    // twin differ only in how they are encoded.
    std::mt19937 random(7);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            int c;
            if (kind >= noisePlain) {
                c = static_cast<int>(random() % 256);
            } else {
                // Discs sit in tiles of 64 by 50, with rings of colour by squared distance. At
                // x=110, y=30, dx is 14 and dy is 5, so 221 is under 300 and the colour is 100 + 5
                // + 3 = 108.
                const int dx = x % 64 - 32, dy = y % 50 - 25;
                c = y < 60 ? 3 : 20 + y / 10;
                if (dx * dx + dy * dy < 300) c = 100 + (x / 64) * 5 + (dx * dx + dy * dy) / 60;
                if (random() % 23 == 0) c = static_cast<int>(random() % 256);
            }
            p.pixels.push_back(static_cast<uint8_t>(c));
        }
    }
    file = gif::encodeGif87a(p);
    return file;
}

struct Decoder {
    Decoder() : machine(std::filesystem::temp_directory_path()) { machine.screen.setMode(ScreenMode::graphics); }
    void decode(const std::vector<uint8_t>& file) { showGif(machine, file); }
    Machine machine;
};

void BM_GifDecode(benchmark::State& state) {
    Decoder decoder;
    const auto& file = picture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        decoder.decode(file);
        benchmark::DoNotOptimize(decoder.machine.screen.pixels()[100]);
    }
    // Throughput counts the compressed bytes of the file, not the pixels decoded.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_GifDecode)->DenseRange(artPlain, noiseInterlaced)->ArgName("picture");

#ifdef KORVALIX_HAVE_GIFLIB

struct Memory {
    const std::vector<uint8_t>* file;
    std::size_t at;
};

int readMemory(GifFileType* gif, GifByteType* out, int count) {
    auto* memory = static_cast<Memory*>(gif->UserData);
    // The count is cut to what is left, so at never passes the end and the subtraction cannot
    // wrap; at the end the read returns 0.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), memory->file->size() - memory->at);
    std::memcpy(out, memory->file->data() + memory->at, n);
    memory->at += n;
    return static_cast<int>(n);
}

void giflibSlurp(const std::vector<uint8_t>& file) {
    Memory memory{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&memory, readMemory, &error);
    if (gif == nullptr) return;
    DGifSlurp(gif);
    benchmark::DoNotOptimize(gif->SavedImages);
    // Closing also frees the images that the slurp allocated, so this cost is part of giflib's
    // time.
    DGifCloseFile(gif, &error);
}

void BM_GiflibSlurp(benchmark::State& state) {
    const auto& file = picture(static_cast<int>(state.range(0)));
    for (auto _ : state) giflibSlurp(file);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_GiflibSlurp)->DenseRange(artPlain, noiseInterlaced)->ArgName("picture");

// Both decoders on the same picture in one loop, timed apart.
void BM_GifVersusGiflib(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Decoder decoder;
    const auto& file = picture(static_cast<int>(state.range(0)));
    Clock::duration ours{}, theirs{};
    for (auto _ : state) {
        const auto start = Clock::now();
        decoder.decode(file);
        benchmark::ClobberMemory();
        // One reading ends our span and starts giflib's, so nothing between the two goes
        // uncounted.
        const auto middle = Clock::now();
        giflibSlurp(file);
        ours += middle - start;
        theirs += Clock::now() - middle;
    }
    // This divides total times, not per-pass ratios: 3 ms against 4 ms gives 0.75.
    state.counters["ours_per_giflib"] = std::chrono::duration<double>(ours) / std::chrono::duration<double>(theirs);
}
BENCHMARK(BM_GifVersusGiflib)->DenseRange(artPlain, noiseInterlaced)->ArgName("picture");

#endif

}  // namespace
}  // namespace korvalix

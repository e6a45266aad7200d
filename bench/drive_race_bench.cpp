// The drive under attack. A second thread keeps swapping the game's folder
// for a symbolic link to a copy outside the drive while the game starts
// again and again (reads speed.cfg) and rewrites a high-score table; the
// counters say how many starts read from outside and how many writes landed
// outside: both must stay 0. Then how long the refusal of a file that is no
// regular file, or too large to hold, takes.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/clock.hpp"
#include "platform/failure.hpp"
#include "platform/files.hpp"

namespace korvalix {
namespace {

namespace fs = std::filesystem;

void put(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
std::string get(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

fs::path scratchDirectory(const char* name) {
    fs::path dir = fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void BM_StartsWhileTheFolderIsSwapped(benchmark::State& state) {
    const fs::path scratch = scratchDirectory("korvalix-race");
    const fs::path drive = scratch / "drive", inside = drive / "KORVALIX", parked = drive / "KORVALIX.real";
    const fs::path outside = scratch / "outside";
    fs::create_directories(inside);
    fs::create_directories(outside);
    put(inside / "speed.cfg", " 5000 \r\n");
    put(inside / "scores.1", "inside");
    put(outside / "speed.cfg", " 1 \r\n");
    put(outside / "scores.1", "outside");

    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread swapper([&] {
        std::error_code error;
        while (!stop) {
            fs::rename(inside, parked, error);
            fs::create_directory_symlink(outside, inside, error);
            std::this_thread::yield();
            fs::remove(inside, error);
            fs::rename(parked, inside, error);
            ++swaps;
        }
    });

    long starts = 0, readOutside = 0, readInside = 0, refused = 0, writes = 0, written = 0;
    Clock clock;
    for (auto _ : state) {
        Files files(drive, clock);
        ++starts;
        try {
            files.chdir("C:\\KORVALIX");
            files.open("speed.cfg", OpenMode::input);
            const int speed = files.readNumberField();
            files.close();
            (speed == 1 ? readOutside : readInside) += 1;
        } catch (const Failure&) {
            ++refused;
        }
        try {
            ++writes;
            files.open("C:\\KORVALIX\\SCORES.1", OpenMode::output);
            files.write("inside");
            files.close();
            ++written;
        } catch (const Failure&) {
        }
    }
    stop = true;
    swapper.join();
    const bool outsideWritten = get(outside / "scores.1") != "outside" || get(outside / "speed.cfg") != " 1 \r\n" ||
                                std::distance(fs::directory_iterator(outside), fs::directory_iterator()) != 2;
    state.counters["starts"] = double(starts);
    state.counters["readInside"] = double(readInside);
    state.counters["readOutside"] = double(readOutside);
    state.counters["refused"] = double(refused);
    state.counters["writes"] = double(writes);
    state.counters["writtenInside"] = double(written);
    state.counters["outsideChanged"] = outsideWritten ? 1 : 0;
    state.counters["swaps"] = double(swaps.load());
    if (readOutside || outsideWritten) state.SkipWithError("the game reached outside its drive");
    fs::remove_all(scratch);
}
BENCHMARK(BM_StartsWhileTheFolderIsSwapped)->Iterations(20000)->UseRealTime();

// How long a refusal takes: a FIFO, a device like /dev/zero and a 6 GB
// sparse file in the place of a game file.
void BM_RefusingAFile(benchmark::State& state) {
    const fs::path scratch = scratchDirectory("korvalix-refusal");
    const fs::path file = scratch / "f";
    const int kind = static_cast<int>(state.range(0));
    OpenMode mode = OpenMode::binary;
    if (kind == 0) {
        state.SetLabel("FIFO as speed.cfg");
        ::mkfifo(file.c_str(), 0644);
        mode = OpenMode::input;
    } else if (kind == 1) {
        state.SetLabel("character device as alku.gif");
        if (::mknod(file.c_str(), S_IFCHR | 0644, makedev(1, 5)) != 0) {
            state.SkipWithError("no device made (not root)");
            for (auto _ : state) {
            }
            return;
        }
    } else {
        state.SetLabel(kind == 2 ? "6 GB sparse picture" : "6 GB sparse hlp.f, one field");
        put(file, "");
        if (::truncate(file.c_str(), 6LL << 30) != 0) state.SkipWithError("no sparse file");
        if (kind == 3) mode = OpenMode::input;
    }
    Clock clock;
    Files files(scratch, clock);
    for (auto _ : state) {
        try {
            files.open("F", mode);
            if (mode == OpenMode::input) files.readField();
            state.SkipWithError("not refused");
        } catch (const Failure& failure) {
            benchmark::DoNotOptimize(failure.what());
        }
        files.abandon();
    }
    fs::remove_all(scratch);
}
BENCHMARK(BM_RefusingAFile)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvalix

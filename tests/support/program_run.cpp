#include "support/program_run.hpp"

#include <cstdio>
#include <optional>
#include <stdexcept>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "host/headless/headless_host.hpp"
#include "host/run.hpp"
#include "host/wav_writer.hpp"
#include "support/file_bytes.hpp"

namespace korvalix::testing {

namespace {

// Sends stderr (the file descriptor, so the program's fprintf lands there too)
// to a file for as long as it lives.
#ifdef _WIN32
int openForStderr(const std::filesystem::path& file) {
    return ::_wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0644);
}
int duplicate(int fd) { return ::_dup(fd); }
void duplicateOnto(int fd, int onto) { ::_dup2(fd, onto); }
void closeDescriptor(int fd) { ::_close(fd); }
constexpr int stderrNumber = 2;
#else
int openForStderr(const std::filesystem::path& file) { return ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644); }
int duplicate(int fd) { return ::dup(fd); }
void duplicateOnto(int fd, int onto) { ::dup2(fd, onto); }
void closeDescriptor(int fd) { ::close(fd); }
constexpr int stderrNumber = STDERR_FILENO;
#endif

class StderrToFile {
public:
    explicit StderrToFile(const std::filesystem::path& file) {
        std::fflush(stderr);
        saved_ = duplicate(stderrNumber);
        const int fd = openForStderr(file);
        if (saved_ < 0 || fd < 0) throw std::runtime_error("cannot send stderr to " + file.string());
        duplicateOnto(fd, stderrNumber);
        closeDescriptor(fd);
    }
    ~StderrToFile() {
        std::fflush(stderr);
        duplicateOnto(saved_, stderrNumber);
        closeDescriptor(saved_);
    }
    StderrToFile(const StderrToFile&) = delete;
    StderrToFile& operator=(const StderrToFile&) = delete;

private:
    int saved_ = -1;
};

}  // namespace

ProgramRun runHeadless(const ScratchDrive& drive, const std::string& keys, Options options) {
    options.headless = true;
    options.drive = drive.path();
    if (!options.show) {
        options.script = drive.beside("keys.txt");
        writeFileBytes(*options.script, keys + "\n");
    }
    if (!options.dumpState) options.dumpState = drive.beside("state.json");
    if (!options.dumpScreen) options.dumpScreen = drive.beside("screen.bin");
    std::filesystem::remove(*options.dumpState);
    std::filesystem::remove(*options.dumpScreen);

    ProgramRun run;
    {
        StderrToFile errors(drive.beside("stderr.txt"));
        HeadlessHost host;
        // As main does it: headless, the sound is heard only through --audio-out.
        std::optional<WavWriter> wav;
        if (options.audioOut) wav.emplace(*options.audioOut);
        run.status = wav && !wav->opened() ? 2 : runKorvalix(options, host, wav ? &*wav : nullptr);
    }
    run.state = fileBytes(*options.dumpState);
    run.screen = fileBytes(*options.dumpScreen);
    run.errors = fileBytes(drive.beside("stderr.txt"));
    return run;
}

}  // namespace korvalix::testing

// The command line picks the host; the run does the rest.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <memory>
#include <optional>

#include "host/headless/headless_host.hpp"
#include "host/online.hpp"
#include "host/options.hpp"
#include "host/player_drive.hpp"
#include "host/run.hpp"
#include "host/stop_signals.hpp"
#include "host/version.hpp"
#include "host/wav_writer.hpp"
#include "platform/last_words.hpp"
#ifdef KORVALIX_HAVE_SDL
#include "host/sdl/sdl_run.hpp"
#endif
#ifdef _WIN32
#include <vector>

#include "host/windows_console.hpp"
#endif

namespace {

int runMain(int argc, const char* const argv[]) {
    using namespace korvalix;
    Options options;
    try {
        options = parseOptions(argc, argv);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "korvalix: %s; try --help\n", error.what());
        return 2;
    }
    if (options.help) {
        std::fputs(usageText, stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(versionText().c_str(), stdout);
        return 0;
    }
    if (options.submit) return submitKeptRun();
    catchStopSignals();
    if (options.headless) {
        HeadlessHost host;
        // Headless, the sound is heard only through --audio-out.
        std::optional<WavWriter> wav;
        // One that cannot be written still lets the run and its other
        // outputs go on; the status tells.
        if (options.audioOut) wav.emplace(*options.audioOut);
        const int status = runKorvalix(options, host, wav ? &*wav : nullptr);
        // Audio that could not be written fails the run, as any output does.
        return status == 0 && wav && wav->failed() ? 1 : status;
    }
#ifdef KORVALIX_HAVE_SDL
    return runWindow(options);
#else
    std::fprintf(stderr, "korvalix: built without a window; use --headless\n");
    return 2;
#endif
}

}  // namespace

// Whatever escapes the run (the machine out of memory, a fault of our own)
// is reported before the program ends, never a silent abort.
int main(int argc, char* argv[]) {
    try {
#ifdef _WIN32
        // Windows hands main its arguments in the ANSI code page; the wide
        // command line has every name as it was typed.
        (void)argc, (void)argv;
        korvalix::attachParentConsole();
        const std::vector<std::string> arguments = korvalix::commandLineArguments();
        std::vector<const char*> pointers;
        for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
        pointers.push_back(nullptr);
        return runMain(static_cast<int>(arguments.size()), pointers.data());
#else
        return runMain(argc, argv);
#endif
    } catch (const std::bad_alloc&) {
        korvalix::sayOnStderr("Out of memory");
    } catch (const std::exception& error) {
        korvalix::sayOnStderr(std::string("internal error: ") + error.what());
    } catch (...) {
        korvalix::sayOnStderr("internal error");
    }
    return 1;
}

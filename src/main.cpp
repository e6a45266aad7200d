// The command line picks the host; the run does the rest.
#include <cstdio>
#include <memory>
#include <optional>

#include "host/headless/headless_host.hpp"
#include "host/options.hpp"
#include "host/run.hpp"
#include "host/stop_signals.hpp"
#include "host/wav_writer.hpp"
#ifdef KORVALIX_HAVE_SDL
#include "host/sdl/sdl_run.hpp"
#endif

int main(int argc, char* argv[]) {
    using namespace korvalix;
    Options options;
    try {
        options = parseOptions(argc, argv);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "korvalix: %s\n%s", error.what(), usageText);
        return 2;
    }
    if (options.help) {
        std::fputs(usageText, stdout);
        return 0;
    }
    catchStopSignals();
    if (options.headless) {
        HeadlessHost host;
        // Headless, the sound is heard only through --audio-out.
        std::optional<WavWriter> wav;
        if (options.audioOut) {
            wav.emplace(*options.audioOut);
            if (!wav->opened()) return 2;
        }
        return runKorvalix(options, host, wav ? &*wav : nullptr);
    }
#ifdef KORVALIX_HAVE_SDL
    return runWindow(options);
#else
    std::fprintf(stderr, "korvalix: built without a window; use --headless\n");
    return 2;
#endif
}

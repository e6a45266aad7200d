#include "host/options.hpp"

#include <charconv>
#include <string_view>

#include "platform/wide_text.hpp"

namespace korvalix {

const char* const usageText =
    "usage: korvalix [--drive DIR] [--headless] [--script FILE] [--seed N]\n"
    "                [--record FILE] [--screenshot FILE.png] [--dump-screen FILE]\n"
    "                [--dump-state FILE.json] [--show FILE.gif] [--sound] [--audio-out FILE.wav]\n"
    "                [--fullscreen | --windowed] [--scale N] [--no-sound] [--version] [--help]\n"
    "\n"
    "  --drive DIR           the host directory that is drive C:\n"
    "                        (default: the player's own drive, ~/.local/share/korvalix)\n"
    "  --headless            no window, no audio, no real-time pacing\n"
    "  --script FILE         take the keyboard from a key script (- reads standard input)\n"
    "  --seed N              seed the random generator with N instead of the time of day\n"
    "  --record FILE         write what was played as a key script that replays it\n"
    "  --screenshot FILE     write what is on the screen as PNG when the program ends\n"
    "  --dump-screen FILE    write the raw screen (pixels and palette, or text cells) at the end\n"
    "  --dump-state FILE     write the game record as JSON at the end\n"
    "  --show FILE.gif       show one picture with the game's decoder, then end\n"
    "  --sound               play the FM sound effects (the game is silent without it)\n"
    "  --audio-out FILE.wav  with --headless --sound: render the audio into a WAV file\n"
    "  --fullscreen          start in fullscreen (Alt+Enter switches)\n"
    "  --windowed            start in a window, whatever korvalix.ini says\n"
    "  --no-sound            no sound, whatever korvalix.ini says\n"
    "  --scale N             window of N times 320x240 (default 3), whole-number scaling\n"
    "  --version             the version of this program\n"
    "  --help                this text\n";

Options parseOptions(int argc, const char* const argv[]) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError(std::string(arg) + " needs a value");
            return argv[++i];
        };
        auto number = [&](std::string_view text, long low, long high) -> long {
            long n = 0;
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
            if (error != std::errc() || end != text.data() + text.size() || n < low || n > high)
                throw UsageError(std::string(arg) + " needs a whole number from " + std::to_string(low) +
                                 " to " + std::to_string(high) + ", not \"" + std::string(text) + "\"");
            return n;
        };
        if (arg == "--drive") options.drive = hostPath(value());
        else if (arg == "--headless") options.headless = true;
        else if (arg == "--script") options.script = hostPath(value());
        else if (arg == "--seed") options.seed = double(number(value(), -2147483647L, 2147483647L));
        else if (arg == "--record") options.record = hostPath(value());
        else if (arg == "--screenshot") options.screenshot = hostPath(value());
        else if (arg == "--dump-screen") options.dumpScreen = hostPath(value());
        else if (arg == "--dump-state") options.dumpState = hostPath(value());
        else if (arg == "--show") options.show = hostPath(value());
        else if (arg == "--sound") options.sound = true;
        else if (arg == "--audio-out") options.audioOut = hostPath(value());
        else if (arg == "--fullscreen") options.fullscreen = true;
        else if (arg == "--windowed") options.windowed = true;
        else if (arg == "--no-sound") options.noSound = true;
        else if (arg == "--scale") options.scale = int(number(value(), 1, 16));
        else if (arg == "--version") options.version = true;
        else if (arg == "--help" || arg == "-h") options.help = true;
        else throw UsageError("unknown option \"" + std::string(arg) + "\"");
    }
    if (options.fullscreen && options.windowed) throw UsageError("--fullscreen and --windowed exclude each other");
    if (options.sound && options.noSound) throw UsageError("--sound and --no-sound exclude each other");
    // Headless, nothing but a script can press a key: without one the game
    // would wait for ever.
    if (options.headless && !options.script && !options.show)
        throw UsageError("--headless needs --script FILE (or - for standard input)");
    if (options.audioOut && !(options.headless && options.sound))
        throw UsageError("--audio-out needs --headless and --sound");
    return options;
}

}  // namespace korvalix

#include "host/options.hpp"

#include <charconv>
#include <string_view>

#include "platform/wide_text.hpp"

namespace korvalix {

const char* const usageText =
    "usage: korvalix [--drive DIR] [--headless] [--script FILE] [--seed N]\n"
    "                [--record FILE] [--screenshot FILE.png] [--dump-screen FILE]\n"
    "                [--dump-state FILE.json] [--show FILE.gif] [--sound] [--audio-out FILE.wav]\n"
    "                [--fullscreen | --windowed] [--scale N] [--filter whole|sharp]\n"
    "                [--no-sound] [--submit] [--version] [--help]\n"
    "                [--host [PORT] | --join HOST:PORT | --watch HOST:PORT]\n"
    "                [--relay URL --host | --join CODE | --watch CODE]\n"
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
    "  --game-ends FILE.json write every end of a game with its score, pilots and names at the end\n"
    "  --time-limit SECONDS  with --headless: end the run after SECONDS of the game's own time\n"
    "  --fullscreen          start in fullscreen (Alt+Enter switches)\n"
    "  --windowed            start in a window, whatever korvalix.ini says\n"
    "  --no-sound            no sound, whatever korvalix.ini says\n"
    "  --scale N             a first window of N times 320x240 (default 3, or what fits)\n"
    "  --filter whole        the picture at the largest whole factor that fits, black\n"
    "                        bars around it (the default)\n"
    "  --filter sharp        the picture fills the window: a whole factor, then smoothed\n"
    "  --host [PORT]         wait for a second pilot on UDP PORT (default 7474)\n"
    "  --join HOST:PORT      fly pilot 2 in the game of a --host\n"
    "  --watch HOST:PORT     watch a game under way (also --relay URL --watch CODE)\n"
    "  --relay URL           meet through a korvalix-server: --host opens a room, --join CODE joins it\n"
    "  --submit              send the last run kept for the hall of fame ([online] in korvalix.ini)\n"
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
        else if (arg == "--game-ends") options.gameEnds = hostPath(value());
        else if (arg == "--time-limit") options.timeLimit = double(number(value(), 1, 10L * 24 * 3600));
        else if (arg == "--fullscreen") options.fullscreen = true;
        else if (arg == "--windowed") options.windowed = true;
        else if (arg == "--no-sound") options.noSound = true;
        else if (arg == "--scale") options.scale = int(number(value(), 1, 16));
        else if (arg == "--filter") {
            options.filter = value();
            if (*options.filter != "whole" && *options.filter != "sharp")
                throw UsageError("--filter needs whole or sharp, not \"" + *options.filter + "\"");
        }
        else if (arg == "--host") {
            options.netHost = true;
            // The port is optional: a number right after it.
            if (i + 1 < argc && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9')
                options.hostPort = uint16_t(number(value(), 0, 65535));
        }
        else if (arg == "--join") options.join = value();
        else if (arg == "--watch") options.watch = value();
        else if (arg == "--relay") options.relay = value();
        else if (arg == "--submit") options.submit = true;
        else if (arg == "--version") options.version = true;
        else if (arg == "--help" || arg == "-h") options.help = true;
        else throw UsageError("unknown option \"" + std::string(arg) + "\"");
    }
    if (options.fullscreen && options.windowed) throw UsageError("--fullscreen and --windowed exclude each other");
    if (options.sound && options.noSound) throw UsageError("--sound and --no-sound exclude each other");
    if (int(options.netHost) + int(bool(options.join)) + int(bool(options.watch)) > 1)
        throw UsageError("--host, --join and --watch exclude each other");
    if (options.relay && !options.netHost && !options.join && !options.watch)
        throw UsageError("--relay needs --host, --join CODE or --watch CODE");
    // Headless, nothing but a script can press a key: without one the game
    // would wait for ever. A spectator presses none.
    if (options.headless && !options.script && !options.show && !options.watch)
        throw UsageError("--headless needs --script FILE (or - for standard input)");
    if (options.timeLimit && !options.headless) throw UsageError("--time-limit needs --headless");
    if (options.audioOut && !(options.headless && options.sound))
        throw UsageError("--audio-out needs --headless and --sound");
    return options;
}

}  // namespace korvalix

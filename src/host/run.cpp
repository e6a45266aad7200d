#include "host/run.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>

#include "assets/gif_decoder.hpp"
#include "game/game.hpp"
#include "game/program.hpp"
#include "host/dumps.hpp"
#include "host/host_file.hpp"
#include "host/installed_data.hpp"
#include "host/key_script.hpp"
#include "host/local_time.hpp"
#include "host/net_play.hpp"
#include "host/player_drive.hpp"
#include "host/png_writer.hpp"
#include "platform/failure.hpp"
#include "platform/host.hpp"
#include "platform/last_words.hpp"
#include "platform/wide_text.hpp"
#include "sound/sound_system.hpp"

namespace korvalix {

namespace fs = std::filesystem;

bool writeScreenshot(const Game& game, const fs::path& path) {
    return writePng(path, renderScreen(game.machine.screen));
}

namespace {

double secondsSinceMidnight() {
    std::time_t now = std::time(nullptr);
    const std::tm local = localTime(now);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
}

// False when any of them could not be written (each says so on stderr).
bool writeOutputs(const Options& options, const Game& game, const std::vector<GameEnd>& gameEnds, bool timeRanOut) {
    bool written = true;
    if (options.dumpScreen) written &= writeFile(*options.dumpScreen, screenDump(game));
    if (options.dumpState) written &= writeFile(*options.dumpState, stateJson(game));
    if (options.screenshot) written &= writeScreenshot(game, *options.screenshot);
    if (options.gameEnds) written &= writeFile(*options.gameEnds, gameEndsJson(gameEnds, game.machine.clock.seconds(), timeRanOut));
    if (options.record)
        written &= writeFile(*options.record, writeKeyScript(game.machine.keyboard.recorded(), game.fixedSeed));
    return written;
}

// --time-limit: the run ends, as at the end of its script, once the game's
// own time passes the limit, so that no script keeps a verifier busy longer
// than the game it claims to be. Around whichever host runs.
class TimeLimitedHost : public Host {
public:
    TimeLimitedHost(Host& host, cost::Picos limit) : host_(host), limit_(limit) {}
    bool timeRanOut() const { return timeRanOut_; }

    void present(const Screen& screen) override { host_.present(screen); }
    void pumpInput(Keyboard& keyboard) override { host_.pumpInput(keyboard); }
    void waitUntil(cost::Picos virtualTime) override {
        if (virtualTime > limit_) {
            timeRanOut_ = true;
            throw ProgramEnd{0};
        }
        host_.waitUntil(virtualTime);
    }
    void showLast(const Screen& screen) override { host_.showLast(screen); }
    void holdLastScreen(const Screen& screen) override { host_.holdLastScreen(screen); }

private:
    Host& host_;
    cost::Picos limit_;
    bool timeRanOut_ = false;
};

constexpr std::size_t largestScript = 64u << 20;  // a whole recorded game is well under a megabyte

// --show: a fresh machine in graphics mode (screen and palette all 0) loads
// one picture from a host file with the game's decoder. In the window the
// picture stays until a key.
int showPicture(const Options& options, Game& game) {
    std::string problem;
    std::optional<std::string> bytes = readHostFile(*options.show, Files::largestWholeFile, problem);
    Machine& machine = game.machine;
    machine.screen.setMode(ScreenMode::graphics);
    for (int i = 0; i < 256; ++i) machine.screen.setPaletteEntry(i, 0, 0, 0);
    machine.lastPicture = utf8Of(options.show->filename());
    if (!bytes) {
        // A file that cannot be read is shown as nothing, which is no GIF87a.
        sayOnStderr(utf8Of(*options.show) + ": " + problem);
        bytes.emplace();
    }
    try {
        showGif(machine, std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
        if (!options.headless) machine.keyboard.sleep();
    } catch (const ProgramEnd& end) {
        if (end.status == 1) sayOnStderr(end.message);
        return end.status;
    }
    return 0;
}

}  // namespace

int runKorvalix(const Options& options, Host& givenHost, AudioOutput* audio,
                const std::function<void(const Game*)>& watch,
                const std::function<void(const Game&)>& gameEnded) {
    std::optional<TimeLimitedHost> limited;
    if (options.timeLimit) limited.emplace(givenHost, cost::Picos(*options.timeLimit * double(cost::second)));
    Host& host = limited ? static_cast<Host&>(*limited) : givenHost;
    KeyScript script;
    if (options.script) {
        std::string problem;
        std::optional<std::string> text = readHostFile(*options.script, largestScript, problem);
        if (!text) {
            std::fprintf(stderr, "korvalix: cannot read the script %s: %s\n", utf8Of(*options.script).c_str(), problem.c_str());
            return 2;
        }
        try {
            script = parseKeyScript(*text);
        } catch (const ScriptError& error) {
            std::fprintf(stderr, "korvalix: %s: %s\n", utf8Of(*options.script).c_str(), error.what());
            return 2;
        }
    }
    // Netplay connects first: a guest plays on the host's files.
    std::unique_ptr<NetPlay> net;
    if (wantsNetPlay(options)) {
        net = NetPlay::open(options);
        if (!net) return 1;
    }
    fs::path drive;
    // The player's drive as it was laid out: the game plays in that folder
    // even if its path is swapped for a link meanwhile.
    HostFolder playersRoot;
    try {
        if (net && !options.netHost)
            drive = net->drive(options.drive ? *options.drive : playerDataDirectory());
        else
            drive = options.drive ? *options.drive : layOutPlayerDrive(&playersRoot);
        if (net && options.netHost) {
            drive = net->drive(drive);
            playersRoot = HostFolder();
        }
    } catch (const MissingInstalledData& missing) {
        std::fprintf(stderr, "korvalix: %s\n", missing.what());
        return 1;
    } catch (const PlayerDriveRefused& refused) {
        std::fprintf(stderr, "korvalix: %s\n", refused.what());
        return 1;
    }
    std::error_code error;
    if (!fs::exists(drive, error)) {
        std::fprintf(stderr, "korvalix: the drive %s does not exist\n", utf8Of(drive).c_str());
        return 2;
    }
    if (!fs::is_directory(drive, error)) {
        std::fprintf(stderr, "korvalix: the drive %s is not a directory\n", utf8Of(drive).c_str());
        return 2;
    }

    auto game = std::make_unique<Game>(drive);
    if (playersRoot.valid()) game->files().holdRoot(std::move(playersRoot));
    Machine& machine = game->machine;
    machine.clock.setStartOfDay(secondsSinceMidnight());
    // One seed for the whole run, so that a recording replays it: --seed,
    // then the script's own, then the time of day.
    game->fixedSeed = options.seed ? options.seed : script.seed ? script.seed : secondsSinceMidnight();
    game->soundRequested = options.sound;
    if (net) net->settle(game->fixedSeed, game->soundRequested);
    if (options.script && !net) machine.keyboard.useScript(std::move(script.runs));
    if (options.record && !net) machine.keyboard.startRecording();
    // With sound the chip answers the ports and its audio goes out at every sync.
    std::optional<SoundSystem> sound;
    if (audio) {
        sound.emplace(*audio);
        sound->attach(machine);
    }
    machine.attachHost(&host);
    std::vector<GameEnd> gameEnds;
    if (options.gameEnds || gameEnded)
        game->onGameEnd = [&](const Game& ended) {
            if (options.gameEnds) gameEnds.push_back(gameEndOf(ended));
            if (gameEnded) gameEnded(ended);
        };
    if (net) {
        std::unique_ptr<KeySource> hand;
        if (options.script) hand = std::make_unique<ScriptKeys>(std::move(script.runs));
        try {
            if (!net->attach(*game, host, std::move(hand))) return 0;
        } catch (const ProgramEnd& end) {
            return end.status;
        }
    }

    if (watch) watch(game.get());
    int status = options.show ? showPicture(options, *game) : runProgram(*game);
    if (watch) watch(nullptr);
    if (net) net->finish(*game);
    host.showLast(machine.screen);
    // The last words stay on the screen until the player has read them.
    if (status == 1) host.holdLastScreen(machine.screen);
    machine.attachHost(nullptr);
    if (sound) sound->finish(machine.clock.now());
    // An output that cannot be written fails the run, after it has run.
    if (!writeOutputs(options, *game, gameEnds, limited && limited->timeRanOut()) && status == 0) status = 1;
    return status;
}

}  // namespace korvalix

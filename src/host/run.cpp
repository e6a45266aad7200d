#include "host/run.hpp"

#include <cstdio>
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
#include "host/key_script.hpp"
#include "host/png_writer.hpp"
#include "platform/failure.hpp"
#include "platform/host.hpp"
#include "sound/sound_system.hpp"

namespace korvalix {

namespace fs = std::filesystem;

bool writeScreenshot(const Game& game, const fs::path& path) {
    return writePng(path, renderScreen(game.machine.screen));
}

fs::path playerDataDirectory() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "korvalix";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / ".local" / "share" / "korvalix";
}

namespace {

// Where the installed pictures and data files are: beside the program in a
// build tree (drive/KORVALIX), or in the installed share directory.
fs::path installedData() {
    if (const char* env = std::getenv("KORVALIX_DATA"); env && *env) return env;
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (!error && fs::is_directory(exe.parent_path() / "drive" / "KORVALIX"))
        return exe.parent_path() / "drive" / "KORVALIX";
    return KORVALIX_INSTALLED_DATA;
}

double secondsSinceMidnight() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
}

void writeOutputs(const Options& options, const Game& game) {
    if (options.dumpScreen) writeFile(*options.dumpScreen, screenDump(game));
    if (options.dumpState) writeFile(*options.dumpState, stateJson(game));
    if (options.screenshot) writeScreenshot(game, *options.screenshot);
    if (options.record)
        writeFile(*options.record, writeKeyScript(game.machine.keyboard.recorded(), game.fixedSeed));
}

// --show: a fresh machine in graphics mode loads one picture from a host
// file with the game's decoder. In the window the picture stays until a key.
int showPicture(const Options& options, Game& game) {
    std::ifstream in(*options.show, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Machine& machine = game.machine;
    machine.screen.setMode(ScreenMode::graphics);
    machine.lastPicture = options.show->filename().string();
    try {
        showGif(machine, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        if (!options.headless) machine.keyboard.sleep();
    } catch (const ProgramEnd& end) {
        return end.status;
    }
    return 0;
}

}  // namespace

fs::path layOutPlayerDrive() {
    fs::path drive = playerDataDirectory();
    fs::path folder = drive / "KORVALIX";
    std::error_code error;
    fs::create_directories(folder, error);
    fs::path source = installedData();
    for (const auto& entry : fs::directory_iterator(source, error)) {
        if (!entry.is_regular_file()) continue;
        fs::path target = folder / entry.path().filename();
        // The player's own files stay as the games left them; the pictures
        // and the help text follow the installed game.
        std::string name = entry.path().filename().string();
        bool playersOwn = name == "scores.1" || name == "scores.2" || name == "speed.cfg";
        if (!fs::exists(target))
            fs::copy_file(entry.path(), target, error);
        else if (!playersOwn)
            fs::copy_file(entry.path(), target, fs::copy_options::update_existing, error);
    }
    if (!fs::exists(drive / "korvalix.dat")) {
        std::ofstream pointer(drive / "korvalix.dat", std::ios::binary);
        pointer << "C:\\KORVALIX\r\n";
    }
    return drive;
}

int runKorvalix(const Options& options, Host& host, AudioOutput* audio,
                const std::function<void(const Game*)>& watch) {
    KeyScript script;
    if (options.script) {
        std::ifstream in(*options.script, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "korvalix: cannot read the script %s\n", options.script->c_str());
            return 2;
        }
        std::stringstream text;
        text << in.rdbuf();
        try {
            script = parseKeyScript(text.str());
        } catch (const ScriptError& error) {
            std::fprintf(stderr, "korvalix: %s: %s\n", options.script->c_str(), error.what());
            return 2;
        }
    }
    fs::path drive = options.drive ? *options.drive : layOutPlayerDrive();
    if (!fs::is_directory(drive)) {
        std::fprintf(stderr, "korvalix: the drive %s is not a directory\n", drive.c_str());
        return 2;
    }

    auto game = std::make_unique<Game>(drive);
    Machine& machine = game->machine;
    machine.clock.setStartOfDay(secondsSinceMidnight());
    // One seed for the whole run, so that a recording replays it: --seed,
    // then the script's own, then the time of day.
    game->fixedSeed = options.seed ? options.seed : script.seed ? script.seed : secondsSinceMidnight();
    game->soundRequested = options.sound;
    if (options.script) machine.keyboard.useScript(std::move(script.tokens));
    if (options.record) machine.keyboard.startRecording();
    // With sound the host hands the audio over each time it keeps real time in step.
    std::optional<SoundSystem> sound;
    std::optional<SoundedHost> soundedHost;
    if (audio) {
        sound.emplace(*audio);
        sound->attach(machine);
        soundedHost.emplace(host, *sound);
    }
    machine.attachHost(soundedHost ? &*soundedHost : &host);

    if (watch) watch(game.get());
    int status = options.show ? showPicture(options, *game) : runProgram(*game);
    if (watch) watch(nullptr);
    machine.attachHost(nullptr);
    if (sound) sound->finish(machine.clock.now());
    writeOutputs(options, *game);
    return status;
}

}  // namespace korvalix

#include "host/web/web_run.hpp"

#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>

#include "game/game.hpp"
#include "host/dumps.hpp"
#include "host/key_script.hpp"
#include "host/options.hpp"
#include "host/version.hpp"
#include "host/player_drive.hpp"
#include "host/run.hpp"
#include "host/web/web_audio.hpp"
#include "host/web/web_host.hpp"
#include "host/web/web_page.hpp"

// clang-format off
EM_JS(char*, korvalixParameter, (const char* name), {
    const value = KorvalixPage.parameter(UTF8ToString(name));
    if (value === null) return 0;
    const size = lengthBytesUTF8(value) + 1;
    const text = _malloc(size);
    stringToUTF8(value, text, size);
    return text;
});
EM_JS(void, korvalixSaveDrive, (), { KorvalixPage.saveDrive(); });
// The server the page came from, whose relay an online game meets at.
EM_JS(char*, korvalixOrigin, (), {
    const value = location.origin;
    const size = lengthBytesUTF8(value) + 1;
    const text = _malloc(size);
    stringToUTF8(value, text, size);
    return text;
});
// A game ended with a score: the page may offer the run so far to the hall of fame.
EM_JS(void, korvalixGameEnded, (const char* run), {
    if (KorvalixPage.gameEnded) KorvalixPage.gameEnded(JSON.parse(UTF8ToString(run)));
});
EM_JS(void, korvalixFinish, (int status, const char* state), {
    KorvalixPage.finish(status, state ? UTF8ToString(state) : null);
});
// clang-format on

namespace korvalix {

namespace fs = std::filesystem;

namespace {

std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::optional<std::string> pageParameter(const char* name) {
    char* text = korvalixParameter(name);
    if (!text) return std::nullopt;
    std::string value(text);
    std::free(text);
    return value;
}

fs::path freshDrive(bool withPointerFile) {
    const fs::path drive = "/memory";
    fs::remove_all(drive);
    fs::copy(installedDrive, drive, fs::copy_options::recursive);
    if (!withPointerFile) fs::remove(drive / "korvalix.dat");
    return drive;
}

namespace {

// speed.cfg of a drive, as the run begins; -1 when it cannot be read.
int startingSpeed(const fs::path& drive) {
    std::ifstream in(drive / "KORVALIX" / "speed.cfg");
    int speed = -1;
    return in >> speed ? speed : -1;
}

// What the hall of fame needs of the run when a game ends: the keys so far
// (with the seed), the speed it began with, the sound switch and the build.
std::string runSoFar(const Game& game, int speed, bool sound) {
    const GameEnd end = gameEndOf(game);
    std::string build = versionText();
    build = build.substr(0, build.find('\n'));
    std::string json = "{\"score\":" + std::to_string(end.score) + ",\"players\":" + std::to_string(end.players) +
                       ",\"speed\":" + std::to_string(speed) + ",\"sound\":" + (sound ? "true" : "false") +
                       ",\"build\":" + jsonString(build) + ",\"names\":[";
    for (std::size_t i = 0; i < end.names.size(); ++i) json += (i ? "," : "") + jsonString(end.names[i]);
    json += "],\"script\":" + jsonString(writeKeyScript(game.machine.keyboard.recorded(), game.fixedSeed)) + "}";
    return json;
}

}  // namespace

int runPage() {
    const PageRun page = readPageRun(pageParameter);
    if (!page.problem.empty()) {
        std::fprintf(stderr, "korvalix: %s\n", page.problem.c_str());
        return 2;
    }
    if (!page.note.empty()) std::printf("korvalix: %s\n", page.note.c_str());
    Options options;
    options.seed = page.seed;
    options.sound = page.sound;
    options.dumpState = pageStateDump;
    fs::create_directories(fs::path(pageStateDump).parent_path());
    if (page.hostRoom || page.join || page.watch) {
        char* origin = korvalixOrigin();
        options.relay = std::string(origin) + "/relay";
        std::free(origin);
        options.netHost = page.hostRoom;
        options.join = page.join;
        options.watch = page.watch;
    }
    if (page.script) {
        options.script = "/run/script.txt";
        std::ofstream(*options.script, std::ios::binary) << *page.script;
    }
    if (page.drive == PageDrive::saved) {
        options.drive = layOutPlayerDrive();
        korvalixSaveDrive();
    } else {
        options.drive = freshDrive(page.drive == PageDrive::fresh);
        // speed.cfg as the game writes it: sign or blank, digits, blank, CR LF.
        if (page.speed)
            std::ofstream(*options.drive / "KORVALIX" / "speed.cfg", std::ios::binary) << " " << *page.speed << " \r\n";
    }

    // A live game records itself from the start, so that a game that ends
    // with a score can be sent as a run.
    if (!page.script) options.record = "/run/recorded.txt";
    const int speed = startingSpeed(*options.drive);
    const bool sound = page.sound;

    WebHostSettings settings;
    settings.paced = !page.fast;
    WebHost host(settings);
    WebAudio audio;
    auto gameEnded = [&](const Game& game) {
        if (!page.script) korvalixGameEnded(runSoFar(game, speed, sound).c_str());
    };
    return runKorvalix(options, host, page.sound ? &audio : nullptr, {}, gameEnded);
}

int finishPage(const std::function<int()>& run) {
    int status = 1;
    try {
        status = run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "korvalix: %s\n", error.what());
    }
    std::string state;
    std::error_code error;
    if (fs::exists(pageStateDump, error)) state = readWhole(pageStateDump);
    korvalixFinish(status, state.empty() ? nullptr : state.c_str());
    return status;
}

}  // namespace korvalix

// The page's program: the URL's parameters stand for the command line, the
// drive is the player's own (kept in the browser's IndexedDB) or, for a
// scripted run, a fresh copy of the installed one in memory, and the end of
// the run is reported to the page as window.korvalixResult.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "host/options.hpp"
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
EM_JS(void, korvalixFinish, (int status, const char* state), {
    KorvalixPage.finish(status, state ? UTF8ToString(state) : null);
});
// clang-format on

namespace korvalix {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> parameter(const char* name) {
    char* text = korvalixParameter(name);
    if (!text) return std::nullopt;
    std::string value(text);
    std::free(text);
    return value;
}

std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A scripted run starts from the drive as installed, held in memory, so it
// never sees or changes the player's scores and speed.
fs::path freshDrive(bool withPointerFile) {
    const fs::path drive = "/memory";
    fs::remove_all(drive);
    fs::copy(installedDrive, drive, fs::copy_options::recursive);
    if (!withPointerFile) fs::remove(drive / "korvalix.dat");
    return drive;
}

int run() {
    const PageRun page = readPageRun(parameter);
    if (!page.problem.empty()) {
        std::fprintf(stderr, "korvalix: %s\n", page.problem.c_str());
        return 2;
    }
    Options options;
    options.seed = page.seed;
    options.sound = page.sound;
    options.dumpState = "/run/state.json";
    fs::create_directories("/run");
    if (page.script) {
        options.script = "/run/script.txt";
        std::ofstream(*options.script, std::ios::binary) << *page.script;
    }
    if (page.drive == PageDrive::saved) {
        options.drive = layOutPlayerDrive();
        korvalixSaveDrive();
    } else {
        options.drive = freshDrive(page.drive == PageDrive::fresh);
    }

    WebHostSettings settings;
    settings.paced = !page.fast;
    WebHost host(settings);
    WebAudio audio;
    return runKorvalix(options, host, page.sound ? &audio : nullptr);
}

}  // namespace

}  // namespace korvalix

int main() {
    int status = 1;
    try {
        status = korvalix::run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "korvalix: %s\n", error.what());
    }
    std::string state;
    std::error_code error;
    if (std::filesystem::exists("/run/state.json", error)) state = korvalix::readWhole("/run/state.json");
    korvalixFinish(status, state.empty() ? nullptr : state.c_str());
    return status;
}

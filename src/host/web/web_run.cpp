#include "host/web/web_run.hpp"

#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <sstream>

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

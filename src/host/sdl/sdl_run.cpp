#include "host/sdl/sdl_run.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>

#include "game/game.hpp"
#include "host/key_script.hpp"
#include "host/online.hpp"
#include "host/player_drive.hpp"
#include "host/screenshot_folder.hpp"
#include "host/version.hpp"
#include "host/run.hpp"
#include "host/sdl/sdl_audio.hpp"
#include "host/sdl/sdl_host.hpp"
#include "host/sdl/sdl_remap.hpp"
#include "host/settings_file.hpp"
#include "platform/wide_text.hpp"

namespace korvalix {

int runWindow(Options options) {
    const auto path = settingsPath();
    const Settings file = loadSettings(path, sdlHostNames());
    // The command line wins over the file, either way.
    SdlHostSettings settings;
    settings.fullscreen = options.fullscreen || (!options.windowed && file.window.fullscreen.value_or(false));
    settings.scale = options.scale ? options.scale : file.window.scale.value_or(0);
    if (!options.scale && file.window.width && file.window.height) {
        settings.scale = 0;
        settings.width = *file.window.width;
        settings.height = *file.window.height;
    }
    if (options.filter) settings.filter = *options.filter == "sharp" ? PictureFilter::sharp : PictureFilter::whole;
    else settings.filter = file.filter.value_or(PictureFilter::whole);
    settings.screenshotDirectory = screenshotFolder();
    settings.keys = file.keys;
    settings.pad = file.pad;
    options.sound = options.sound || (!options.noSound && file.sound.value_or(false));

    // The hall of fame ([online]): a ticket deals the run's seed, and each
    // game that ends with a score keeps the run so far for korvalix --submit.
    std::optional<RunToSend> run;
    const OnlineSettings& online = file.online;
    if (online.submit != SubmitChoice::never && !online.server.empty() && !options.script && !options.seed) {
        std::string problem;
        if (std::optional<OnlineTicket> ticket = askForTicket(online.server, problem)) {
            options.seed = double(ticket->seed);
            run.emplace();
            run->server = online.server;
            run->ticket = ticket->ticket;
            run->sound = options.sound;
            run->build = versionText().substr(0, versionText().find('\n'));
            run->speed = speedOnDrive(options.drive ? *options.drive : playerDataDirectory());
            if (!options.record) options.record = playerDataDirectory() / "last-run.txt";
        } else {
            std::fprintf(stderr, "korvalix: no ticket from %s (%s): this run cannot go to the hall of fame\n",
                         online.server.c_str(), problem.c_str());
        }
    }
    auto gameEnded = [&](const Game& game) {
        if (!run || game.state.score <= 0) return;
        run->script = writeKeyScript(game.machine.keyboard.recorded(), game.fixedSeed);
        run->bestScore = std::max<int>(run->bestScore, game.state.score);
        keepRun(*run);
        if (online.submit == SubmitChoice::ask)
            std::printf("korvalix: %d points can go to the hall of fame at %s: korvalix --submit\n",
                        int(game.state.score), online.server.c_str());
        std::fflush(stdout);
    };

    SdlHost host(settings);
    if (!host.opened()) return 1;
    std::optional<SdlAudio> audio;
    if (options.sound) audio.emplace();
    const int status = runKorvalix(options, host, audio && audio->opened() ? &*audio : nullptr,
                                   [&host](const Game* game) { host.watch(game); }, gameEnded);
    if (run && run->bestScore > 0) {
        // The whole run, as --record wrote it, goes instead of the part up to the last score.
        std::ifstream recorded(*options.record, std::ios::binary);
        std::string script((std::istreambuf_iterator<char>(recorded)), std::istreambuf_iterator<char>());
        if (!script.empty()) run->script = script;
        keepRun(*run);
        if (online.submit == SubmitChoice::always) sendRun(*run);
    }
    if (host.changedWindow() != WindowSettings{} && !saveWindowSettings(path, host.changedWindow()))
        std::fprintf(stderr, "korvalix: could not write the window's size to %s\n", utf8Of(path).c_str());
    return status;
}

}  // namespace korvalix

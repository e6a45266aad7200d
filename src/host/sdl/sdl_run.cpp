#include "host/sdl/sdl_run.hpp"

#include <cstdio>
#include <optional>

#include "host/screenshot_folder.hpp"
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

    SdlHost host(settings);
    if (!host.opened()) return 1;
    std::optional<SdlAudio> audio;
    if (options.sound) audio.emplace();
    const int status = runKorvalix(options, host, audio && audio->opened() ? &*audio : nullptr,
                                   [&host](const Game* game) { host.watch(game); });
    if (host.changedWindow() != WindowSettings{} && !saveWindowSettings(path, host.changedWindow()))
        std::fprintf(stderr, "korvalix: could not write the window's size to %s\n", utf8Of(path).c_str());
    return status;
}

}  // namespace korvalix

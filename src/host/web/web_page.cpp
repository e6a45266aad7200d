#include "host/web/web_page.hpp"

#include <cctype>
#include <charconv>
#include <utility>

#include "host/key_script.hpp"

namespace korvalix {

PageRun readPageRun(const std::function<std::optional<std::string>(const char*)>& parameter) {
    PageRun run;
    auto flag = [&](const char* name) {
        std::optional<std::string> value = parameter(name);
        if (!value || *value == "0" || value->empty()) return false;
        if (*value != "1") run.problem = std::string(name) + "=" + *value + ": only 1 or 0";
        return true;
    };
    if (std::optional<std::string> seed = parameter("seed")) {
        long n = 0;
        auto [end, error] = std::from_chars(seed->data(), seed->data() + seed->size(), n);
        if (error != std::errc() || end != seed->data() + seed->size() || n < -2147483647L || n > 2147483647L)
            run.problem = "seed needs a whole number from -2147483647 to 2147483647, not \"" + *seed + "\"";
        else
            run.seed = double(n);
    }
    if (std::optional<std::string> speed = parameter("speed")) {
        int n = 0;
        auto [end, error] = std::from_chars(speed->data(), speed->data() + speed->size(), n);
        if (error != std::errc() || end != speed->data() + speed->size() || n < 0 || n > 32000)
            run.problem = "speed needs a whole number from 0 to 32000, not \"" + *speed + "\"";
        else
            run.speed = n;
    }
    run.script = parameter("script");
    if (run.script) {
        try {
            parseKeyScript(*run.script);
        } catch (const ScriptError& error) {
            run.problem = std::string("script: ") + error.what();
        }
    }
    run.sound = flag("sound");
    run.fast = flag("fast");
    // The headless pace is for scripts; a live game at it would be over in seconds.
    if (run.fast && !run.script) {
        run.fast = false;
        run.note = "fast=1 is only for a script=; this live game runs at the live pace";
    }
    std::optional<std::string> drive = parameter("drive");
    if (drive && *drive != "saved" && *drive != "bare")
        run.problem = "drive=" + *drive + ": only saved or bare";
    if (run.speed && (!run.script || drive == "saved")) run.problem = "speed=N is for a script on a fresh drive";
    // Online: a room of the server the page came from.
    if (std::optional<std::string> online = parameter("online")) {
        if (*online == "host") run.hostRoom = true;
        else run.problem = "online=" + *online + ": only host";
    }
    for (auto [name, code] : {std::pair{"join", &run.join}, std::pair{"watch", &run.watch}}) {
        *code = parameter(name);
        if (!*code) continue;
        bool letters = (*code)->size() == 6;
        for (char c : **code) letters &= std::isalpha(static_cast<unsigned char>(c)) != 0;
        if (!letters) run.problem = std::string(name) + "=" + **code + ": a room's code is six letters";
    }
    if (int(run.hostRoom) + int(bool(run.join)) + int(bool(run.watch)) > 1)
        run.problem = "online=host, join= and watch= exclude each other";
    if (drive == "bare")
        run.drive = PageDrive::bare;
    else if (run.script && drive != "saved")
        run.drive = PageDrive::fresh;
    return run;
}

}  // namespace korvalix

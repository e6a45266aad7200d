#pragma once
// What the page's URL asks for, in the command line's terms:
//   seed=N        as --seed (it wins over a script's own seed=)
//   script=TEXT   a key script, as --script
//   sound=1       as --sound
//   fast=1        a scripted run at the headless pace instead of a live game's
//                 (ignored, with a note, without a script)
//   drive=saved   a scripted run on the player's own drive instead of a fresh copy
//   drive=bare    a fresh copy without the pointer file: the install dialog comes first
//   speed=N       a fresh copy whose speed.cfg holds N (a watched run began with it)
//   online=host   open a room on the server the page came from, as --relay URL --host
//   join=CODE     fly pilot 2 in that room's game, as --relay URL --join CODE
//   watch=CODE    watch it, as --relay URL --watch CODE
// Without a script the game is live and plays on the player's own drive.
#include <functional>
#include <optional>
#include <string>

namespace korvalix {

// The installed drive as the page ships it: korvalix.dat and KORVALIX\.
inline constexpr const char* installedDrive = "/installed";

enum class PageDrive { saved, fresh, bare };

struct PageRun {
    std::optional<double> seed;
    std::optional<std::string> script;
    bool sound = false;
    bool fast = false;
    PageDrive drive = PageDrive::saved;
    std::optional<int> speed;
    std::string problem;  // a parameter that cannot be used: the run ends with status 2
    std::string note;     // a parameter left unused, for the console
    bool hostRoom = false;             // online=host
    std::optional<std::string> join;   // a room's code
    std::optional<std::string> watch;
};

// `parameter` gives a URL parameter's value, or nothing when it is absent.
PageRun readPageRun(const std::function<std::optional<std::string>(const char*)>& parameter);

}  // namespace korvalix

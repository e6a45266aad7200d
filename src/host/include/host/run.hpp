#pragma once
// One run of the program around a host: the drive, the keyboard (live, a
// script or recorded), the game, and what the run leaves behind.
#include <filesystem>
#include <functional>

#include "host/options.hpp"

namespace korvalix {

class Host;
class AudioOutput;
struct Game;

// Returns the exit status: 0 at the end of a script or on Quit, 1 after a
// fatal message, 2 for a script that cannot be read. With `audio` (--sound
// and an output that opened) the FM chip answers the ports and its sound,
// rendered in virtual time, goes to `audio` at every sync of the machine.
// `watch` learns of the game once it stands, and of its end (null).
// `gameEnded` hears of every end of a game with a score (the page offers it
// to the hall of fame).
int runKorvalix(const Options& options, Host& host, AudioOutput* audio = nullptr,
                const std::function<void(const Game*)>& watch = {},
                const std::function<void(const Game&)>& gameEnded = {});

// Written by both hosts: the screenshot of what is on the screen now.
bool writeScreenshot(const Game& game, const std::filesystem::path& path);

}  // namespace korvalix

#pragma once
// One run of the page, as its program's main() makes it: the URL's
// parameters stand for the command line, the drive is the player's own (kept
// in the browser's IndexedDB) or, for a scripted run, a fresh copy of the
// installed one in memory, and the end of the run is reported to the page as
// window.korvalixResult.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace korvalix {

// Where a run leaves its state dump for the page's result.
inline constexpr const char* pageStateDump = "/run/state.json";

// A URL parameter's value, or nothing when it is absent.
std::optional<std::string> pageParameter(const char* name);

// A fresh copy of the installed drive in memory, with or without its
// pointer file; it never sees or changes the player's scores and speed.
std::filesystem::path freshDrive(bool withPointerFile);

// The run the URL asks for; returns the exit status the native program
// would give.
int runPage();

// Runs `run` and reports its status and the state it dumped (pageStateDump)
// to the page, once, whatever way it ended; returns the status.
int finishPage(const std::function<int()>& run);

}  // namespace korvalix

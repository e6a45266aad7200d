#pragma once
// The window's side of the hall of fame ([online] in korvalix.ini): a ticket
// from the server as the program starts (its seed is the run's), the run
// kept in the player's folder whenever a game ends with a score, and
// `korvalix --submit`, which sends the last run. Nothing leaves the machine
// unless the player set `submit` and `server`.
#include <filesystem>
#include <optional>
#include <string>

namespace korvalix {

enum class SubmitChoice { never, ask, always };

struct OnlineSettings {
    std::string server;  // http:// or https://host[:port][/path]
    SubmitChoice submit = SubmitChoice::never;
};

struct OnlineTicket {
    std::string ticket;
    long seed = 0;
};

// What a run needs to be sent: everything the server replays it with.
struct RunToSend {
    std::string server;
    std::string ticket;
    std::string script;
    int speed = -1;  // speed.cfg as the run began; -1: the shipped one
    bool sound = false;
    std::string build;
    int bestScore = 0;
};

// POST /api/tickets, waiting a few seconds at most; nothing when the server
// cannot be reached or answers otherwise (the game plays on without one).
std::optional<OnlineTicket> askForTicket(const std::string& server, std::string& problem);

// The run kept for `korvalix --submit`: last-run.json in the player's folder,
// replaced whole.
std::filesystem::path lastRunPath();
bool keepRun(const RunToSend& run);
std::optional<RunToSend> keptRun(std::string& problem);

// POST /api/runs, then the verdict (GET /api/runs/ID) for up to a minute;
// prints what happened. Returns the exit status: 0 verified, 1 otherwise.
int sendRun(const RunToSend& run);

// korvalix --submit: the kept run, sent.
int submitKeptRun();

// speed.cfg of a drive's game folder, -1 when it cannot be read.
int speedOnDrive(const std::filesystem::path& drive);

}  // namespace korvalix

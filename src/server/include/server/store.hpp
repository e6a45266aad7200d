#pragma once
// Where the hall of fame keeps everything: tickets, runs, their results and
// the queue of runs waiting to be replayed. Two stores behave the same:
// SQLite (one machine) and PostgreSQL (API instances and workers on many).
// API instances keep nothing of their own, so any of them can answer any
// request, and a worker anywhere can take any job.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvalix::server {

using Millis = int64_t;  // milliseconds since 1970, UTC

struct Ticket {
    std::string id;
    int64_t seed = 0;
    Millis issued = 0;
    Millis expires = 0;
};

// What a run carries: everything the replay needs, nothing it could fake.
struct NewRun {
    std::string id;
    std::string ticket;
    std::string script;
    int speed = 0;      // speed.cfg when the run began
    bool sound = false;  // the game's sound switch (it changes the timing)
    std::string build;   // `korvalix --version` of the program that played
    Millis submitted = 0;
};

enum class TicketProblem { none, unknown, used, expired };

struct GameResult {
    int score = 0;
    int players = 1;
    std::vector<std::string> names;
};

struct RunView {
    std::string id;
    std::string status;  // queued, verified or refused
    std::string reason;
    std::vector<GameResult> results;
    // What a replay of it needs beside the script (watching it in the page).
    int64_t seed = 0;
    int speed = 0;
    bool sound = false;
};

struct ScoreRow {
    int rank = 0;
    int score = 0;
    std::vector<std::string> names;
    std::string run;
    Millis at = 0;
};

// A run a worker has taken: the ticket's seed and times come with it.
struct Job {
    std::string run;
    std::string script;
    int speed = 0;
    bool sound = false;
    std::string build;
    int64_t seed = 0;
    Millis ticketIssued = 0;
    Millis submitted = 0;
};

// Where a room of the netplay relay lives: the instance that holds it and
// the relay address players reach that instance at.
struct RoomPlace {
    std::string instance;
    std::string url;
};

struct Verdict {
    bool verified = false;
    std::string reason;                // why it was refused
    std::vector<GameResult> results;  // verified: every game end the replay reached
};

// A job held by one worker. finish() stores the verdict and the results in
// one transaction; a claim dropped without finish() (the worker failed) goes
// back to the queue, and so does one whose worker process dies.
class Claim {
public:
    virtual ~Claim() = default;
    const Job& job() const { return job_; }
    virtual void finish(const Verdict& verdict) = 0;

protected:
    Job job_;
};

// The database cannot be reached now: the API answers 503 and tries again
// at the next request.
struct StoreUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Store {
public:
    virtual ~Store() = default;
    virtual void addTicket(const Ticket& ticket) = 0;
    // Uses the ticket up and queues the run, both or neither.
    virtual TicketProblem submitRun(const NewRun& run) = 0;
    virtual std::optional<RunView> findRun(const std::string& id) = 0;
    virtual std::optional<std::string> findScript(const std::string& id) = 0;
    // Best first, ties to the earlier; results since `since` only.
    virtual std::vector<ScoreRow> scores(int players, Millis since, int limit) = 0;
    // The oldest queued run, or none.
    virtual std::unique_ptr<Claim> claimJob() = 0;
    virtual int schemaVersion() = 0;

    // The relay's room directory, for instances of the server that share one
    // database. Each instance renews its row while it lives; one silent for
    // longer than its own `lease` is dead, and so are the rooms it held.
    // Times are the instances' clocks.
    //
    // Renews `instance`'s heartbeat (recording its url and lease) and removes
    // the rows of dead instances, their rooms with them. False when the
    // instance had no row any more (taken for dead while it stalled): its
    // rooms must be recorded again.
    virtual bool renewInstance(const std::string& instance, const std::string& url, Millis now, Millis lease) = 0;
    // A new instance at `url`: an earlier one there (the same server before a
    // restart) took its rooms with it.
    virtual void replaceInstance(const std::string& instance, const std::string& url, Millis now, Millis lease) = 0;
    // The instance stops: its rooms go.
    virtual void removeInstance(const std::string& instance) = 0;
    // Records `code` as held by `instance`; false when the code is taken.
    virtual bool claimRoom(const std::string& code, const std::string& instance, Millis now) = 0;
    virtual void releaseRoom(const std::string& code, const std::string& instance) = 0;
    // The live instance holding `code`, if any.
    virtual std::optional<RoomPlace> findRoom(const std::string& code, Millis now) = 0;
};

// "postgresql://..." or "postgres://...": PostgreSQL; anything else is a
// SQLite file. Runs the migrations the database lacks.
std::unique_ptr<Store> openStore(const std::string& database);
std::unique_ptr<Store> openSqliteStore(const std::filesystem::path& file);
std::unique_ptr<Store> openPostgresStore(const std::string& url);

}  // namespace korvalix::server

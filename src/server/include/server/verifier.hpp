#pragma once
// Replays a run to find its scores: `korvalix --headless` in a child
// process, under limits of memory, CPU and the game's own time, on a fresh
// copy of the shipped drive with the ticket's seed. A fault or a hang of one
// replay costs that one job, never the server.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/store.hpp"

namespace korvalix::server {

struct ReplaySetup {
    std::filesystem::path game;   // the korvalix program
    std::filesystem::path drive;  // the shipped drive (korvalix.dat and KORVALIX/)
};

class Verifier {
public:
    // Reads the game's build identity (`korvalix --version`); throws when the
    // game cannot be run.
    explicit Verifier(ReplaySetup setup);
    const std::string& build() const { return build_; }
    // The shipped speed.cfg's value: a run that does not say starts with it.
    int shippedSpeed() const { return shippedSpeed_; }
    Verdict verify(const Job& job) const;

private:
    ReplaySetup setup_;
    std::string build_;
    int shippedSpeed_ = 0;
};

// Verifying threads: each takes the oldest queued run, replays it and stores
// the verdict, and waits a little when the queue is empty or the database
// is away.
class Workers {
public:
    Workers(Store& store, const Verifier& verifier, int count);
    ~Workers();  // finishes the jobs in hand, then stops

private:
    void work();

    Store& store_;
    const Verifier& verifier_;
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> threads_;
};

// The first line of `korvalix --version`, which the page and the window send
// with every run.
std::string buildIdentity(const std::filesystem::path& game);

}  // namespace korvalix::server

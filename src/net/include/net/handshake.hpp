#pragma once
// Joining a game: the guest or spectator says which build it is, the host
// answers with everything the program reads that could differ (its score
// tables, its speed, the seed, the sound switch) and, for a game under way,
// the keys delivered so far.
#include <functional>
#include <optional>
#include <string>

#include "net/lockstep.hpp"

namespace korvalix::net {

struct Joined {
    Start start;      // the host's files, seed and sound switch
    SessionPlan plan; // for the Lockstep
};

// Waits up to `timeoutMs` (and while `stop` says no) for the host's answer.
// Nothing, with `problem` saying why, when refused or unanswered.
std::optional<Joined> joinSession(Transport& transport, const std::string& build, bool spectator, int timeoutMs,
                                  std::string& problem, const std::function<bool()>& stop = {});

}  // namespace korvalix::net

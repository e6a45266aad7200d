#pragma once
// The hall of fame's requests: tickets, runs, their scripts and results, the
// tables as JSON and as a page of their own.
#include <string>
#include <vector>

#include "server/router.hpp"
#include "server/store.hpp"

namespace korvalix::server {

struct HallOfFameSettings {
    Millis ticketLifetime = 6 * 3600 * 1000;  // long enough for an evening's play
    double postsPerSecond = 10;             // per address and instance; 0: no limit
    double postBurst = 40;
    std::vector<std::string> allowOrigins;  // beside the server's own
    std::string build;                      // what a run that does not say was played with
    int shippedSpeed = 2000;                // what a run that does not say started with
};

// The cap on a request's body: the longest run a ticket allows, as a script.
std::size_t largestRunBody();

void addHallOfFame(Router& router, Store& store, HallOfFameSettings settings);

}  // namespace korvalix::server

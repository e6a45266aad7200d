#pragma once
// Many games on one drive at once: each plays a game that ends with Esc
// (rewriting speed.cfg) and one that crashes (entering its score into
// scores.1), while a reader keeps reading the files every start needs. The
// tally says what a player would have lost. Used by the drive's tests and
// by the soak.
#include <string>

namespace korvalix::testing {

struct SharedDriveTally {
    long entriesMade = 0;         // scores the games should have entered
    long entriesLost = 0;         // of those, missing from the table afterwards
    long pointerFilesDeleted = 0; // rounds after which korvalix.dat was gone
    long reads = 0;               // reads of speed.cfg and korvalix.dat during the rounds
    long emptyOrMissingReads = 0; // of those, ones that found no file or an empty one
    long troubledRuns = 0;        // runs that did not exit 0 with nothing on stderr
    std::string firstTrouble;     // what the first of those said
};

// `games` games at once, `rounds` times over, on a fresh copy of the ready drive.
SharedDriveTally raceGamesOnOneDrive(int games, int rounds);

}  // namespace korvalix::testing

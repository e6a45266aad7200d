// Games sharing one drive: however many end at once, every score is entered,
// korvalix.dat stays, and no reader finds speed.cfg or korvalix.dat missing
// or empty.
#include <gtest/gtest.h>

#include "support/shared_drive.hpp"

namespace korvalix::testing {
namespace {

TEST(SharedDrive, GamesEndingAtOnceLoseNothing) {
    for (const int games : {2, 4, 8}) {
        SCOPED_TRACE(std::to_string(games) + " games");
        const SharedDriveTally tally = raceGamesOnOneDrive(games, 4);
        EXPECT_EQ(tally.entriesLost, 0) << "of " << tally.entriesMade;
        EXPECT_EQ(tally.pointerFilesDeleted, 0);
        EXPECT_EQ(tally.emptyOrMissingReads, 0) << "of " << tally.reads;
        EXPECT_EQ(tally.troubledRuns, 0) << tally.firstTrouble;
        EXPECT_GT(tally.reads, 0);
    }
}

}  // namespace
}  // namespace korvalix::testing

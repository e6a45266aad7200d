#pragma once
// SIGTERM, SIGINT and SIGHUP (a closed terminal) end the program as closing the window does: the hosts
// look at the next poll or scan-out and end the game through its normal
// exit, so the requested outputs are written and the status is 0. A second
// signal ends the program at once, should the first not be looked at.
// SIGPIPE is ignored: a write to a reader that is gone fails with a message
// and status 1, and the other outputs are still written.
namespace korvalix {

void catchStopSignals();
bool stopRequested();

}  // namespace korvalix

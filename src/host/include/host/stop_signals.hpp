#pragma once
// SIGTERM and SIGINT end the program as closing the window does: the hosts
// look at the next poll or scan-out and end the game through its normal
// exit, so the requested outputs are written and the status is 0. A second
// signal ends the program at once, should the first not be looked at.
namespace korvalix {

void catchStopSignals();
bool stopRequested();

}  // namespace korvalix

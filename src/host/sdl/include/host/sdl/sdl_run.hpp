#pragma once
// A run in the window: korvalix.ini under the command line, the window, the
// speakers, and what the player changed of the window written back at the end.
#include "host/options.hpp"

namespace korvalix {

int runWindow(Options options);

}  // namespace korvalix

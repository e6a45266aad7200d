#pragma once
// The whole program in the test's own process, as `korvalix --headless` runs
// it: the command line's options in; the exit status, the state dump, the
// screen dump and what it wrote on stderr out.
#include <string>

#include "host/options.hpp"
#include "support/scratch_drive.hpp"

namespace korvalix::testing {

struct ProgramRun {
    int status = -1;
    std::string state;   // the --dump-state JSON
    std::string screen;  // the --dump-screen bytes
    std::string errors;  // stderr
};

// Runs on `drive` with `keys` as the key script (written beside the drive).
// `options` adds what the test needs (--seed, --sound, --audio-out, --show...);
// the dumps go beside the drive unless the options name files for them.
ProgramRun runHeadless(const ScratchDrive& drive, const std::string& keys, Options options = {});

}  // namespace korvalix::testing

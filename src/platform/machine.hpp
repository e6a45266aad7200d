#pragma once
// The services the game calls, bundled: the PC it runs on.
#include <filesystem>
#include <string>

#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/keyboard.hpp"
#include "platform/ports.hpp"
#include "platform/rnd.hpp"
#include "platform/screen.hpp"

namespace korvalix {

class Host;

struct Machine {
    explicit Machine(std::filesystem::path driveDirectory)
        : screen(clock), keyboard(clock), files(std::move(driveDirectory), clock), ports(clock) {}

    // Counted empty loop of `iterations` passes (none when below 1).
    void emptyLoop(long iterations) {
        if (iterations > 0) clock.advance(iterations * cost::emptyLoopIteration);
    }

    // Hand the machine to a host: scan-outs and polls go through it.
    void attachHost(Host* host);

    Clock clock;
    Screen screen;
    Keyboard keyboard;
    Files files;
    Ports ports;
    Rnd rnd;
    std::string lastPicture;  // the last picture loaded, for dumps
};

}  // namespace korvalix

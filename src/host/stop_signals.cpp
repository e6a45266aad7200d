#include "host/stop_signals.hpp"

#include <csignal>

namespace korvalix {

namespace {

volatile std::sig_atomic_t stopSignal = 0;

void noteStop(int signal) { stopSignal = signal; }

}  // namespace

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = noteStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;  // the second one is the default: the end
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);  // the terminal closed
    // A reader that went away (`--dump-screen /dev/stdout | head`) makes a
    // write fail with a message, not the program end without its outputs.
    std::signal(SIGPIPE, SIG_IGN);
}

bool stopRequested() { return stopSignal != 0; }

}  // namespace korvalix

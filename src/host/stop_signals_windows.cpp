// Ctrl+C, Ctrl+Break and a console closed, logged off or shut down end the
// program as SIGTERM does on Linux: the hosts see it at the next poll or
// scan-out and end the game through its normal exit. A second Ctrl+C ends it
// at once. Windows runs the handler on a thread of its own; the flag is all
// it touches. For a close, log-off or shut-down Windows ends the process when
// the handler returns, so the handler waits for the game to finish its
// outputs: the program's own end, on the main thread, ends the wait.
#include "host/stop_signals.hpp"

#include <windows.h>

#include <atomic>

namespace korvalix {

namespace {

std::atomic<bool> stopSignal{false};

BOOL WINAPI noteStop(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            if (stopSignal.exchange(true)) return FALSE;  // the second one: the default, the end
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            stopSignal = true;
            // Windows gives a closing console about five seconds.
            Sleep(4500);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void catchStopSignals() { SetConsoleCtrlHandler(noteStop, TRUE); }

bool stopRequested() { return stopSignal; }

}  // namespace korvalix

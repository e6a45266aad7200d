#pragma once
// The moments at which the machine meets the world outside: every keyboard
// poll, every step of a wait and every 70 Hz scan-out of virtual time. The
// machine's `sync` does all that happens then, in one order.
namespace korvalix {

enum class SyncCause {
    poll,       // the game polls the keyboard
    keyWait,    // a step of a wait that only a key ends
    timedWait,  // a step of a wait of n seconds (or until a key)
    scanOut,    // a 70 Hz scan-out of virtual time, whatever the game is doing
};

class SyncPoint {
public:
    virtual void sync(SyncCause cause) = 0;

protected:
    ~SyncPoint() = default;
};

}  // namespace korvalix

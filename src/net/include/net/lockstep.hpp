#pragma once
// Two machines, one keyboard. Both run the whole game; they agree only on
// the keys: which keys enter the queue, and at which tick of virtual time
// (a 70 Hz scan-out). A key pressed at tick c is scheduled for tick c +
// delay; the keys of tick T enter both queues, the host's before the
// guest's, at the first poll or key wait at or after T, and neither machine
// goes past that point before it holds the other's keys for T. Spectators
// and a guest who rejoins replay the session's delivered keys from the
// start at full speed, then follow it live.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "net/messages.hpp"
#include "net/transport.hpp"
#include "platform/clock.hpp"
#include "platform/key_source.hpp"
#include "platform/keyboard.hpp"

namespace korvalix {
struct Game;
}

namespace korvalix::net {

enum class Seat { host, guest, spectator };

// The tick: one 70 Hz scan-out of virtual time.
inline constexpr double tickMs = 1000.0 / 70.0;
// A state hash is exchanged once a second.
inline constexpr uint64_t hashEveryTicks = 70;
// A peer heard of for this long is gone; a guest who left may come back
// within `rejoinMs`.
inline constexpr int64_t silenceMs = 5000;
inline constexpr int64_t rejoinMs = 60000;
// A wait for the other pilot is shown once it lasts this long.
inline constexpr int64_t stallShownMs = 250;

// What the rest of the program does for the session.
struct LockstepHooks {
    std::function<void(const std::string&)> status;  // the title bar or page ("" when nothing to say)
    std::function<void()> keepAlive;                 // the host's own events, during a wait
    std::function<void(bool)> catchingUp;            // full speed from true until false
    // Real time spent waiting for the other: a paced host lets it pass
    // instead of racing to make it up, which would only wait again.
    std::function<void(int64_t milliseconds)> waited;
    // The two machines disagree: write the key stream and the state dump.
    std::function<void(uint64_t tick)> desync;
    std::function<void()> hostLeft;                 // a guest plays on alone
    std::function<void(const std::string&)> note;   // one line on stderr
};

// What the handshake agreed (net/handshake.hpp).
struct SessionPlan {
    Seat seat = Seat::host;
    uint32_t delay = 1;
    uint64_t joinTick = 0;              // a guest's keys count from here
    std::vector<TickKeys> history;      // delivered ticks to replay first
    std::vector<Bytes> early;           // messages that came with the handshake
    std::optional<PeerId> other;        // the other pilot's peer
    Start offer;                        // host: what a peer joining later gets
};

struct SessionFigures {
    uint64_t ticks = 0;           // ticks delivered
    double stallSeconds = 0;      // real time spent waiting for the other
    uint64_t payloadBytes = 0;    // the messages' own bytes sent
    uint64_t transportBytes = 0;  // with the transport's framing
    uint32_t delay = 0;           // the input delay now, in ticks
    uint32_t largestDelay = 0;
    double roundTripMs = 0;
    double jitterMs = 0;
    double realSeconds = 0;
};

class Lockstep final : public KeySource {
public:
    Lockstep(Game& game, Transport& transport, SessionPlan plan, std::unique_ptr<KeySource> local,
             LockstepHooks hooks);
    ~Lockstep() override;

    void feed(Keyboard& keyboard, SyncCause cause) override;
    void beginTimedWait() override;
    void typed(const KeyString& key) override;

    // Host, before the game starts: waits for a guest, answering spectators
    // and refusing what cannot join. False when `stop` said so first.
    bool waitForGuest(const std::function<bool()>& stop);

    SessionFigures figures() const;
    // Tests only: flip one bit of the game record when tick `tick` is delivered.
    void flipBitAt(uint64_t tick) { flipAt_ = tick; }

private:
    uint64_t currentTick() const;
    void service(int timeoutMs);
    void handle(const NetEvent& event);
    void handleMessage(PeerId peer, const Message& message);
    void handleHello(PeerId peer, const Hello& hello);
    void takeKeys(const Keys& keys);
    void publishUpTo(uint64_t tick);
    bool handCounts() const;
    void gatherLocal(SyncCause cause);
    void localEnded();
    void deliverUpTo(uint64_t tick, Keyboard& keyboard);
    bool ready(uint64_t tick) const;
    TickKeys merge(uint64_t tick);
    void waitFor(uint64_t tick);
    void maybeSendKeys();
    void sendKeys();
    void sendReliable(PeerId peer, const Message& message);
    void sendToSpectators();
    void takeHash(uint64_t tick);
    void compareHashes(uint64_t tick);
    [[noreturn]] void desync(uint64_t tick);
    void otherLeft(const std::string& why);
    void adaptDelay();
    void setEnd(uint64_t tick);
    [[noreturn]] void finish();
    void say(const std::string& status);
    bool otherPresent(uint64_t tick) const { return tick >= otherFrom_ && tick < otherUntil_; }
    bool mePresent(uint64_t tick) const { return plan_.seat != Seat::spectator && tick >= meFrom_; }

    Game& game_;
    Transport& net_;
    SessionPlan plan_;
    std::unique_ptr<KeySource> local_;
    LockstepHooks hooks_;
    Clock handClock_;
    Keyboard hand_{handClock_};  // where the local source puts its keys
    bool localDone_ = false;

    uint32_t delay_;
    std::optional<DelayChange> delayChange_;
    std::vector<TickKeys> mine_;  // my keys, tick by tick from 0
    uint64_t published_ = 0;
    TickKeys pending_;
    uint64_t meFrom_ = 0;
    std::vector<TickKeys> theirs_;  // the other's keys from theirsBase_
    uint64_t theirsBase_ = 0;
    uint64_t theirsEnd_ = 0;
    uint64_t otherFrom_ = 0;
    uint64_t otherUntil_ = UINT64_MAX;
    uint64_t otherAck_ = 0;  // how many of my ticks the other holds
    std::optional<PeerId> other_;
    int64_t lastHeard_ = 0;
    int64_t leftAt_ = -1;
    std::vector<TickKeys> delivered_;
    uint64_t historyEnd_ = 0;  // delivered_ up to here came from the history
    std::vector<TickKeys> history_;
    std::map<PeerId, uint64_t> spectators_;  // host: each one's next tick to send
    std::set<PeerId> greeting_;              // host: joined, no Hello yet
    std::optional<uint64_t> myEnd_, theirEnd_, endTick_;
    std::map<uint64_t, uint64_t> myHashes_, theirHashes_;
    std::optional<uint64_t> flipAt_;
    bool catchingUp_ = false;
    uint64_t lastTick_ = UINT64_MAX;
    unsigned syncsSinceService_ = 0;
    int64_t lastSent_ = 0;
    uint64_t publishedAtSend_ = UINT64_MAX;
    // The round trip, from the stamps the keys carry.
    uint16_t echo_ = 0;
    int64_t echoArrived_ = -1;
    double roundTrip_ = -1, jitter_ = 0;
    int lowerWanted_ = 0;
    // Figures.
    int64_t startedAt_;
    double stallSeconds_ = 0;
    uint64_t payloadBytes_ = 0;
    uint32_t largestDelay_ = 0;
    std::string status_;
};

}  // namespace korvalix::net

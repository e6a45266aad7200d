#include "net/lockstep.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "game/game.hpp"
#include "net/state_hash.hpp"
#include "platform/failure.hpp"

namespace korvalix::net {

namespace {

int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The keys each machine's game reads whatever the screen: they act as on one keyboard.
bool sharedKey(const KeyString& key) {
    return key == keys::esc || key == keys::pause || key == "P" || key == keys::faster || key == keys::slower;
}

// In play the guest flies pilot 2 with the keys that fly pilot 1 at home.
KeyString asPilot2(const KeyString& key) {
    if (key == keys::left) return keys::pilot2Left;
    if (key == keys::right) return keys::pilot2Right;
    if (key == keys::up) return keys::pilot2Up;
    if (key == keys::down) return keys::pilot2Down;
    if (key == keys::del) return keys::pilot2Hover;
    if (key == keys::insert) return keys::pilot2Eject;
    if (key == keys::space || key == keys::enter) return keys::tab;
    return key;
}

constexpr std::size_t mostTicksSent = 2048;
constexpr int64_t resendMs = 15;

}  // namespace

Lockstep::Lockstep(Game& game, Transport& transport, SessionPlan plan, std::unique_ptr<KeySource> local,
                   LockstepHooks hooks)
    : game_(game), net_(transport), plan_(std::move(plan)), local_(std::move(local)), hooks_(std::move(hooks)),
      delay_(std::max<uint32_t>(1, plan_.delay)), startedAt_(nowMs()) {
    other_ = plan_.other;
    lastHeard_ = nowMs();
    largestDelay_ = delay_;
    history_ = std::move(plan_.history);
    historyEnd_ = history_.size();
    if (plan_.seat == Seat::guest) {
        // Before the join tick the guest had no hand in the game.
        meFrom_ = plan_.joinTick;
        mine_.resize(meFrom_);
        published_ = meFrom_;
        otherAck_ = historyEnd_;
        theirsBase_ = theirsEnd_ = historyEnd_;
    }
    if (plan_.seat == Seat::spectator) otherUntil_ = 0;
    for (const Bytes& bytes : plan_.early) {
        try {
            handleMessage(other_.value_or(0), decode(bytes));
        } catch (const BadMessage&) {
        }
    }
    plan_.early.clear();
}

// Before going, the other machine gets every tick this one published: on a
// lossy line the last packets may be lost, and the other would otherwise
// wait for them until it took this machine for gone.
Lockstep::~Lockstep() {
    // The game that owns this key source is being taken down around it, and so
    // may the host: a desync or a note that arrives while the last ticks go
    // out must reach neither (a state dump here read a game half destroyed).
    hooks_ = LockstepHooks{};
    try {
        const int64_t began = nowMs();
        while (other_ && plan_.seat != Seat::spectator && otherAck_ < published_ && nowMs() - began < 2000) {
            maybeSendKeys();
            service(5);
        }
    } catch (...) {
        // A desync or an end said now changes nothing: this machine is leaving.
    }
}

uint64_t Lockstep::currentTick() const { return uint64_t(game_.machine.clock.now() / cost::scanOut); }

void Lockstep::say(const std::string& status) {
    if (status == status_) return;
    status_ = status;
    if (hooks_.status) hooks_.status(status);
}

bool Lockstep::waitForGuest(const std::function<bool()>& stop) {
    const int64_t began = nowMs();
    while (!other_) {
        if (stop && stop()) return false;
        if (hooks_.keepAlive) hooks_.keepAlive();
        service(50);
    }
    lastHeard_ = nowMs();
    pending_.clear();  // what was typed before the game began is no part of it
    if (hooks_.waited) hooks_.waited(nowMs() - began);
    return true;
}

void Lockstep::feed(Keyboard& keyboard, SyncCause cause) {
    const uint64_t tick = currentTick();
    if (tick != lastTick_ || ++syncsSinceService_ >= 256) {
        syncsSinceService_ = 0;
        service(0);
    }
    publishUpTo(tick);
    if (cause == SyncCause::poll || cause == SyncCause::keyWait) {
        gatherLocal(cause);
        deliverUpTo(tick, keyboard);
    }
    maybeSendKeys();
    lastTick_ = tick;
}

void Lockstep::beginTimedWait() {
    if (local_ && !localDone_) {
        try {
            local_->beginTimedWait();
        } catch (const ProgramEnd&) {
            localEnded();
        }
    }
}

// A guest catching up has no hand in the game until its join tick: what it
// presses before then would all land on that one tick.
bool Lockstep::handCounts() const {
    return plan_.seat != Seat::spectator && !localDone_ && currentTick() + delay_ >= meFrom_;
}

void Lockstep::typed(const KeyString& key) {
    if (handCounts()) pending_.push_back(key);
}

void Lockstep::gatherLocal(SyncCause cause) {
    if (!local_ || !handCounts()) return;
    try {
        local_->feed(hand_, cause);
    } catch (const ProgramEnd&) {
        localEnded();
        return;
    }
    while (hand_.waiting() > 0) pending_.push_back(hand_.pollKey());
}

// The local script is used up: what it gave is published, and the session
// ends at the first tick without it, on both machines.
void Lockstep::localEnded() {
    localDone_ = true;
    if (plan_.seat == Seat::spectator) {
        setEnd(std::max<uint64_t>(currentTick(), delivered_.size()));
        return;
    }
    mine_.push_back(std::move(pending_));
    pending_.clear();
    ++published_;
    myEnd_ = published_;
    if (other_) sendReliable(*other_, End{*myEnd_});
    sendKeys();
    setEnd(*myEnd_);
}

void Lockstep::setEnd(uint64_t tick) {
    if (!endTick_ || tick < *endTick_) endTick_ = tick;
}

void Lockstep::publishUpTo(uint64_t tick) {
    if (plan_.seat == Seat::spectator) return;
    if (delayChange_ && tick >= delayChange_->tick) {
        delay_ = delayChange_->delay;
        largestDelay_ = std::max(largestDelay_, delay_);
        delayChange_.reset();
    }
    uint64_t until = tick + delay_;
    if (myEnd_) until = std::min(until, *myEnd_);
    while (published_ < until) {
        mine_.push_back(std::move(pending_));
        pending_.clear();
        ++published_;
    }
}

bool Lockstep::ready(uint64_t tick) const {
    if (tick < historyEnd_) return true;
    if (plan_.seat == Seat::spectator) return false;
    if (mePresent(tick) && tick >= published_) return false;
    if (otherPresent(tick) && tick >= theirsEnd_) return false;
    return true;
}

TickKeys Lockstep::merge(uint64_t tick) {
    if (tick < historyEnd_) return history_[tick];
    const bool host = plan_.seat == Seat::host;
    TickKeys mine = mePresent(tick) ? mine_[tick] : TickKeys{};
    TickKeys theirs = otherPresent(tick) ? theirs_[tick - theirsBase_] : TickKeys{};
    TickKeys hostKeys = host ? std::move(mine) : std::move(theirs);
    TickKeys guestKeys = host ? std::move(theirs) : std::move(mine);
    const bool both = mePresent(tick) && otherPresent(tick);
    TickKeys merged;
    // With both pilots on line: each types their own name, the host steers
    // the title menu, the guest flies pilot 2 with their own pilot 1 keys.
    // Alone, a machine is one keyboard for both pilots, as at home.
    for (KeyString& key : hostKeys) {
        if (both && game_.namingPilot == 2) continue;
        merged.push_back(std::move(key));
    }
    for (KeyString& key : guestKeys) {
        if (both) {
            if (game_.namingPilot == 1) continue;
            if (game_.namingPilot == 0) {
                if (game_.state.playerCount == 0 && !sharedKey(key)) continue;
                if (game_.state.playerCount != 0 && game_.phase != Phase::screens) key = asPilot2(key);
            }
        }
        merged.push_back(std::move(key));
    }
    return merged;
}

void Lockstep::deliverUpTo(uint64_t tick, Keyboard& keyboard) {
    const std::size_t before = delivered_.size();
    while (delivered_.size() <= tick) {
        const uint64_t next = delivered_.size();
        if (endTick_ && next >= *endTick_) finish();
        if (next % hashEveryTicks == 0 && !myHashes_.count(next)) takeHash(next);
        if (flipAt_ && next == *flipAt_) {
            game_.state.score ^= 1;
            flipAt_.reset();
        }
        if (!ready(next)) waitFor(next);
        if (endTick_ && next >= *endTick_) finish();
        TickKeys keys = merge(next);
        for (const KeyString& key : keys) keyboard.deliver(key);
        delivered_.push_back(std::move(keys));
    }
    const bool behind = plan_.seat == Seat::guest ? delivered_.size() < historyEnd_
                                                  : historyEnd_ > delivered_.size() + 35;
    if (behind != catchingUp_) {
        catchingUp_ = behind;
        if (hooks_.catchingUp) hooks_.catchingUp(behind);
    }
    if (delivered_.size() != before) sendToSpectators();
}

void Lockstep::waitFor(uint64_t tick) {
    const int64_t began = nowMs();
    int64_t lastAlive = began;
    while (!ready(tick)) {
        if (endTick_ && tick >= *endTick_) break;
        service(5);
        const int64_t now = nowMs();
        maybeSendKeys();
        if (other_ && now - lastHeard_ > silenceMs) otherLeft("went silent");
        if (plan_.seat == Seat::spectator && !other_) {
            // The host is gone: the game ends where its keys end.
            setEnd(std::max(tick, historyEnd_));
            break;
        }
        if (now - began > stallShownMs) {
            std::string text = plan_.seat == Seat::spectator ? "waiting for the game" : "waiting for the other pilot";
            if (roundTrip_ >= 0) text += " (round trip " + std::to_string(int(std::lround(roundTrip_))) + " ms)";
            say(text);
        }
        if (now - lastAlive >= 20) {
            lastAlive = now;
            if (hooks_.keepAlive) hooks_.keepAlive();
        }
    }
    stallSeconds_ += double(nowMs() - began) / 1000.0;
    if (hooks_.waited) hooks_.waited(nowMs() - began);
    if (status_.rfind("waiting", 0) == 0) say("");
}

void Lockstep::service(int timeoutMs) {
    std::optional<NetEvent> event = net_.next(timeoutMs);
    while (event) {
        handle(*event);
        event = net_.next(0);
    }
    if (plan_.seat == Seat::host && !other_ && leftAt_ >= 0 && nowMs() - leftAt_ > rejoinMs && !status_.empty() &&
        status_.find("rejoin") != std::string::npos)
        say("playing alone: your left-hand keys fly pilot 2");
}

void Lockstep::handle(const NetEvent& event) {
    switch (event.kind) {
        case NetEvent::Kind::joined:
            if (plan_.seat == Seat::host) greeting_.insert(event.peer);
            return;
        case NetEvent::Kind::left:
            greeting_.erase(event.peer);
            spectators_.erase(event.peer);
            if (other_ && event.peer == *other_) otherLeft("left");
            return;
        case NetEvent::Kind::message: break;
    }
    Message message;
    try {
        message = decode(event.bytes);
    } catch (const BadMessage& bad) {
        if (hooks_.note) hooks_.note(std::string("a broken message from the other side (") + bad.what() + "), ignored");
        return;
    }
    handleMessage(event.peer, message);
}

void Lockstep::handleMessage(PeerId peer, const Message& message) {
    const bool fromOther = other_ && peer == *other_;
    if (fromOther) lastHeard_ = nowMs();
    if (const auto* hello = std::get_if<Hello>(&message)) {
        if (plan_.seat == Seat::host && greeting_.erase(peer)) handleHello(peer, *hello);
        return;
    }
    if (!fromOther) return;
    if (const auto* keys = std::get_if<Keys>(&message)) {
        takeKeys(*keys);
    } else if (const auto* more = std::get_if<History>(&message)) {
        if (plan_.seat == Seat::spectator && more->first == history_.size()) {
            history_.insert(history_.end(), more->ticks.begin(), more->ticks.end());
            historyEnd_ = history_.size();
        }
    } else if (const auto* hash = std::get_if<StateHash>(&message)) {
        theirHashes_[hash->tick] = hash->hash;
        compareHashes(hash->tick);
    } else if (const auto* end = std::get_if<End>(&message)) {
        theirEnd_ = end->tick;
        setEnd(end->tick);
    } else if (const auto* change = std::get_if<DelayChange>(&message)) {
        if (plan_.seat == Seat::guest) delayChange_ = *change;
    } else if (const auto* other = std::get_if<Desync>(&message)) {
        desync(other->tick);
    }
}

void Lockstep::handleHello(PeerId peer, const Hello& hello) {
    const std::string& build = plan_.offer.build;
    if (hello.protocol != protocolVersion || hello.build != build) {
        sendReliable(peer, Refusal{"this game is " + build + "; yours is " + hello.build +
                                   ": both pilots need the same build"});
        return;
    }
    // A second pilot coming back while its old connection has gone quiet
    // (its machine crashed and came back): the old one is gone.
    if (!hello.spectator && other_ && nowMs() - lastHeard_ > 1000) otherLeft("went silent");
    if (!hello.spectator && other_) {
        sendReliable(peer, Refusal{"this game already has its second pilot (join with --watch to watch it)"});
        return;
    }
    if (!hello.spectator && leftAt_ >= 0 && nowMs() - leftAt_ > rejoinMs) {
        sendReliable(peer, Refusal{"this game has gone on without a second pilot for more than a minute"});
        return;
    }
    Start start = plan_.offer;
    start.delay = delay_;
    const uint64_t have = delivered_.size();
    start.historyTicks = have;
    const bool first = !hello.spectator && leftAt_ < 0 && have == 0 && published_ == 0;
    // A guest coming back joins a second from now: the host flies on alone
    // until then while the guest replays the game so far.
    start.joinTick = hello.spectator || first ? 0 : std::max<uint64_t>(published_, currentTick() + delay_) + 70;
    sendReliable(peer, start);
    for (uint64_t from = 0; from < have; from += mostTicksInMessage) {
        const uint64_t to = std::min<uint64_t>(have, from + mostTicksInMessage);
        sendReliable(peer, History{from, std::vector<TickKeys>(delivered_.begin() + long(from), delivered_.begin() + long(to))});
    }
    for (const auto& [tick, hash] : myHashes_) sendReliable(peer, StateHash{tick, hash});
    if (hello.spectator) {
        spectators_[peer] = have;
        if (endTick_) sendReliable(peer, End{*endTick_});
        if (hooks_.note) hooks_.note("a spectator joined");
        return;
    }
    other_ = peer;
    lastHeard_ = nowMs();
    otherFrom_ = start.joinTick;
    otherUntil_ = UINT64_MAX;
    theirs_.clear();
    theirsBase_ = theirsEnd_ = start.joinTick;
    otherAck_ = have;
    theirHashes_.clear();
    theirEnd_.reset();
    if (!first) {
        say("");
        if (hooks_.note) hooks_.note("the second pilot is back from tick " + std::to_string(start.joinTick));
    }
}

void Lockstep::takeKeys(const Keys& keys) {
    if (keys.first <= theirsEnd_) {
        for (std::size_t i = 0; i < keys.ticks.size(); ++i) {
            const uint64_t tick = keys.first + i;
            if (tick < theirsEnd_) continue;
            if (tick >= otherUntil_) break;
            theirs_.push_back(keys.ticks[i]);
            ++theirsEnd_;
        }
    }
    otherAck_ = std::max(otherAck_, std::min(keys.ack, published_));
    const int64_t now = nowMs();
    // The round trip: our stamp came back, held `echoAge` ms on the other side.
    if (keys.echo != 0 || keys.echoAge != 0) {
        const int sample = int(uint16_t(uint16_t(now) - keys.echo - keys.echoAge));
        if (sample >= 0 && sample < 10000) {
            if (roundTrip_ < 0) {
                roundTrip_ = sample;
                jitter_ = sample / 2.0;
            } else {
                jitter_ += (std::abs(sample - roundTrip_) - jitter_) / 4.0;
                roundTrip_ += (sample - roundTrip_) / 8.0;
            }
        }
    }
    echo_ = keys.stamp;
    echoArrived_ = now;
}

// New ticks go out at once (as often as the transport takes them); the
// last ones again every little while, for a packet that was lost.
void Lockstep::maybeSendKeys() {
    const int64_t sinceSent = nowMs() - lastSent_;
    if (sinceSent < net_.shortestSendMs()) return;
    if (published_ != publishedAtSend_ || sinceSent >= resendMs) sendKeys();
}

void Lockstep::sendKeys() {
    if (!other_ || plan_.seat == Seat::spectator) return;
    Keys keys;
    keys.ack = theirsEnd_;
    keys.first = std::max(otherAck_, meFrom_);
    const uint64_t last = std::min<uint64_t>(published_, keys.first + mostTicksSent);
    if (keys.first < last) keys.ticks.assign(mine_.begin() + long(keys.first), mine_.begin() + long(last));
    const int64_t now = nowMs();
    // Zero stands for "no stamp yet".
    keys.stamp = uint16_t(now) ? uint16_t(now) : 1;
    if (echoArrived_ >= 0) {
        keys.echo = echo_;
        keys.echoAge = uint16_t(std::min<int64_t>(now - echoArrived_, 0xFFFF));
    }
    const Bytes bytes = encode(keys);
    payloadBytes_ += bytes.size();
    net_.send(*other_, bytes, false);
    lastSent_ = now;
    publishedAtSend_ = published_;
}

void Lockstep::sendReliable(PeerId peer, const Message& message) {
    const Bytes bytes = encode(message);
    payloadBytes_ += bytes.size();
    net_.send(peer, bytes, true);
}

void Lockstep::sendToSpectators() {
    for (auto& [peer, next] : spectators_) {
        if (next >= delivered_.size()) continue;
        const uint64_t to = std::min<uint64_t>(delivered_.size(), next + mostTicksInMessage);
        sendReliable(peer, History{next, std::vector<TickKeys>(delivered_.begin() + long(next), delivered_.begin() + long(to))});
        next = to;
    }
}

void Lockstep::takeHash(uint64_t tick) {
    const uint64_t hash = stateHash(game_);
    myHashes_[tick] = hash;
    const StateHash message{tick, hash};
    if (other_ && plan_.seat != Seat::spectator) sendReliable(*other_, message);
    if (plan_.seat == Seat::host)
        for (const auto& [peer, next] : spectators_) sendReliable(peer, message);
    compareHashes(tick);
    if (plan_.seat == Seat::host && tick > 0) adaptDelay();
}

void Lockstep::compareHashes(uint64_t tick) {
    auto mine = myHashes_.find(tick);
    auto theirs = theirHashes_.find(tick);
    if (mine == myHashes_.end() || theirs == theirHashes_.end()) return;
    const bool same = mine->second == theirs->second;
    theirHashes_.erase(theirs);
    if (!same) desync(tick);
}

void Lockstep::desync(uint64_t tick) {
    if (other_ && plan_.seat != Seat::spectator) {
        sendReliable(*other_, Desync{tick});
        service(0);
    }
    if (hooks_.desync) hooks_.desync(tick);
    const double second = double(tick) / 70.0;
    char when[32];
    std::snprintf(when, sizeof when, "%.2f", second);
    throw ProgramEnd{1, std::string("the two machines no longer play the same game (their states differ at tick ") +
                            std::to_string(tick) + ", " + when + " s of game time); this build or machine "
                            "plays differently: the key stream and the state are written beside the drive"};
}

void Lockstep::otherLeft(const std::string& why) {
    if (!other_) return;
    net_.drop(*other_);
    other_.reset();
    // What the other sent before leaving still counts: a machine that ended
    // its script leaves once it has played every tick it published.
    otherUntil_ = std::max({uint64_t(delivered_.size()), theirsEnd_, otherFrom_});
    leftAt_ = nowMs();
    switch (plan_.seat) {
        case Seat::host:
            say("the second pilot " + why + ": your left-hand keys fly pilot 2 (they may rejoin within a minute)");
            if (hooks_.note) hooks_.note("the second pilot " + why + " at tick " + std::to_string(otherUntil_) + "; playing on alone");
            break;
        case Seat::guest:
            say("the host " + why + ": your left-hand keys fly pilot 2, the score goes into your own table");
            if (hooks_.note) hooks_.note("the host " + why + " at tick " + std::to_string(otherUntil_) + "; playing on alone");
            if (hooks_.hostLeft) hooks_.hostLeft();
            break;
        case Seat::spectator:
            if (hooks_.note) hooks_.note("the host " + why + "; the game ends where its keys end");
            break;
    }
}

// The smallest delay that never stalls on a steady link: half the round
// trip plus its jitter (the round trip's mean deviation), rounded up to a
// tick, and one tick for the packet that carries it. Raised at once, lowered one tick at a time, at a tick
// both machines know in advance.
void Lockstep::adaptDelay() {
    if (!other_ || roundTrip_ < 0 || delayChange_) return;
    const uint32_t wanted = std::clamp<uint32_t>(uint32_t(std::ceil((roundTrip_ / 2 + jitter_) / tickMs)) + 1, 1, 60);
    uint32_t next = delay_;
    if (wanted > delay_) {
        next = wanted;
        lowerWanted_ = 0;
    } else if (wanted < delay_ && ++lowerWanted_ >= 3) {
        next = delay_ - 1;
        lowerWanted_ = 0;
    }
    if (next == delay_) return;
    const DelayChange change{currentTick() + 2 * std::max(delay_, next) + 2, next};
    delayChange_ = change;
    sendReliable(*other_, change);
}

void Lockstep::finish() {
    // Spectators get everything up to the end, then the end itself.
    sendToSpectators();
    for (const auto& [peer, next] : spectators_) sendReliable(peer, End{*endTick_});
    if (other_ && myEnd_) sendReliable(*other_, End{*myEnd_});
    sendKeys();
    throw ProgramEnd{0};
}

SessionFigures Lockstep::figures() const {
    SessionFigures f;
    f.ticks = delivered_.size();
    f.stallSeconds = stallSeconds_;
    f.payloadBytes = payloadBytes_;
    f.transportBytes = net_.bytesSent();
    f.delay = delay_;
    f.largestDelay = largestDelay_;
    f.roundTripMs = roundTrip_;
    f.jitterMs = jitter_;
    f.realSeconds = double(nowMs() - startedAt_) / 1000.0;
    return f;
}

}  // namespace korvalix::net

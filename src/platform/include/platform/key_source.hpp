#pragma once
// Where the keys come from: the host's live keyboard, a key script, or a
// hand that plays unattended (the autopilot of the tests and tools, the
// soak's random keys). The keyboard asks its one source at every sync.
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "platform/key_string.hpp"
#include "platform/sync.hpp"

namespace korvalix {

class Keyboard;

class KeySource {
public:
    virtual ~KeySource() = default;
    // At every sync, after the host has delivered its events: put into the
    // keyboard's queue (Keyboard::deliver) what arrives now.
    virtual void feed(Keyboard& keyboard, SyncCause cause) = 0;
    // A wait of n seconds begins with nothing queued.
    virtual void beginTimedWait() {}
    // Keys typed on the host reach the queue only from a live source.
    virtual bool live() const { return false; }
    // A key typed on the host while the source is not live: a source that
    // takes the player's keys its own way (netplay) takes it here.
    virtual void typed(const KeyString& key) { (void)key; }
    // What the game was answered: the key (or none) of a poll, or of a step
    // of a wait for a key. A key that ends a wait is answered there, not
    // again at the poll that takes it from the queue.
    virtual void answered(const KeyString& key) { (void)key; }
};

// The host's keyboard: what is typed reaches the queue as it is typed.
class LiveKeys : public KeySource {
public:
    void feed(Keyboard&, SyncCause) override {}
    bool live() const override { return true; }
};

// A key script: one token for every poll and every step of a wait for a key
// that finds the queue empty; a timed wait takes none and lasts its whole
// time. When the tokens are used up the program ends (ProgramEnd) at the
// next poll or wait.
class ScriptKeys : public KeySource {
public:
    explicit ScriptKeys(std::vector<ScriptRun> runs);
    explicit ScriptKeys(const std::vector<ScriptToken>& tokens);
    void feed(Keyboard& keyboard, SyncCause cause) override;
    void beginTimedWait() override;

private:
    bool usedUp() const { return run_ >= runs_.size(); }
    std::vector<ScriptRun> runs_;
    std::size_t run_ = 0;      // the run being played
    std::size_t key_ = 0;      // its next key
    uint64_t timesDone_ = 0;   // its repeats played through
};

// Any source, recorded: every answer becomes a token of a script that
// replays the game exactly.
class RecordingKeys final : public KeySource {
public:
    explicit RecordingKeys(std::unique_ptr<KeySource> source) : source_(std::move(source)) {}
    void feed(Keyboard& keyboard, SyncCause cause) override { source_->feed(keyboard, cause); }
    void beginTimedWait() override { source_->beginTimedWait(); }
    bool live() const override { return source_->live(); }
    void typed(const KeyString& key) override { source_->typed(key); }
    void answered(const KeyString& key) override { recorded_.push_back({key}); }

    const std::vector<ScriptToken>& recorded() const { return recorded_; }

private:
    std::unique_ptr<KeySource> source_;
    std::vector<ScriptToken> recorded_;
};

}  // namespace korvalix

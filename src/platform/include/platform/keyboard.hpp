#pragma once
// The keyboard queue as the game sees it: one key string per poll, at most 16
// keys waiting (a key arriving at a full queue is dropped, as on the PC), and
// the two waits. Keys come from one key source (live, a script, a hand that
// plays unattended); whatever the source, what the game polled can be
// recorded as a script that replays it.
#include <deque>
#include <memory>
#include <vector>

#include "platform/key_source.hpp"
#include "platform/key_string.hpp"
#include "platform/sync.hpp"

namespace korvalix {

class Clock;

class Keyboard {
public:
    static constexpr std::size_t queueLimit = 16;

    explicit Keyboard(Clock& clock) : clock_(clock), source_(std::make_unique<LiveKeys>()) {}

    // Polls and the steps of the waits go through `syncPoint` (the machine's
    // sync), which asks the key source; without one the source is asked directly.
    void connect(SyncPoint* syncPoint) { syncPoint_ = syncPoint; }
    // The source of the keys from now on (the queue starts empty).
    void useSource(std::unique_ptr<KeySource> source);
    // Take keys from a script instead of the host: one token per poll.
    void useScript(std::vector<ScriptToken> tokens);
    void useScript(std::vector<ScriptRun> runs);
    // Record what the game polls from now on, as a script that replays it:
    // the source in use is wrapped in a RecordingKeys.
    void startRecording();
    // What was recorded (nothing unless recording).
    const std::vector<ScriptToken>& recorded() const;

    // The host delivers a typed key: dropped when 16 are waiting; unless the
    // keys come live, the source has it (a script ignores it).
    void push(const KeyString& key) {
        if (source_->live())
            deliver(key);
        else
            source_->typed(key);
    }
    // The key source puts a key into the queue (dropped when 16 are waiting).
    void deliver(const KeyString& key);
    std::size_t waiting() const { return queue_.size(); }
    // The keys come from the host (a player), not a script or an autopilot.
    bool live() const { return source_->live(); }
    // The keys waiting, oldest first (for the state hash).
    const std::deque<KeyString>& queued() const { return queue_; }

    KeyString pollKey();      // never waits; takes one key (or none)
    void sleep();             // until a key is pressed; the key stays queued
    void sleep(int seconds);  // n seconds or until a key; the key stays queued
    // Polls until `key` comes; every other key is swallowed.
    void waitFor(const KeyString& key);

    // The input step of a sync: the source delivers what arrives now.
    void takeInput(SyncCause cause) { source_->feed(*this, cause); }

    long polls() const { return polls_; }

    // While the game reads a typed line (a name, the install path) a host
    // that remaps keys leaves them as they are, so every letter can be typed.
    class ReadingLine {
    public:
        explicit ReadingLine(Keyboard& keyboard) : keyboard_(keyboard), outer_(keyboard.readingLine_) {
            keyboard.readingLine_ = true;
        }
        ~ReadingLine() { keyboard_.readingLine_ = outer_; }
        ReadingLine(const ReadingLine&) = delete;
        ReadingLine& operator=(const ReadingLine&) = delete;

    private:
        Keyboard& keyboard_;
        bool outer_;
    };
    bool readingLine() const { return readingLine_; }
    // The game waits for any key without a time limit (its pause, a screen's
    // "press a key"): for a host's title bar.
    bool waitingForKey() const { return waitingForKey_; }

private:
    void sync(SyncCause cause) {
        if (syncPoint_)
            syncPoint_->sync(cause);
        else
            takeInput(cause);
    }
    void answer(const KeyString& key) { source_->answered(key); }

    Clock& clock_;
    SyncPoint* syncPoint_ = nullptr;
    std::unique_ptr<KeySource> source_;
    std::deque<KeyString> queue_;
    RecordingKeys* recorder_ = nullptr;  // the source, when it is recorded
    bool carried_ = false;  // the queue's front key ended a wait and was answered there
    long polls_ = 0;
    bool readingLine_ = false;
    bool waitingForKey_ = false;
};

}  // namespace korvalix

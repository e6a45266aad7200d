#include "platform/keyboard.hpp"

#include <algorithm>

#include "platform/clock.hpp"

namespace korvalix {

void Keyboard::useSource(std::unique_ptr<KeySource> source) {
    source_ = std::move(source);
    recorder_ = nullptr;
    queue_.clear();
}

void Keyboard::startRecording() {
    if (recorder_) return;
    auto recorder = std::make_unique<RecordingKeys>(std::move(source_));
    recorder_ = recorder.get();
    source_ = std::move(recorder);
}

const std::vector<ScriptToken>& Keyboard::recorded() const {
    static const std::vector<ScriptToken> nothing;
    return recorder_ ? recorder_->recorded() : nothing;
}

void Keyboard::useScript(std::vector<ScriptToken> tokens) {
    useSource(std::make_unique<ScriptKeys>(tokens));
}

void Keyboard::useScript(std::vector<ScriptRun> runs) {
    useSource(std::make_unique<ScriptKeys>(std::move(runs)));
}

void Keyboard::deliver(const KeyString& key) {
    if (key.empty()) return;
    if (queue_.size() < queueLimit) queue_.push_back(key);
}

KeyString Keyboard::pollKey() {
    ++polls_;
    clock_.advance(cost::pollKeyboard);
    sync(SyncCause::poll);
    if (queue_.empty()) {
        answer(keys::none);
        return keys::none;
    }
    KeyString key = queue_.front();
    queue_.pop_front();
    // A key that ended a wait was answered there; the replay's wait leaves
    // it queued for this poll, just as here.
    if (!carried_) answer(key);
    carried_ = false;
    return key;
}

void Keyboard::sleep() {
    if (!queue_.empty()) return;
    struct Waiting {
        bool& flag;
        explicit Waiting(bool& f) : flag(f) { flag = true; }
        ~Waiting() { flag = false; }
    } waiting(waitingForKey_);
    for (;;) {
        sync(SyncCause::keyWait);
        if (!queue_.empty()) {
            answer(queue_.front());
            carried_ = true;
            return;
        }
        answer(keys::none);
        clock_.advance(cost::waitPollInterval);
    }
}

void Keyboard::sleep(int seconds) {
    if (!queue_.empty()) return;
    source_->beginTimedWait();
    cost::Picos end = clock_.now() + seconds * cost::second;
    while (clock_.now() < end) {
        clock_.advance(std::min(cost::waitPollInterval, end - clock_.now()));
        sync(SyncCause::timedWait);
        if (!queue_.empty()) return;
    }
}

void Keyboard::waitFor(const KeyString& key) {
    while (pollKey() != key) {
    }
}

}  // namespace korvalix

#include "platform/keyboard.hpp"

#include <algorithm>

#include "platform/clock.hpp"
#include "platform/failure.hpp"

namespace korvalix {

void Keyboard::useScript(std::vector<ScriptToken> tokens) {
    script_ = std::move(tokens);
    scriptPosition_ = 0;
    queue_.clear();
}

void Keyboard::push(const KeyString& key) {
    if (scripted() || key.empty()) return;
    if (queue_.size() < queueLimit) queue_.push_back(key);
}

std::optional<KeyString> Keyboard::nextToken() {
    if (scriptPosition_ >= script_->size()) throw ProgramEnd{0};
    const KeyString& key = (*script_)[scriptPosition_++].key;
    record(key);
    return key;
}

KeyString Keyboard::pollKey() {
    ++polls_;
    clock_.advance(cost::pollKeyboard);
    syncHost();
    if (!queue_.empty()) {
        KeyString key = queue_.front();
        queue_.pop_front();
        // A key that ended a wait was recorded there; the replay's wait leaves
        // it queued for this poll, just as here.
        if (!carried_) record(key);
        carried_ = false;
        return key;
    }
    if (scripted()) return *nextToken();
    record(keys::none);
    return keys::none;
}

void Keyboard::sleep() {
    if (!queue_.empty()) return;
    struct Waiting {
        bool& flag;
        explicit Waiting(bool& f) : flag(f) { flag = true; }
        ~Waiting() { flag = false; }
    } waiting(waitingForKey_);
    for (;;) {
        if (scripted()) {
            KeyString key = *nextToken();
            if (!key.empty()) {
                queue_.push_back(key);
                carried_ = true;
                return;
            }
        } else {
            syncHost();
            if (!queue_.empty()) {
                record(queue_.front());
                carried_ = true;
                return;
            }
            record(keys::none);
        }
        clock_.advance(cost::waitPollInterval);
        if (scripted()) syncHost();
    }
}

void Keyboard::sleep(int seconds) {
    if (!queue_.empty()) return;
    cost::Picos end = clock_.now() + seconds * cost::second;
    if (scripted()) {
        // A timed wait takes no token: it lasts its whole time.
        if (scriptPosition_ >= script_->size()) throw ProgramEnd{0};
        while (clock_.now() < end) {
            clock_.advance(std::min(cost::waitPollInterval, end - clock_.now()));
            syncHost();
        }
        return;
    }
    while (clock_.now() < end) {
        clock_.advance(std::min(cost::waitPollInterval, end - clock_.now()));
        syncHost();
        if (!queue_.empty()) return;
    }
}

}  // namespace korvalix

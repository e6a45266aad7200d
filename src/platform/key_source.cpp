#include "platform/key_source.hpp"

#include "platform/failure.hpp"
#include "platform/keyboard.hpp"

namespace korvalix {

ScriptKeys::ScriptKeys(std::vector<ScriptRun> runs) : runs_(std::move(runs)) {
    std::erase_if(runs_, [](const ScriptRun& run) { return run.keys.empty() || run.times == 0; });
}

ScriptKeys::ScriptKeys(const std::vector<ScriptToken>& tokens) {
    for (const ScriptToken& token : tokens) runs_.push_back({{token.key}, 1});
}

void ScriptKeys::feed(Keyboard& keyboard, SyncCause cause) {
    // A timed wait takes no token, and a scan-out is not the game asking.
    if (cause != SyncCause::poll && cause != SyncCause::keyWait) return;
    if (keyboard.waiting() > 0) return;
    if (usedUp()) throw ProgramEnd{0};
    const ScriptRun& run = runs_[run_];
    keyboard.deliver(run.keys[key_]);  // an idle delivers nothing
    if (++key_ < run.keys.size()) return;
    key_ = 0;
    if (++timesDone_ < run.times) return;
    timesDone_ = 0;
    ++run_;
}

void ScriptKeys::beginTimedWait() {
    if (usedUp()) throw ProgramEnd{0};
}

}  // namespace korvalix

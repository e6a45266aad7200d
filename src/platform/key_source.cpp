#include "platform/key_source.hpp"

#include "platform/failure.hpp"
#include "platform/keyboard.hpp"

namespace korvalix {

void ScriptKeys::feed(Keyboard& keyboard, SyncCause cause) {
    // A timed wait takes no token, and a scan-out is not the game asking.
    if (cause != SyncCause::poll && cause != SyncCause::keyWait) return;
    if (keyboard.waiting() > 0) return;
    if (position_ >= tokens_.size()) throw ProgramEnd{0};
    keyboard.deliver(tokens_[position_++].key);  // an idle delivers nothing
}

void ScriptKeys::beginTimedWait() {
    if (position_ >= tokens_.size()) throw ProgramEnd{0};
}

}  // namespace korvalix

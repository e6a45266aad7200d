#pragma once
// A files layer that fails: the n-th call of one kind (write, flush, rename,
// close) made while a file is written fails with the error given, the way
// SQLite tests what its I/O errors leave behind.
#include <string>

#include "platform/files.hpp"

namespace korvalix::testing {

class FailingCall {
public:
    FailingCall(Files& files, FileCall call, int nth, int error) : files_(files) {
        files_.setHooks({.beforeStep = {}, .fault = [this, call, nth, error](FileCall made) {
            if (made != call) return 0;
            return ++seen_ == nth ? (fired_ = true, error) : 0;
        }});
    }
    ~FailingCall() { files_.setHooks({}); }
    FailingCall(const FailingCall&) = delete;
    FailingCall& operator=(const FailingCall&) = delete;

    bool fired() const { return fired_; }

private:
    Files& files_;
    int seen_ = 0;
    bool fired_ = false;
};

inline const char* callName(FileCall call) {
    switch (call) {
        case FileCall::write: return "write";
        case FileCall::flush: return "flush";
        case FileCall::rename: return "rename";
        case FileCall::close: return "close";
    }
    return "?";
}

}  // namespace korvalix::testing

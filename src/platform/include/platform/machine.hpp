#pragma once
// The services the game calls, bundled: the PC it runs on.
#include <filesystem>
#include <functional>
#include <string>

#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/keyboard.hpp"
#include "platform/ports.hpp"
#include "platform/rnd.hpp"
#include "platform/screen.hpp"
#include "platform/sync.hpp"

namespace korvalix {

class Host;
class AudioStream;

struct Machine final : SyncPoint {
    explicit Machine(std::filesystem::path driveDirectory)
        : screen(clock), keyboard(clock), files(std::move(driveDirectory), clock), ports(clock) {
        clock.connect(this);
        keyboard.connect(this);
    }
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Counted empty loop of `iterations` passes (none when below 1).
    void emptyLoop(long iterations) {
        if (iterations > 0) clock.advance(iterations * cost::emptyLoopIteration);
    }

    // All that happens when the game polls the keyboard, takes a step of a
    // wait or reaches a 70 Hz scan-out, in this order: real time catches up
    // with virtual time; the audio up to now goes out; the host's input and
    // then the key source's reach the queue; the screen is shown.
    void sync(SyncCause cause) override;

    // The host that shows the machine (none: nothing is shown or waited for).
    void attachHost(Host* host) { host_ = host; }
    // The sound that is heard (none: silent).
    void attachAudio(AudioStream* audio) { audio_ = audio; }
    // Looks at every scan-out, after the host (tests and tools that see what
    // a player would see between two polls).
    void watchScanOuts(std::function<void()> watcher) { scanOutWatcher_ = std::move(watcher); }

    Clock clock;
    Screen screen;
    Keyboard keyboard;
    Files files;
    Ports ports;
    Rnd rnd;
    std::string lastPicture;  // the last picture loaded, for dumps

private:
    Host* host_ = nullptr;
    AudioStream* audio_ = nullptr;
    std::function<void()> scanOutWatcher_;
};

}  // namespace korvalix

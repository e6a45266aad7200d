#pragma once
// What a host does for the machine, and nothing more: show the screen, move
// pending input into the keyboard queue, keep real time in step with virtual
// time. The machine's sync calls them, with the audio, in one order. Hosts:
// the SDL window, headless and the page.
#include <string>

#include "platform/sync.hpp"
#include "platform/timing.hpp"

namespace korvalix {

class Screen;
class Keyboard;

class Host {
public:
    virtual ~Host() = default;
    // Show what the screen holds now.
    virtual void present(const Screen& screen) = 0;
    // Move pending host keys into the queue (Keyboard::push, which drops them
    // unless the keys come live); host keys (fullscreen, screenshot) are
    // handled here. Closing the window throws ProgramEnd so the program ends
    // through its normal exit.
    virtual void pumpInput(Keyboard& keyboard) = 0;
    // Sleep until real time reaches the moment `virtualTime` stands for.
    virtual void waitUntil(cost::Picos virtualTime) = 0;
    // Told first at every sync: what the game is doing (a poll, a step of a
    // wait, a scan-out). A host that can be woken by input may rest while
    // only a key can change what the game does next.
    virtual void syncing(SyncCause) {}
    // The run is over and this is its last screen (the page keeps it on its
    // canvas, whatever the last present skipped).
    virtual void showLast(const Screen&) {}
    // After a fatal message: keep showing the last screen until a key or the
    // window's close, as DOS left it on the monitor. Nothing to hold headless.
    virtual void holdLastScreen(const Screen& screen) { (void)screen; }
    // A line about the session beside the picture, never in it (the window's
    // title bar, the page): "waiting for the other pilot". Empty: nothing.
    virtual void showStatus(const std::string& text) { (void)text; }
};

// The sound of the machine as it is heard: renders everything up to a
// moment of virtual time and hands it to its output (speakers, a file).
class AudioStream {
public:
    virtual ~AudioStream() = default;
    virtual void update(cost::Picos now) = 0;
};

}  // namespace korvalix

#pragma once
// What a host does for the machine, and nothing more: show the screen, move
// pending input into the keyboard queue, keep real time in step with virtual
// time, take the audio. Two hosts: the SDL window and headless.
#include "platform/timing.hpp"

namespace korvalix {

class Screen;
class Keyboard;

class Host {
public:
    virtual ~Host() = default;
    // Show what the screen holds now.
    virtual void present(const Screen& screen) = 0;
    // Move pending host keys into the queue (ignored while a script plays);
    // host keys (fullscreen, screenshot) are handled here. Closing the window
    // throws ProgramEnd so the program ends through its normal exit.
    virtual void pumpInput(Keyboard& keyboard) = 0;
    // Sleep until real time reaches the moment `virtualTime` stands for.
    virtual void waitUntil(cost::Picos virtualTime) = 0;
    // After a fatal message: keep showing the last screen until a key or the
    // window's close, as DOS left it on the monitor. Nothing to hold headless.
    virtual void holdLastScreen(const Screen& screen) { (void)screen; }
};

}  // namespace korvalix

#pragma once
// Gamepads through SDL's GameController API, plugged and unplugged at any
// time: the first pad flies pilot 1, the second pilot 2. In play the D-pad
// and the left stick steer (a change of direction gives the steering key
// once: a direction lasts until the next), A fires, B hovers, Y ejects,
// Start pauses and Back leaves the game. In the menus and screens the D-pad
// moves the crosshair with repeat, A is the space bar, Start is Enter and
// Back is Esc. [pad] of korvalix.ini gives buttons other actions, for both
// pads alike. Every pad gives only the game's own key strings.
#include <SDL.h>

#include <array>
#include <vector>

#include "host/settings_file.hpp"
#include "platform/keyboard.hpp"

namespace korvalix {

class SdlPads {
public:
    // Steering of the left stick starts this far from the middle.
    static constexpr int deadZone = 12000;
    static constexpr Uint32 repeatDelayMs = 400;
    static constexpr Uint32 repeatIntervalMs = 120;

    explicit SdlPads(const std::vector<Binding>& bindings = {});
    ~SdlPads();
    SdlPads(const SdlPads&) = delete;
    SdlPads& operator=(const SdlPads&) = delete;

    // A pad event (plugging in and out too); `inPlay`: the game runs its frames.
    void handle(const SDL_Event& event, Keyboard& keyboard, bool inPlay, Uint32 nowMs);
    // The menus' repeat of a held direction.
    void repeat(Keyboard& keyboard, bool inPlay, Uint32 nowMs);
    // A pilot's helicopter lost energy, or exploded.
    void rumble(int pilot, bool exploded);

    // Reads the pads into events, before each look at the events: every
    // time while a pad is plugged in, else every `lookForPadsMs` for a new one.
    void poll(Uint32 nowMs);
    static constexpr Uint32 lookForPadsMs = 250;
    int connected() const;

private:
    enum Direction { none, left, right, up, down };
    struct Pad {
        SDL_GameController* controller = nullptr;
        SDL_JoystickID id = -1;
        int dpad = 0;  // bits of the D-pad buttons held
        int stickX = 0, stickY = 0;
        Direction direction = none;
        Uint32 nextRepeat = 0;
    };

    void open(int deviceIndex);
    void close(SDL_JoystickID id);
    Pad* find(SDL_JoystickID id);
    void steer(Pad& pad, int pilot, Keyboard& keyboard, bool inPlay, Uint32 nowMs);
    const KeyString* buttonKey(SDL_GameControllerButton button, int pilot, bool inPlay) const;

    std::array<Pad, 2> pads_{};
    std::array<const KeyAction*, SDL_CONTROLLER_BUTTON_MAX> bound_{};  // [pad]
    Uint32 nextLookForPads_ = 0;
};

}  // namespace korvalix

#include "host/sdl/sdl_pads.hpp"

#include <cstdlib>
#include <string>

namespace korvalix {

namespace {

// The action of the same meaning for the pilot a pad flies: a [pad] entry
// names pilot1 or pilot2, and applies to both pads.
const KeyString* actionFor(const KeyAction& action, int pilot) {
    std::string_view name = action.name;
    if (name.starts_with("pilot")) {
        const std::string own = "pilot" + std::to_string(pilot) + std::string(name.substr(6));
        return findKeyAction(own)->key;
    }
    return action.key;
}

const KeyString& steeringKey(int direction, int pilot, bool inPlay) {
    static const char* const names[] = {"", ".left", ".right", ".up", ".down"};
    // The menus' crosshair moves on the arrows, pilot 1's steering keys.
    const int owner = inPlay ? pilot : 1;
    return *findKeyAction("pilot" + std::to_string(owner) + names[direction])->key;
}

}  // namespace

SdlPads::SdlPads(const std::vector<Binding>& bindings) {
    for (const Binding& binding : bindings) {
        SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(binding.hostName.c_str());
        if (button != SDL_CONTROLLER_BUTTON_INVALID) bound_[button] = binding.action;
    }
    // SDL would look for new pads at every look at the events, at a cost
    // of about a third of the window's time; poll() does it more calmly.
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
    // Pads already plugged in arrive as device events, like those plugged in later.
}

SdlPads::~SdlPads() {
    for (Pad& pad : pads_)
        if (pad.controller) SDL_GameControllerClose(pad.controller);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void SdlPads::poll(Uint32 nowMs) {
    if (connected() == 0 && !SDL_TICKS_PASSED(nowMs, nextLookForPads_)) return;
    SDL_JoystickUpdate();
    nextLookForPads_ = nowMs + lookForPadsMs;
}

int SdlPads::connected() const {
    int n = 0;
    for (const Pad& pad : pads_) n += pad.controller != nullptr;
    return n;
}

SdlPads::Pad* SdlPads::find(SDL_JoystickID id) {
    for (Pad& pad : pads_)
        if (pad.controller && pad.id == id) return &pad;
    return nullptr;
}

void SdlPads::open(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    if (find(SDL_JoystickGetDeviceInstanceID(deviceIndex))) return;
    // The first free place: a pad plugged in again flies its pilot again.
    for (Pad& pad : pads_) {
        if (pad.controller) continue;
        pad = Pad{};
        pad.controller = SDL_GameControllerOpen(deviceIndex);
        if (pad.controller) pad.id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad.controller));
        return;
    }
}

void SdlPads::close(SDL_JoystickID id) {
    if (Pad* pad = find(id)) {
        SDL_GameControllerClose(pad->controller);
        *pad = Pad{};
    }
}

const KeyString* SdlPads::buttonKey(SDL_GameControllerButton button, int pilot, bool inPlay) const {
    if (const KeyAction* action = bound_[button]) return actionFor(*action, inPlay ? pilot : 1);
    if (inPlay) {
        switch (button) {
            case SDL_CONTROLLER_BUTTON_A: return actionFor(*findKeyAction("pilot1.fire"), pilot);
            case SDL_CONTROLLER_BUTTON_B: return actionFor(*findKeyAction("pilot1.hover"), pilot);
            case SDL_CONTROLLER_BUTTON_Y: return actionFor(*findKeyAction("pilot1.eject"), pilot);
            case SDL_CONTROLLER_BUTTON_START: return &keys::pause;
            case SDL_CONTROLLER_BUTTON_BACK: return &keys::esc;
            default: return nullptr;
        }
    }
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A: return &keys::space;
        case SDL_CONTROLLER_BUTTON_START: return &keys::enter;
        case SDL_CONTROLLER_BUTTON_BACK: return &keys::esc;
        default: return nullptr;
    }
}

void SdlPads::steer(Pad& pad, int pilot, Keyboard& keyboard, bool inPlay, Uint32 nowMs) {
    Direction direction = none;
    // The D-pad first; the stick where the D-pad is let go, along its longer axis.
    if (pad.dpad & (1 << left)) direction = left;
    else if (pad.dpad & (1 << right)) direction = right;
    else if (pad.dpad & (1 << up)) direction = up;
    else if (pad.dpad & (1 << down)) direction = down;
    else if (std::abs(pad.stickX) >= deadZone || std::abs(pad.stickY) >= deadZone) {
        if (std::abs(pad.stickX) >= std::abs(pad.stickY)) direction = pad.stickX < 0 ? left : right;
        else direction = pad.stickY < 0 ? up : down;
    }
    if (direction == pad.direction) return;
    pad.direction = direction;
    if (direction == none) return;  // in play the last direction lasts
    keyboard.push(steeringKey(direction, pilot, inPlay));
    pad.nextRepeat = nowMs + repeatDelayMs;
}

void SdlPads::handle(const SDL_Event& event, Keyboard& keyboard, bool inPlay, Uint32 nowMs) {
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED: open(event.cdevice.which); return;
        case SDL_CONTROLLERDEVICEREMOVED: close(event.cdevice.which); return;
        default: break;
    }
    SDL_JoystickID id = event.type == SDL_CONTROLLERAXISMOTION ? event.caxis.which : event.cbutton.which;
    Pad* pad = find(id);
    if (!pad) return;
    const int pilot = pad == &pads_[0] ? 1 : 2;
    if (event.type == SDL_CONTROLLERAXISMOTION) {
        if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) pad->stickX = event.caxis.value;
        else if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) pad->stickY = event.caxis.value;
        else return;
        steer(*pad, pilot, keyboard, inPlay, nowMs);
        return;
    }
    if (event.type != SDL_CONTROLLERBUTTONDOWN && event.type != SDL_CONTROLLERBUTTONUP) return;
    const auto button = SDL_GameControllerButton(event.cbutton.button);
    const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
    int dpadBit = 0;
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: dpadBit = 1 << left; break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: dpadBit = 1 << right; break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: dpadBit = 1 << up; break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: dpadBit = 1 << down; break;
        default: break;
    }
    if (dpadBit && !bound_[button]) {
        pad->dpad = down ? pad->dpad | dpadBit : pad->dpad & ~dpadBit;
        steer(*pad, pilot, keyboard, inPlay, nowMs);
        return;
    }
    if (!down) return;
    if (const KeyString* key = buttonKey(button, pilot, inPlay)) keyboard.push(*key);
}

void SdlPads::repeat(Keyboard& keyboard, bool inPlay, Uint32 nowMs) {
    if (inPlay) return;  // in play a direction lasts by itself
    for (std::size_t i = 0; i < pads_.size(); ++i) {
        Pad& pad = pads_[i];
        if (!pad.controller || pad.direction == none || SDL_TICKS_PASSED(nowMs, pad.nextRepeat) == SDL_FALSE) continue;
        keyboard.push(steeringKey(pad.direction, int(i) + 1, false));
        pad.nextRepeat = nowMs + repeatIntervalMs;
    }
}

void SdlPads::rumble(int pilot, bool exploded) {
    Pad& pad = pads_[pilot - 1];
    if (!pad.controller) return;
    if (exploded) SDL_GameControllerRumble(pad.controller, 0xFFFF, 0xFFFF, 600);
    else SDL_GameControllerRumble(pad.controller, 0x6000, 0xA000, 150);
}

}  // namespace korvalix

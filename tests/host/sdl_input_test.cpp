// The window's input under SDL's dummy video driver: gamepads made with
// SDL's virtual joysticks, and key presses put into SDL's own event queue,
// become the game's key strings.
#ifdef KORVALIX_HAVE_SDL
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "game/game.hpp"
#include "host/sdl/sdl_host.hpp"
#include "support/environment.hpp"

namespace korvalix {
namespace {

struct SdlInput : ::testing::Test {
    static void SetUpTestSuite() {
        testing::setVariable("SDL_VIDEODRIVER", "dummy");
        testing::setVariable("SDL_AUDIODRIVER", "dummy");
        // The dummy driver's window never has the focus, and without it SDL
        // leaves the pads' events out.
        testing::setVariable("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
    }

    std::unique_ptr<SdlHost> host;
    Game game{KORVALIX_TEST_DRIVE};
    std::vector<int> pads;  // virtual joystick device indices

    void start(SdlHostSettings settings = {}) {
        host = std::make_unique<SdlHost>(settings);
        ASSERT_TRUE(host->opened()) << SDL_GetError();
        host->watch(&game);
    }
    void TearDown() override {
        for (int i = int(pads.size()) - 1; i >= 0; --i) SDL_JoystickDetachVirtual(pads[i]);
        host.reset();
    }

    // The strongest rumble each pad was asked for, in the order they came.
    std::array<Uint16, 4> rumbled{};

    SDL_Joystick* plugPad() {
        SDL_VirtualJoystickDesc desc{};
        desc.userdata = &rumbled[pads.size()];
        desc.Rumble = [](void* strongest, Uint16 low, Uint16 high) {
            auto* r = static_cast<Uint16*>(strongest);
            *r = std::max({*r, low, high});
            return 0;
        };
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Korvalix test pad";
        desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        pads.push_back(index);
        SDL_Joystick* joystick = SDL_JoystickOpen(index);  // to set its state
        // The host looks for new pads a few times a second.
        for (int wait = 0; wait < 100 && host->pads().connected() < int(pads.size()); ++wait) pump();
        EXPECT_EQ(host->pads().connected(), int(pads.size()));
        return joystick;
    }

    // One look at the window's events, as a poll of the game does; `frame`:
    // the game is in play, in a frame.
    KeyString pump(bool frame = false) {
        SDL_Delay(SdlHost::eventIntervalMs + 1);  // past the pause between two looks at the events
        game.phase = frame ? Phase::play : Phase::screens;
        host->pumpInput(game.keyboard());
        KeyString keys;
        while (game.keyboard().waiting() > 0) keys += game.keyboard().pollKey() + "|";
        return keys;
    }
    KeyString press(SDL_Joystick* pad, SDL_GameControllerButton button, bool frame = false) {
        SDL_JoystickSetVirtualButton(pad, button, 1);
        KeyString keys = pump(frame);
        SDL_JoystickSetVirtualButton(pad, button, 0);
        keys += pump(frame);
        return keys;
    }
};

const KeyString up = keys::up + "|", left = keys::left + "|", right = keys::right + "|";

TEST_F(SdlInput, InTheMenusAPadIsTheSpaceBarEnterEscAndTheArrowsWithRepeat) {
    start();
    SDL_Joystick* pad = plugPad();
    EXPECT_EQ(press(pad, SDL_CONTROLLER_BUTTON_A), " |");
    EXPECT_EQ(press(pad, SDL_CONTROLLER_BUTTON_START), "\r|");
    EXPECT_EQ(press(pad, SDL_CONTROLLER_BUTTON_BACK), "\x1b|");
    EXPECT_EQ(press(pad, SDL_CONTROLLER_BUTTON_B), "");
    // A held direction repeats: once at once, again after the delay.
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
    EXPECT_EQ(pump(), left);
    EXPECT_EQ(pump(), "");
    SDL_Delay(SdlPads::repeatDelayMs + 10);
    EXPECT_EQ(pump(), left);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0);
    pump();
    SDL_Delay(SdlPads::repeatDelayMs + 10);
    EXPECT_EQ(pump(), "");
}

TEST_F(SdlInput, InPlayEachPadFliesItsOwnPilotAndASecondPadCanComeLater) {
    start();
    SDL_Joystick* first = plugPad();
    struct Case {
        SDL_GameControllerButton button;
        KeyString pilot1, pilot2;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_A, " |", "\t|"},
        {SDL_CONTROLLER_BUTTON_B, keys::del + "|", "q|"},
        {SDL_CONTROLLER_BUTTON_Y, keys::insert + "|", "e|"},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, up, "w|"},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, left, "a|"},
        {SDL_CONTROLLER_BUTTON_START, "p|", "p|"},
        {SDL_CONTROLLER_BUTTON_BACK, "\x1b|", "\x1b|"},
    };
    for (const Case& c : cases) EXPECT_EQ(press(first, c.button, true), c.pilot1) << int(c.button);
    SDL_Joystick* second = plugPad();
    for (const Case& c : cases) EXPECT_EQ(press(second, c.button, true), c.pilot2) << int(c.button);

    // In play a direction lasts: held, it gives its key once.
    SDL_JoystickSetVirtualButton(first, SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
    EXPECT_EQ(pump(true), up);
    SDL_Delay(SdlPads::repeatDelayMs + 10);
    EXPECT_EQ(pump(true), "");
    SDL_JoystickSetVirtualButton(first, SDL_CONTROLLER_BUTTON_DPAD_UP, 0);
    EXPECT_EQ(pump(true), "");

    // The stick steers beyond its dead zone, along its longer axis.
    struct Stick {
        Sint16 x, y;
        KeyString keys;
    } moves[] = {
        {SdlPads::deadZone / 2, 0, ""}, {30000, 1000, right}, {30000, 8000, ""},
        {2000, -31000, up}, {0, 0, ""}, {0, -31000, up},
    };
    for (const Stick& m : moves) {
        SDL_JoystickSetVirtualAxis(first, SDL_CONTROLLER_AXIS_LEFTX, m.x);
        SDL_JoystickSetVirtualAxis(first, SDL_CONTROLLER_AXIS_LEFTY, m.y);
        EXPECT_EQ(pump(true), m.keys) << m.x << "," << m.y;
    }
    // Unplugged, the first pad's place is free again and the second keeps pilot 2.
    SDL_JoystickDetachVirtual(pads[0]);
    pads.erase(pads.begin());
    pump(true);
    EXPECT_EQ(press(second, SDL_CONTROLLER_BUTTON_A, true), "\t|");
}

TEST_F(SdlInput, PadButtonsRemapForBothPads) {
    SdlHostSettings settings;
    settings.pad = {{findKeyAction("pilot1.fire"), "rightshoulder"}, {findKeyAction("game.keychart"), "a"}};
    start(settings);
    SDL_Joystick* first = plugPad();
    SDL_Joystick* second = plugPad();
    EXPECT_EQ(press(first, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true), " |");
    EXPECT_EQ(press(second, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true), "\t|");
    EXPECT_EQ(press(second, SDL_CONTROLLER_BUTTON_A, true), "k|");
    EXPECT_EQ(press(first, SDL_CONTROLLER_BUTTON_A), "k|");
}

// A remapped key gives its action's key string and not its own letter;
// unlisted keys keep their meaning; a typed line takes every key as it is.
TEST_F(SdlInput, RemappedKeysGiveTheGamesKeysExceptInATypedLine) {
    SdlHostSettings settings;
    settings.keys = {{findKeyAction("pilot1.fire"), "X"}, {findKeyAction("pilot2.up"), "Up"}};
    start(settings);
    auto type = [&](SDL_Keycode key, const char* text) {
        SDL_Event down{};
        down.type = SDL_KEYDOWN;
        down.key.keysym.sym = key;
        SDL_PushEvent(&down);
        if (text) {
            SDL_Event typed{};
            typed.type = SDL_TEXTINPUT;
            SDL_strlcpy(typed.text.text, text, sizeof typed.text.text);
            SDL_PushEvent(&typed);
        }
        return pump();
    };
    EXPECT_EQ(type(SDLK_x, "x"), " |");
    EXPECT_EQ(type(SDLK_UP, nullptr), "w|");
    EXPECT_EQ(type(SDLK_SPACE, " "), " |");
    EXPECT_EQ(type(SDLK_y, "y"), "y|");
    {
        const Keyboard::ReadingLine typing(game.keyboard());
        EXPECT_EQ(type(SDLK_x, "x"), "x|");
        EXPECT_EQ(type(SDLK_UP, nullptr), up);
    }
    EXPECT_EQ(type(SDLK_x, "X"), " |");
}

// A pad shakes when its pilot's helicopter loses energy, harder when it explodes.
TEST_F(SdlInput, APadRumblesWhenItsPilotIsHitAndHarderWhenHeExplodes) {
    start();
    game.state.pilots[0].energy = game.state.pilots[1].energy = 10;
    host->watch(&game);
    plugPad();
    plugPad();
    pump(true);
    EXPECT_EQ(rumbled[0], 0);
    game.state.pilots[1].energy = 8;
    pump(true);
    EXPECT_EQ(rumbled[0], 0);
    EXPECT_GT(rumbled[1], 0);
    const Uint16 hit = rumbled[1];
    game.state.pilots[0].destroyed = 1;
    pump(true);
    EXPECT_GT(rumbled[0], hit);
}

// The title bar says what the picture does not: the pause, and for two
// seconds the speed just set.
TEST_F(SdlInput, TheTitleBarShowsThePauseAndTheSpeedJustSet) {
    start();
    game.state.gameSpeed = 3000;
    pump();  // the speed as loaded, before play: no title
    EXPECT_EQ(host->title(), "Korvalix");
    pump(true);
    // The window's sync in the frame's pause: it looks, and a key ends the pause.
    struct PauseSync : SyncPoint {
        SdlInput& test;
        std::string title;
        explicit PauseSync(SdlInput& t) : test(t) {}
        void sync(SyncCause) override {
            SDL_Delay(SdlHost::eventIntervalMs + 1);
            test.host->pumpInput(test.game.keyboard());
            title = test.host->title();
            test.game.keyboard().push(" ");
        }
    } pauseSync(*this);
    game.keyboard().connect(&pauseSync);
    {
        PhaseScope pause(game, Phase::paused);  // as the frame's "p" does
        game.keyboard().sleep();
    }
    game.keyboard().connect(nullptr);
    const std::string duringPause = pauseSync.title;
    EXPECT_EQ(duringPause, "Korvalix \u2014 Paused");
    game.keyboard().pollKey();
    game.state.gameSpeed = 2500;
    pump(true);
    EXPECT_EQ(host->title(), "Korvalix \u2014 speed 2500");
    SDL_Delay(2100);
    pump(true);
    EXPECT_EQ(host->title(), "Korvalix");
}

}  // namespace
}  // namespace korvalix
#endif

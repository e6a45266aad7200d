#pragma once
// A one-player game played unattended, for the whole-game test, the
// benchmarks and the screenshot tool: the game as the title menu leaves it
// (a pilot with a name, the installation directory current, a fixed seed),
// and a hand on the keyboard that presses a key at every frame's poll (fire,
// unless told otherwise) and answers the banners and briefings in between
// with Esc and the space bar in turn, which is what they wait for.
#include <functional>
#include <string>

#include "game/program.hpp"
#include "platform/key_source.hpp"

namespace korvalix {
struct Game;
}

namespace korvalix::testing {

// The key for the poll of frame `frame` (counted from 1).
using FrameKeys = std::function<KeyString(long frame)>;

class Autopilot final : public KeySource {
public:
    Autopilot(const Game& game, FrameKeys frameKeys);
    void feed(Keyboard& keyboard, SyncCause cause) override;
    // From now on every mission's end shows its banner first: Esc comes next.
    void expectBanner() { escNext_ = true; }

private:
    const Game& game_;
    FrameKeys frameKeys_;
    long frameOfLastPoll_ = 0;
    bool escNext_ = false;  // the first briefing waits for a space
};

// Sets the game up, gives its keyboard to an autopilot and shows the first
// briefing; the caller then plays the missions (playMissions).
void startAutopilotGame(Game& game, const std::string& pilotName, double seed, FrameKeys frameKeys = {});

// Far beyond a won game: play stops there should the game never end.
inline constexpr long wonGameFrameLimit = 1'000'000;

// What a won game does between frames (playMissions' observer): the first
// pilot's energy is topped up to 3000, which no key can do, so he flies on
// through every hit to the final boss's fall; nothing else is touched.
FrameObserver keepFirstPilotFlying(Game& game);

}  // namespace korvalix::testing

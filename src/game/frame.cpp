#include "game/frame.hpp"

#include "frontend/end_screens.hpp"
#include "frontend/game_speed.hpp"
#include "frontend/info_screens.hpp"
#include "game/enemy_groups.hpp"
#include "game/game.hpp"
#include "game/helicopters.hpp"
#include "game/missiles.hpp"
#include "game/power_ups.hpp"
#include "game/scenery.hpp"
#include "game/waves.hpp"
#include "platform/numbers.hpp"

namespace korvalix {

namespace {

// The guardians and the boss hold the wave timer while they fight.
bool guardianEnabled(const GameState& state) {
    for (int group : {9, 10, 11, 20})
        if (state.group(group).enabled == 1) return true;
    return false;
}

void readGlobalKeys(Game& game) {
    GameState& state = game.state;
    const KeyString& key = state.frameKey;
    if (key == "+") {
        state.gameSpeed = sub16(state.gameSpeed, 500);
        showGameSpeed(game);
    }
    if (key == "-") {
        state.gameSpeed = add16(state.gameSpeed, 500);
        showGameSpeed(game);
    }
    if (key == "k" || key == "K") {
        PhaseScope chart(game, Phase::screens);
        showKeys(game);
    }
    // The key that ends the pause stays queued: it is the next frame's key.
    if (key == "p" || key == "P") {
        PhaseScope pause(game, Phase::paused);
        game.keyboard().sleep();
    }
    if (state.gameSpeed < 0) state.gameSpeed = 0;
    if (state.gameSpeed > 32000) state.gameSpeed = 32000;
}

}  // namespace

FrameOutcome runFrame(Game& game) {
    GameState& state = game.state;
    Rnd& rnd = game.machine.rnd;
    ++game.framesBegun;
    PhaseScope inPlay(game, Phase::play);

    // 1. One random colour and one jitter, shared by everything this frame.
    state.frameColour = roundToInt16(rnd.rnd() * 250);
    state.frameJitter = roundToInt16(rnd.rnd() * 3);

    // 2. The background, behind everything else.
    if (state.skyColour == 6 && state.frameColour < 5) drawLightning(game);
    if (state.skyColour == 9) drawStars(game);
    scrollScenery(game);

    // 3. The score.
    game.screen().setTextColour(255);
    game.screen().locate(1, 1);
    game.screen().printNumber(state.score, true);

    // 4. to 6. The power-up, then both helicopters and parachutes.
    if (state.powerUpType != 0) updatePowerUp(game);
    updateHelicopter(game, 1);
    updateHelicopter(game, 2);

    // 7. The one key of this frame.
    state.frameKey = game.keyboard().pollKey();

    // 8. to 10. Pilot 1, pilot 2, then the global keys.
    const Pilot& pilot1 = state.pilots[0];
    const Pilot& pilot2 = state.pilots[1];
    if (pilot1.ejectState == 0 && pilot1.energy > 0) readPilotKeys(game, 1);
    if (pilot2.ejectState == 0 && state.playerCount == 2 && pilot2.energy > 0) readPilotKeys(game, 2);
    readGlobalKeys(game);

    // 11. Esc keeps the speed and leaves the game; nothing else of the frame runs.
    if (state.frameKey == keys::esc) {
        saveGameSpeed(game);
        return FrameOutcome::backToMenu;
    }

    // 12. and 13. Missiles of pilot 1, then of pilot 2.
    launchMissile(game, 1);
    for (int missile = 1; missile <= 3; ++missile) flyMissile(game, missile);
    if (state.playerCount == 2) launchMissile(game, 2);
    for (int missile = 4; missile <= 6; ++missile) flyMissile(game, missile);

    // 14. to 16. Movement, shield rings, clamps.
    for (int pilot = 1; pilot <= 2; ++pilot) moveHelicopter(game, pilot);
    for (int pilot = 1; pilot <= 2; ++pilot) drawShieldRing(game, pilot);
    for (int pilot = 1; pilot <= 2; ++pilot) clampHelicopter(game, pilot);

    // 17. The enemies move, shoot and hurt.
    updateEnemyGroups(game);

    // 18. The end of the game: a parachute landing revives, a crash ends.
    const bool landed = (state.playerCount == 1 && pilot1.destroyed == 1 && pilot1.ejectState == 2) ||
                        (state.playerCount == 2 && pilot1.destroyed == 1 && pilot2.destroyed == 1 &&
                         (pilot1.ejectState == 2 || pilot2.ejectState == 2));
    if (landed) {
        PhaseScope landing(game, Phase::screens);
        endByParachute(game);
        restartWavesAfterLanding(game);
    }
    if (state.playerCount == 1 && pilot1.destroyed == 1) {
        PhaseScope crash(game, Phase::screens);
        endByCrash(game);
        return FrameOutcome::backToMenu;
    }
    if (state.playerCount == 2 && pilot1.destroyed == 1 && pilot2.destroyed == 1) {
        PhaseScope crash(game, Phase::screens);
        endByCrash(game);
        return FrameOutcome::backToMenu;
    }

    // 19. The wave timer stands still while a guardian or the boss fights.
    if (!guardianEnabled(state)) state.waveTimer = sub16(state.waveTimer, 1);
    if (state.waveTimer < 1) {
        {
            // The end of a mission shows its screens from here.
            PhaseScope nextWave(game, Phase::screens);
            advanceWave(game);
        }
        switch (state.waveNumber) {
            case 4:
            case 9:
            case 15:
            case 21: return FrameOutcome::restartMission;
            case 30: return FrameOutcome::backToMenu;
            default: break;
        }
    }

    // 20. The busy wait the player tunes: 50 passes of gameSpeed empty iterations.
    for (int pass = 0; pass < 50; ++pass) game.machine.emptyLoop(state.gameSpeed);
    return FrameOutcome::nextFrame;
}

}  // namespace korvalix

#include "game/program.hpp"

#include "assets/sprite_catalogue.hpp"
#include "frontend/game_speed.hpp"
#include "frontend/high_scores.hpp"
#include "frontend/install_dialog.hpp"
#include "frontend/main_menu.hpp"
#include "game/enemy_groups.hpp"
#include "game/frame.hpp"
#include "game/game.hpp"
#include "game/scenery.hpp"
#include "game/waves.hpp"
#include "platform/failure.hpp"
#include "platform/last_words.hpp"

namespace korvalix {

namespace {

// From reading speed.cfg on: the seed, the graphics mode and the menu loop,
// which never ends by itself (Quit, a refused picture or a failure end it).
[[noreturn]] void continueStartUp(Game& game) {
    readGameSpeed(game);
    game.machine.rnd.randomize(game.fixedSeed ? *game.fixedSeed : game.machine.clock.timer());
    game.screen().setMode(ScreenMode::graphics);
    for (;;) {
        resetGame(game);
        playMissions(game);
    }
}

// The run's last words: a failure while the one recovery is already spent.
// The screen shows the message; stderr also names the file it came from.
int endWithFailure(Game& game, const Failure& failure) {
    game.files().abandon();
    game.screen().print(failure.what(), true);
    sayOnStderr(failure.described());
    return 1;
}

int runUntilTheEnd(Game& game);

}  // namespace

int runProgram(Game& game) {
    const int status = runUntilTheEnd(game);
    // A score that found its table held by another game gets its last try.
    enterWaitingScoresAtEnd(game);
    return status;
}

namespace {

int runUntilTheEnd(Game& game) {
    GameState& state = game.state;
    try {
        state.soundDisabled = game.soundRequested ? 0 : 1;
        state.baseName = "korvalix";
        game.screen().clear();
        // Until the installation directory is reached a failure means the
        // pointer file is wrong: the dialog asks for the directory. From then
        // on any failure means the installation is wrong: the pointer file is
        // forgotten first. Either way there is one recovery per run.
        bool installPathReached = false;
        try {
            readInstallPath(game);
            installPathReached = true;
            continueStartUp(game);
        } catch (const Failure& failure) {
            game.files().abandon();
            // The screen goes straight to the dialog; the reason is told here.
            sayOnStderr(failure.described() + ": asking for the installation folder");
            if (installPathReached)
                forgetInstallPath(game);
            else
                installDialog(game);
            continueStartUp(game);
        }
    } catch (const Failure& failure) {
        return endWithFailure(game, failure);
    } catch (const ProgramEnd& end) {
        game.files().abandon();
        if (end.status == 1) sayOnStderr(end.message);
        return end.status;
    }
}

}  // namespace

FrameOutcome playMissions(Game& game, const FrameObserver& afterFrame) {
    FrameOutcome outcome;
    do {
        startMission(game);
        do {
            outcome = runFrame(game);
            if (afterFrame && !afterFrame(outcome)) return outcome;
        } while (outcome == FrameOutcome::nextFrame);
    } while (outcome == FrameOutcome::restartMission);
    return outcome;
}

void resetGame(Game& game) {
    GameState& state = game.state;
    clearEnemyGroups(game);
    state.playerCount = 0;
    state.waveTimer = 0;
    state.waveNumber = 0;
    state.score = 0;
    for (Pilot& pilot : state.pilots) {
        pilot.ejectState = 0;
        pilot.destroyed = 0;
        pilot.weaponLevel = 0;
    }
    mainMenu(game);
}

void startMission(Game& game) {
    GameState& state = game.state;
    Screen& screen = game.screen();
    screen.setView(1, 1, 319, 199);
    switch (state.skyColour) {
        case 3: state.sheetFileName = "dodezuz2.gif"; break;
        case 6: state.sheetFileName = "dodezuz3.gif"; break;
        case 9: state.sheetFileName = "dodezuz4.gif"; break;
        default: break;  // any other sky keeps the sheet it had
    }
    captureSprites(game.machine, state.sheetFileName, game.sprites);
    constexpr int16_t startY[2] = {80, 120};
    for (int i = 0; i < 2; ++i) {
        Pilot& pilot = state.pilots[i];
        pilot.x = 100;
        pilot.y = startY[i];
        if (pilot.destroyed == 0) pilot.energy = 3000;  // a destroyed pilot stays destroyed
        pilot.shieldTimer = 0;
    }
    state.powerUpX = 290;
    resetScenery(game);
    resetEnemyGroups(game);
    screen.setView(1, 1, 319, 199, state.skyColour, state.skyColour);
}

}  // namespace korvalix

#pragma once
// Everything that decides the next frame, as one list of named fields: the
// game record, the menu's crosshair, the counters, the text position, and the
// machine under them (screen, palette, view, keyboard queue, clock, random
// generator). The state dump writes the named fields; the netplay hash takes
// all of them, so two machines that disagree can be diffed field by field.
//
// A visitor has open(name), openArray(name), close(), closeArray(),
// field(name, long | double | string), value(string) for array elements,
// and machine(name, bytes, size) for the raw machine state that the dump
// leaves to --dump-screen (the screen) or keeps to itself.
#include <cstdint>
#include <string>

#include "game/game.hpp"

namespace korvalix {

template <class Visitor>
void visitPilot(Visitor& v, const Pilot& pilot) {
    v.open(nullptr);
    v.field("x", long(pilot.x)); v.field("y", long(pilot.y));
    v.field("energy", long(pilot.energy)); v.field("destroyed", long(pilot.destroyed));
    v.field("shieldTimer", long(pilot.shieldTimer)); v.field("weaponLevel", long(pilot.weaponLevel));
    v.field("ejectState", long(pilot.ejectState)); v.field("steering", long(pilot.steering));
    v.field("parachuteX", long(pilot.parachuteX)); v.field("parachuteY", long(pilot.parachuteY));
    v.field("fireRequest", long(pilot.fireRequest)); v.field("name", pilot.name);
    v.openArray("missiles");
    for (const MissileSlot& slot : pilot.missiles) {
        v.open(nullptr);
        v.field("state", long(slot.state)); v.field("x", long(slot.x)); v.field("y", long(slot.y));
        v.close();
    }
    v.closeArray();
    v.close();
}

template <class Visitor>
void visitGameState(Visitor& v, const GameState& state) {
    v.open("state");
    v.openArray("pilots");
    for (const Pilot& pilot : state.pilots) visitPilot(v, pilot);
    v.closeArray();
    v.field("playerCount", long(state.playerCount));
    v.field("score", long(state.score));
    v.field("skyColour", long(state.skyColour));
    v.field("gameSpeed", long(state.gameSpeed));
    v.field("waveTimer", long(state.waveTimer));
    v.field("waveNumber", long(state.waveNumber));
    v.openArray("enemyGroups");
    for (int number = 1; number <= 20; ++number) {
        const EnemyGroup& group = state.group(number);
        v.open(nullptr);
        v.field("enabled", long(group.enabled)); v.field("x", long(group.x)); v.field("y", long(group.y));
        v.field("hitPoints", long(group.hitPoints));
        v.open("shot");
        v.field("state", long(group.shot.state)); v.field("x", long(group.shot.x)); v.field("y", long(group.shot.y));
        v.close();
        if (number == 11) v.field("movingRight", long(group.movingRight));
        v.close();
    }
    v.closeArray();
    v.field("powerUpType", long(state.powerUpType));
    v.field("powerUpX", long(state.powerUpX));
    v.field("powerUpY", long(state.powerUpY));
    v.openArray("scenery");
    for (const SceneryObject& object : state.scenery) {
        v.open(nullptr);
        v.field("x", double(object.x)); v.field("y", double(object.y));
        v.close();
    }
    v.closeArray();
    v.open("probe");
    v.field("x", long(state.probe.x)); v.field("y", long(state.probe.y)); v.field("damage", long(state.probe.damage));
    v.close();
    v.field("missileIndex", long(state.missileIndex));
    v.field("frameColour", long(state.frameColour));
    v.field("frameJitter", long(state.frameJitter));
    v.field("rotorPhase", long(state.rotorPhase));
    v.field("frameKey", state.frameKey);
    v.field("soundDisabled", long(state.soundDisabled));
    v.field("sheetFileName", state.sheetFileName);
    v.field("baseName", state.baseName);
    v.field("installPath", state.installPath);
    v.close();
}

template <class Visitor>
void visitGame(Visitor& v, const Game& game) {
    const Machine& machine = game.machine;
    const Screen& screen = machine.screen;
    v.open(nullptr);
    v.field("mode", std::string(screen.mode() == ScreenMode::graphics ? "graphics" : "text"));
    v.field("frames", game.framesBegun);
    v.field("polls", machine.keyboard.polls());
    v.field("virtualSeconds", machine.clock.seconds());
    v.field("picture", machine.lastPicture);
    v.open("text");
    v.field("row", long(screen.textRow()));
    v.field("column", long(screen.textColumn()));
    v.field("colour", long(screen.textColour()));
    v.close();
    if (screen.mode() == ScreenMode::text) {
        v.openArray("textCells");
        for (int row = 0; row < 25; ++row) {
            std::string line;
            for (int column = 0; column < 80; ++column) line += char(screen.textCells()[row * 80 + column].character);
            v.value(line);
        }
        v.closeArray();
    }
    if (game.menuCursor) {
        v.open("menuCursor");
        v.field("x", long(game.menuCursor->x)); v.field("y", long(game.menuCursor->y));
        v.close();
    }
    visitGameState(v, game.state);

    // The machine under the record: what the next frame draws over and reads.
    const int64_t now = machine.clock.now();
    v.machine("clock", &now, sizeof now);
    const uint32_t rnd = machine.rnd.state();
    v.machine("rnd", &rnd, sizeof rnd);
    v.machine("pixels", screen.pixels(), std::size_t(Screen::width) * Screen::height);
    v.machine("palette", screen.palette().data(), sizeof screen.palette());
    v.machine("textCells", screen.textCells().data(), sizeof screen.textCells());
    const int view[4] = {screen.viewX1(), screen.viewY1(), screen.viewX2(), screen.viewY2()};
    v.machine("view", view, sizeof view);
    std::string queue;
    for (const KeyString& key : machine.keyboard.queued()) queue += key + '\n';
    v.machine("keyboardQueue", queue.data(), queue.size());
    if (game.menuCursor) {
        const int16_t drawn[2] = {game.menuCursor->drawnX, game.menuCursor->drawnY};
        v.machine("menuCursorDrawn", drawn, sizeof drawn);
    }
    v.close();
}

}  // namespace korvalix

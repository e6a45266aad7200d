#include "host/dumps.hpp"

#include <cstdio>
#include <fstream>

#include "game/game.hpp"
#include "platform/wide_text.hpp"

namespace korvalix {

std::string screenDump(const Game& game) {
    const Screen& screen = game.machine.screen;
    std::string out;
    if (screen.mode() == ScreenMode::graphics) {
        out.assign(reinterpret_cast<const char*>(screen.pixels()), Screen::width * Screen::height);
        for (const Rgb& c : screen.palette()) {
            out += char(c.r);
            out += char(c.g);
            out += char(c.b);
        }
    } else {
        for (const TextCell& cell : screen.textCells()) {
            out += char(cell.character);
            out += char(cell.attribute);
        }
    }
    return out;
}

namespace {

// A small JSON writer: objects keep the order the fields are written in, so
// the same game always gives the same bytes.
class Json {
public:
    Json& open(const char* name = nullptr) { return begin(name, '{'); }
    Json& openArray(const char* name = nullptr) { return begin(name, '['); }
    Json& close() { return end('}'); }
    Json& closeArray() { return end(']'); }
    Json& field(const char* name, long value) {
        key(name);
        out_ += std::to_string(value);
        return *this;
    }
    Json& field(const char* name, double value) {
        key(name);
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.9g", value);
        out_ += buffer;
        return *this;
    }
    Json& field(const char* name, const std::string& value) {
        key(name);
        quote(value);
        return *this;
    }
    Json& value(const std::string& text) { return field(nullptr, text); }
    std::string str() const { return out_ + "\n"; }

private:
    Json& begin(const char* name, char bracket) {
        key(name);
        out_ += bracket;
        first_ = true;
        ++depth_;
        return *this;
    }
    Json& end(char bracket) {
        --depth_;
        newline();
        out_ += bracket;
        first_ = false;
        return *this;
    }
    void key(const char* name) {
        if (!first_) out_ += ',';
        first_ = false;
        if (depth_ > 0) newline();
        if (name) {
            quote(name);
            out_ += ": ";
        }
    }
    void newline() {
        out_ += '\n';
        out_.append(std::size_t(depth_) * 2, ' ');
    }
    void quote(const std::string& text) {
        out_ += '"';
        for (unsigned char c : text) {
            if (c == '"' || c == '\\') {
                out_ += '\\';
                out_ += char(c);
            } else if (c < 0x20 || c >= 0x7F) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out_ += buffer;
            } else {
                out_ += char(c);
            }
        }
        out_ += '"';
    }

    std::string out_;
    bool first_ = true;
    int depth_ = 0;
};

void writePilot(Json& json, const Pilot& pilot) {
    json.open()
        .field("x", long(pilot.x)).field("y", long(pilot.y))
        .field("energy", long(pilot.energy)).field("destroyed", long(pilot.destroyed))
        .field("shieldTimer", long(pilot.shieldTimer)).field("weaponLevel", long(pilot.weaponLevel))
        .field("ejectState", long(pilot.ejectState)).field("steering", long(pilot.steering))
        .field("parachuteX", long(pilot.parachuteX)).field("parachuteY", long(pilot.parachuteY))
        .field("fireRequest", long(pilot.fireRequest)).field("name", pilot.name);
    json.openArray("missiles");
    for (const MissileSlot& slot : pilot.missiles)
        json.open().field("state", long(slot.state)).field("x", long(slot.x)).field("y", long(slot.y)).close();
    json.closeArray().close();
}

}  // namespace

std::string stateJson(const Game& game) {
    const Machine& machine = game.machine;
    const Screen& screen = machine.screen;
    const GameState& state = game.state;
    Json json;
    json.open()
        .field("mode", std::string(screen.mode() == ScreenMode::graphics ? "graphics" : "text"))
        .field("frames", game.framesBegun)
        .field("polls", machine.keyboard.polls())
        .field("virtualSeconds", machine.clock.seconds())
        .field("picture", machine.lastPicture);
    json.open("text")
        .field("row", long(screen.textRow()))
        .field("column", long(screen.textColumn()))
        .field("colour", long(screen.textColour()))
        .close();
    if (screen.mode() == ScreenMode::text) {
        json.openArray("textCells");
        for (int row = 0; row < 25; ++row) {
            std::string line;
            for (int column = 0; column < 80; ++column) line += char(screen.textCells()[row * 80 + column].character);
            json.value(line);
        }
        json.closeArray();
    }
    if (game.menuCursor)
        json.open("menuCursor").field("x", long(game.menuCursor->x)).field("y", long(game.menuCursor->y)).close();

    json.open("state");
    json.openArray("pilots");
    for (const Pilot& pilot : state.pilots) writePilot(json, pilot);
    json.closeArray();
    json.field("playerCount", long(state.playerCount))
        .field("score", long(state.score))
        .field("skyColour", long(state.skyColour))
        .field("gameSpeed", long(state.gameSpeed))
        .field("waveTimer", long(state.waveTimer))
        .field("waveNumber", long(state.waveNumber));
    json.openArray("enemyGroups");
    for (int number = 1; number <= 20; ++number) {
        const EnemyGroup& group = state.group(number);
        json.open()
            .field("enabled", long(group.enabled)).field("x", long(group.x)).field("y", long(group.y))
            .field("hitPoints", long(group.hitPoints));
        json.open("shot").field("state", long(group.shot.state)).field("x", long(group.shot.x))
            .field("y", long(group.shot.y)).close();
        if (number == 11) json.field("movingRight", long(group.movingRight));
        json.close();
    }
    json.closeArray();
    json.field("powerUpType", long(state.powerUpType))
        .field("powerUpX", long(state.powerUpX))
        .field("powerUpY", long(state.powerUpY));
    json.openArray("scenery");
    for (const SceneryObject& object : state.scenery)
        json.open().field("x", double(object.x)).field("y", double(object.y)).close();
    json.closeArray();
    json.open("probe").field("x", long(state.probe.x)).field("y", long(state.probe.y))
        .field("damage", long(state.probe.damage)).close();
    json.field("missileIndex", long(state.missileIndex))
        .field("frameColour", long(state.frameColour))
        .field("frameJitter", long(state.frameJitter))
        .field("rotorPhase", long(state.rotorPhase))
        .field("frameKey", state.frameKey)
        .field("soundDisabled", long(state.soundDisabled))
        .field("sheetFileName", state.sheetFileName)
        .field("baseName", state.baseName)
        .field("installPath", state.installPath);
    json.close();
    json.close();
    return json.str();
}

bool writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) std::fprintf(stderr, "korvalix: cannot write %s\n", utf8Of(path).c_str());
    return bool(out);
}

}  // namespace korvalix

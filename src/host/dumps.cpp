#include "host/dumps.hpp"

#include <cstdio>

#include "game/game.hpp"
#include "game/state_fields.hpp"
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

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else {
            out += char(c);
        }
    }
    return out + '"';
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
    Json& flag(const char* name, bool value) {
        key(name);
        out_ += value ? "true" : "false";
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
    void quote(const std::string& text) { out_ += jsonString(text); }

    std::string out_;
    bool first_ = true;
    int depth_ = 0;
};

// The JSON writer as a visitor of the game's one field list: the named
// fields in their order, the raw machine state left to the screen dump.
struct JsonFields {
    Json& json;
    void open(const char* name) { json.open(name); }
    void openArray(const char* name) { json.openArray(name); }
    void close() { json.close(); }
    void closeArray() { json.closeArray(); }
    void field(const char* name, long value) { json.field(name, value); }
    void field(const char* name, double value) { json.field(name, value); }
    void field(const char* name, const std::string& value) { json.field(name, value); }
    void value(const std::string& text) { json.value(text); }
    void machine(const char*, const void*, std::size_t) {}
};

}  // namespace

std::string stateJson(const Game& game) {
    Json json;
    JsonFields fields{json};
    visitGame(fields, game);
    return json.str();
}

GameEnd gameEndOf(const Game& game) {
    const GameState& state = game.state;
    GameEnd end{state.score, state.playerCount, {state.pilots[0].name}, game.machine.clock.seconds()};
    if (state.playerCount == 2) end.names.push_back(state.pilots[1].name);
    return end;
}

std::string gameEndsJson(const std::vector<GameEnd>& ends, double virtualSeconds, bool timeRanOut) {
    Json json;
    json.open().field("virtualSeconds", virtualSeconds).flag("timeRanOut", timeRanOut).openArray("gameEnds");
    for (const GameEnd& end : ends) {
        json.open().field("score", end.score).field("players", long(end.players)).openArray("names");
        for (const std::string& name : end.names) json.value(name);
        json.closeArray().field("virtualSeconds", end.virtualSeconds).close();
    }
    return json.closeArray().close().str();
}

}  // namespace korvalix

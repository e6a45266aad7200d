#include "host/online.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/dumps.hpp"
#include "host/player_drive.hpp"
#include "net/http_request.hpp"

namespace korvalix {

namespace fs = std::filesystem;

namespace {

constexpr int answerMilliseconds = 5000;
constexpr std::size_t largestAnswer = 1 << 20;

// One request to the hall of fame; `problem` says what went wrong when there is no answer.
net::HttpAnswer request(const std::string& server, const std::string& method, const std::string& path,
                        const std::string& body, std::string& problem) {
    return net::httpRequest(server, method, path, body, answerMilliseconds, largestAnswer, problem);
}

// The value of a JSON field in a flat answer: a string or a number, as text.
std::string field(const std::string& json, const std::string& name) {
    const std::string key = "\"" + name + "\":";
    std::size_t at = json.find(key);
    if (at == std::string::npos) return {};
    at += key.size();
    while (at < json.size() && json[at] == ' ') ++at;
    if (at < json.size() && json[at] == '"') {
        std::string text;
        for (std::size_t i = at + 1; i < json.size() && json[i] != '"'; ++i) {
            if (json[i] == '\\' && i + 1 < json.size()) ++i;
            text += json[i];
        }
        return text;
    }
    std::size_t end = json.find_first_of(",}]", at);
    return json.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads a JSON string back (jsonString() writes only \\, \" and \u00XX;
// an edited file may hold the others).
std::string unquote(const std::string& json, std::size_t& at) {
    std::string text;
    for (++at; at < json.size() && json[at] != '"'; ++at) {
        if (json[at] != '\\') {
            text += json[at];
            continue;
        }
        char c = json[++at];
        switch (c) {
            case 'u':
                text += char(std::strtol(json.substr(at + 1, 4).c_str(), nullptr, 16));
                at += 4;
                break;
            case 'n': text += '\n'; break;
            case 'r': text += '\r'; break;
            case 't': text += '\t'; break;
            case 'b': text += '\b'; break;
            case 'f': text += '\f'; break;
            default: text += c;
        }
    }
    ++at;
    return text;
}

std::string stringField(const std::string& json, const std::string& name) {
    std::size_t at = json.find("\"" + name + "\": ");
    if (at == std::string::npos) return {};
    at = json.find('"', at + name.size() + 3);
    return at == std::string::npos ? std::string() : unquote(json, at);
}

}  // namespace

std::optional<OnlineTicket> askForTicket(const std::string& server, std::string& problem) {
    net::HttpAnswer answer = request(server, "POST", "/api/tickets", "{}", problem);
    if (answer.status != 201) {
        if (problem.empty()) problem = "the server answered " + std::to_string(answer.status);
        return std::nullopt;
    }
    OnlineTicket ticket{field(answer.body, "ticket"), std::atol(field(answer.body, "seed").c_str())};
    if (ticket.ticket.empty() || ticket.seed == 0) {
        problem = "the server's ticket cannot be read";
        return std::nullopt;
    }
    return ticket;
}

fs::path lastRunPath() { return playerDataDirectory() / "last-run.json"; }

bool keepRun(const RunToSend& run) {
    const std::string json = "{\n  \"server\": " + jsonString(run.server) + ",\n  \"ticket\": " + jsonString(run.ticket) +
                             ",\n  \"speed\": " + std::to_string(run.speed) + ",\n  \"sound\": " +
                             (run.sound ? "true" : "false") + ",\n  \"build\": " + jsonString(run.build) +
                             ",\n  \"bestScore\": " + std::to_string(run.bestScore) +
                             ",\n  \"script\": " + jsonString(run.script) + "\n}\n";
    std::error_code error;
    fs::create_directories(playerDataDirectory(), error);
    const fs::path kept = lastRunPath();
    const fs::path writing = kept.string() + ".new";
    {
        std::ofstream out(writing, std::ios::binary | std::ios::trunc);
        out << json;
        if (!out.flush()) return false;
    }
    fs::rename(writing, kept, error);
    return !error;
}

std::optional<RunToSend> keptRun(std::string& problem) {
    const fs::path kept = lastRunPath();
    std::error_code error;
    if (!fs::is_regular_file(kept, error)) {
        problem = "no run is kept (" + kept.string() + "): play a game with [online] submit = ask in korvalix.ini";
        return std::nullopt;
    }
    const std::string json = readWhole(kept);
    RunToSend run;
    run.server = stringField(json, "server");
    run.ticket = stringField(json, "ticket");
    run.script = stringField(json, "script");
    run.build = stringField(json, "build");
    run.speed = std::atoi(field(json, "speed").c_str());
    run.sound = field(json, "sound") == "true";
    run.bestScore = std::atoi(field(json, "bestScore").c_str());
    if (run.server.empty() || run.ticket.empty() || run.script.empty()) {
        problem = kept.string() + " cannot be read";
        return std::nullopt;
    }
    return run;
}

int sendRun(const RunToSend& run) {
    std::string body = "{\"ticket\":" + jsonString(run.ticket) + ",\"script\":" + jsonString(run.script) +
                       ",\"sound\":" + (run.sound ? "true" : "false") + ",\"build\":" + jsonString(run.build);
    if (run.speed >= 0) body += ",\"speed\":" + std::to_string(run.speed);
    body += "}";
    std::string problem;
    net::HttpAnswer answer = request(run.server, "POST", "/api/runs", body, problem);
    if (answer.status != 202) {
        // The server's own reason where it gave one (a proxy's page or a
        // redirect gives none).
        std::string why = answer.status ? field(answer.body, "error") : problem;
        if (why.empty()) why = "the server answered " + std::to_string(answer.status);
        std::fprintf(stderr, "korvalix: the run was not taken: %s\n", why.c_str());
        return 1;
    }
    const std::string id = field(answer.body, "run");
    std::printf("korvalix: sent to %s; the server is replaying it\n", run.server.c_str());
    std::fflush(stdout);
    for (int i = 0; i < 120; ++i) {
        net::HttpAnswer status = request(run.server, "GET", "/api/runs/" + id, "", problem);
        const std::string verdict = field(status.body, "status");
        if (verdict == "verified") {
            std::printf("korvalix: verified; see %s/hall-of-fame\n", run.server.c_str());
            std::error_code error;
            fs::remove(lastRunPath(), error);
            return 0;
        }
        if (verdict == "refused") {
            std::fprintf(stderr, "korvalix: refused: %s\n", field(status.body, "reason").c_str());
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    std::printf("korvalix: no verdict yet; see %s/hall-of-fame later\n", run.server.c_str());
    return 1;
}

int submitKeptRun() {
    std::string problem;
    std::optional<RunToSend> run = keptRun(problem);
    if (!run) {
        std::fprintf(stderr, "korvalix: %s\n", problem.c_str());
        return 1;
    }
    return sendRun(*run);
}

int speedOnDrive(const fs::path& drive) {
    std::ifstream in(drive / "KORVALIX" / "speed.cfg");
    int speed = -1;
    return in >> speed ? speed : -1;
}

}  // namespace korvalix

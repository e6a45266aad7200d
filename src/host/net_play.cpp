#include "host/net_play.hpp"

#ifdef _WIN32
#include <windows.h>
#include <mmsystem.h>
#endif

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "game/game.hpp"
#include "host/dumps.hpp"
#include "host/installed_data.hpp"
#include "host/key_script.hpp"
#include "host/local_addresses.hpp"
#include "host/player_drive.hpp"
#include "host/stop_signals.hpp"
#include "host/version.hpp"
#include "net/enet_transport.hpp"
#include "net/handshake.hpp"
#include "net/relay_transport.hpp"
#include "platform/last_words.hpp"

namespace korvalix {

namespace fs = std::filesystem;
using namespace net;

namespace {

constexpr uint16_t defaultPort = 7474;
constexpr int joinTimeoutMs = 10000;
// The files the game reads at start-up that a player's own drive changes.
constexpr const char* startFiles[] = {"scores.2", "scores.1", "speed.cfg"};
constexpr const char* pointerFile = "korvalix.dat";

void say(const std::string& line) { std::fprintf(stderr, "korvalix: %s\n", line.c_str()); }

std::string buildIdentity() {
    std::string text = versionText();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

std::optional<std::string> readSmallFile(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(path, error))) return std::nullopt;
    if (fs::file_size(path, error) > mostFileBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The drive's installation folder as its pointer file names it ("C:\NAME"),
// found case-insensitively; KORVALIX when the pointer names anything else.
std::string installFolder(const fs::path& drive) {
    std::string folder = "KORVALIX";
    const std::optional<std::string> pointer = readSmallFile(drive / pointerFile);
    if (!pointer) return folder;
    std::string line = pointer->substr(0, pointer->find_first_of("\r\n"));
    if (line.size() < 4 || std::toupper(static_cast<unsigned char>(line[0])) != 'C' || line.compare(1, 2, ":\\") != 0)
        return folder;
    const std::string name = line.substr(3);
    if (name.empty() || name.find('\\') != std::string::npos) return folder;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(drive, error)) {
        std::string have = entry.path().filename().string();
        if (have.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size(); ++i)
            same &= std::toupper(static_cast<unsigned char>(have[i])) == std::toupper(static_cast<unsigned char>(name[i]));
        if (same && entry.is_directory()) return have;
    }
    return folder;
}

// A file name from the other side: one plain folder at most, and only the
// files a start carries.
bool safeStartName(const std::string& name, std::string& folder, std::string& file) {
    const std::size_t slash = name.find('/');
    folder = slash == std::string::npos ? "" : name.substr(0, slash);
    file = slash == std::string::npos ? name : name.substr(slash + 1);
    if (folder.size() > 8 || file.find('/') != std::string::npos) return false;
    for (char c : folder)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    if (folder.empty()) return file == pointerFile;
    for (const char* allowed : startFiles)
        if (file == allowed) return true;
    return false;
}

bool writeWhole(const fs::path& path, const std::string& bytes) {
    fs::path temporary = path;
    temporary += ".korvalix-new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) return false;
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    return !error;
}

// A folder of our own for the host's files, made afresh.
fs::path scratchFolder() {
#ifdef _WIN32
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    for (int attempt = 0; attempt < 100 && !error; ++attempt) {
        const fs::path folder = temporary / ("korvalix-net-" + std::to_string(GetCurrentProcessId()) + "-" +
                                             std::to_string(GetTickCount64()) + "-" + std::to_string(attempt));
        if (fs::create_directory(folder, error)) return folder;
    }
#else
    char pattern[] = "/tmp/korvalix-net-XXXXXX";
    if (const char* made = mkdtemp(pattern)) return fs::path(made);
#endif
    throw std::runtime_error("no scratch folder for the host's files");
}

// Between the machine and its host: a machine catching up replays at full
// speed, unseen, and the host's pacing goes on from where it stopped; the
// time spent waiting for the other machine is let pass, not raced after.
class CatchUpHost final : public Host {
public:
    explicit CatchUpHost(Host& inner) : inner_(inner) {}
    void present(const Screen& screen) override {
        if (!catching_) inner_.present(screen);
    }
    void pumpInput(Keyboard& keyboard) override {
        if (!catching_ || ++skipped_ % 4096 == 0) inner_.pumpInput(keyboard);
    }
    void waitUntil(cost::Picos virtualTime) override {
        last_ = virtualTime;
        if (!catching_) inner_.waitUntil(virtualTime - jumped_ + waited_);
    }
    void showStatus(const std::string& text) override { inner_.showStatus(text); }
    void waited(int64_t milliseconds) { waited_ += milliseconds * cost::millisecond; }
    void catchUp(bool on) {
        if (on == catching_) return;
        catching_ = on;
        if (on) began_ = last_;
        else jumped_ += last_ - began_;
    }

private:
    Host& inner_;
    bool catching_ = false;
    cost::Picos last_ = 0, began_ = 0, jumped_ = 0, waited_ = 0;
    unsigned skipped_ = 0;
};

// Windows ends a timed wait at its clock's next tick, every 15.6 ms unless
// the program asks for finer, while the lockstep waits 5 ms at a time for
// the other machine's keys and sends its own as soon as the relay takes
// them. The millisecond is asked for while a session lasts (the window's
// SDL asks for it anyway; the headless game does not).
class FineWaits {
public:
#ifdef _WIN32
    FineWaits() : fine_(timeBeginPeriod(1) == TIMERR_NOERROR) {}
    ~FineWaits() {
        if (fine_) timeEndPeriod(1);
    }
    FineWaits(const FineWaits&) = delete;
    FineWaits& operator=(const FineWaits&) = delete;

private:
    bool fine_;
#endif
};

fs::path beside(const fs::path& drive, const std::string& suffix) {
    fs::path clean = drive.lexically_normal();
    if (clean.filename().empty()) clean = clean.parent_path();
    return clean.parent_path() / (clean.filename().string() + suffix);
}

}  // namespace

bool wantsNetPlay(const Options& options) { return options.netHost || options.join || options.watch; }

struct NetPlay::Parts {
    FineWaits fineWaits;
    Seat seat = Seat::host;
    std::unique_ptr<Transport> transport;
    std::optional<Joined> joined;  // guest and spectator
    std::optional<fs::path> scratch;
    fs::path ownDrive;
    std::optional<fs::path> playedDrive;
    std::string build = buildIdentity();
    std::optional<uint64_t> flipBitAt;
    std::unique_ptr<CatchUpHost> pacer;
    Start offer;  // host: what a guest or spectator gets
    std::string waiting;  // host: what to tell while no guest has come
    std::string room;     // host through the relay: the room's code
    bool hostLeft = false;
    std::string folder = "KORVALIX";
};

NetPlay::NetPlay(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

NetPlay::~NetPlay() {
    if (parts_ && parts_->scratch) {
        std::error_code error;
        fs::remove_all(*parts_->scratch, error);
    }
}

std::unique_ptr<NetPlay> NetPlay::open(const Options& options) {
    auto parts = std::make_unique<Parts>();
    parts->flipBitAt = options.netFlipBitAt;
    if (options.netBuild) parts->build = *options.netBuild;
    std::string problem;
    if (options.relay) {
        parts->seat = options.netHost ? Seat::host : options.join ? Seat::guest : Seat::spectator;
        const auto ask = options.netHost ? RelayTransport::Ask::create
                         : options.join  ? RelayTransport::Ask::join
                                         : RelayTransport::Ask::watch;
        const std::string code = options.netHost ? "" : options.join ? *options.join : *options.watch;
        RelayRoom room;
        auto transport = RelayTransport::open(*options.relay, ask, code, joinTimeoutMs, problem, room);
        if (!transport) {
            say(problem);
            return nullptr;
        }
        if (!room.held.empty()) say("room " + code + " is held by the server at " + room.held + ": joining it there");
        if (options.netHost) {
            parts->waiting = "room " + room.code + ": the second pilot opens " + room.link;
            say(parts->waiting + " or plays korvalix --relay " + *options.relay + " --join " + room.code);
            parts->room = room.code;
            parts->transport = std::move(transport);
            return std::unique_ptr<NetPlay>(new NetPlay(std::move(parts)));
        }
        parts->joined = joinSession(*transport, parts->build, parts->seat == Seat::spectator, joinTimeoutMs,
                                    problem, stopRequested);
        if (!parts->joined) {
            say(problem);
            return nullptr;
        }
        parts->transport = std::move(transport);
        return std::unique_ptr<NetPlay>(new NetPlay(std::move(parts)));
    }
    if (options.netHost) {
        parts->seat = Seat::host;
        const uint16_t port = options.hostPort.value_or(defaultPort);
        auto transport = EnetTransport::listen(port, problem);
        if (!transport) {
            say(problem);
            return nullptr;
        }
        const uint16_t bound = transport->port();
        parts->waiting = "waiting for a second pilot: korvalix --join " + addressesToGive(bound);
        say("waiting for a second pilot on UDP port " + std::to_string(bound) +
            "; they join with: korvalix --join " + addressesToGive(bound));
        parts->transport = std::move(transport);
        return std::unique_ptr<NetPlay>(new NetPlay(std::move(parts)));
    }
    const std::string target = options.join ? *options.join : *options.watch;
    parts->seat = options.join ? Seat::guest : Seat::spectator;
    const std::size_t colon = target.rfind(':');
    std::string hostName = target;
    long port = defaultPort;
    if (colon != std::string::npos) {
        hostName = target.substr(0, colon);
        char* end = nullptr;
        port = std::strtol(target.c_str() + colon + 1, &end, 10);
        if (*end != '\0' || port < 1 || port > 65535) {
            say("\"" + target + "\" is no HOST:PORT");
            return nullptr;
        }
    }
    auto transport = EnetTransport::connect(hostName, uint16_t(port), joinTimeoutMs, problem);
    if (!transport) {
        say(problem);
        return nullptr;
    }
    parts->joined = joinSession(*transport, parts->build, parts->seat == Seat::spectator, joinTimeoutMs, problem,
                                stopRequested);
    if (!parts->joined) {
        say(problem);
        return nullptr;
    }
    parts->transport = std::move(transport);
    return std::unique_ptr<NetPlay>(new NetPlay(std::move(parts)));
}

fs::path NetPlay::drive(const fs::path& ownDrive) {
    Parts& p = *parts_;
    p.ownDrive = ownDrive;
    if (p.seat == Seat::host) {
        // What a guest or spectator gets: the files this drive's game reads.
        Start& offer = p.offer;
        offer.build = p.build;
        p.folder = installFolder(ownDrive);
        offer.files.push_back({pointerFile, readSmallFile(ownDrive / pointerFile)});
        for (const char* name : startFiles)
            offer.files.push_back({p.folder + "/" + name, readSmallFile(ownDrive / p.folder / name)});
        p.playedDrive = ownDrive;
        return ownDrive;
    }
    // A scratch drive: the installed pictures, the host's files over them.
    p.scratch = scratchFolder();
    const Start& start = p.joined->start;
    for (const DriveFile& file : start.files) {
        std::string folder, name;
        if (safeStartName(file.name, folder, name) && !folder.empty()) p.folder = folder;
    }
    std::error_code error;
    fs::create_directories(*p.scratch / p.folder, error);
    for (const auto& entry : fs::directory_iterator(installedData(), error))
        if (entry.is_regular_file()) fs::copy_file(entry.path(), *p.scratch / p.folder / entry.path().filename(), error);
    for (const DriveFile& file : start.files) {
        std::string folder, name;
        if (!safeStartName(file.name, folder, name)) continue;
        const fs::path path = folder.empty() ? *p.scratch / name : *p.scratch / folder / name;
        fs::remove(path, error);
        if (file.bytes) writeWhole(path, *file.bytes);
    }
    p.playedDrive = *p.scratch;
    return *p.scratch;
}

void NetPlay::settle(std::optional<double>& seed, bool& sound) const {
    const Parts& p = *parts_;
    if (p.seat == Seat::host) return;
    seed = p.joined->start.seed;
    sound = p.joined->start.sound;
}

bool NetPlay::attach(Game& game, Host& host, std::unique_ptr<KeySource> local) {
    Parts& p = *parts_;
    SessionPlan plan;
    if (p.seat == Seat::host) {
        plan.seat = Seat::host;
        plan.offer = p.offer;
        plan.offer.seed = *game.fixedSeed;
        plan.offer.sound = game.soundRequested;
    } else {
        plan = std::move(p.joined->plan);
    }
    p.pacer = std::make_unique<CatchUpHost>(host);
    game.machine.attachHost(p.pacer.get());
    Machine& machine = game.machine;
    LockstepHooks hooks;
    hooks.status = [&host](const std::string& text) { host.showStatus(text); };
    hooks.keepAlive = [&host, &machine] { host.pumpInput(machine.keyboard); };
    hooks.catchingUp = [pacer = p.pacer.get()](bool on) { pacer->catchUp(on); };
    hooks.waited = [pacer = p.pacer.get()](int64_t milliseconds) { pacer->waited(milliseconds); };
    hooks.note = [](const std::string& line) { say(line); };
    const std::string seatName = p.seat == Seat::host ? "host" : p.seat == Seat::guest ? "guest" : "spectator";
    hooks.desync = [this, &game, seatName](uint64_t) {
        const fs::path& drive = parts_->ownDrive;
        const fs::path keys = beside(drive, ".desync-" + seatName + ".keys.txt");
        const fs::path state = beside(drive, ".desync-" + seatName + ".state.json");
        writeFile(keys, writeKeyScript(game.machine.keyboard.recorded(), game.fixedSeed));
        writeFile(state, stateJson(game));
        say("the key stream is in " + keys.string() + ", the state in " + state.string());
    };
    hooks.hostLeft = [this] {
        // From now on the game is this player's own: its score goes into
        // their own table, which the scratch drive takes in its place.
        Parts& parts = *parts_;
        parts.hostLeft = true;
        if (!parts.scratch) return;
        const fs::path own = parts.ownDrive / installFolder(parts.ownDrive) / "scores.2";
        const std::optional<std::string> table = readSmallFile(own);
        std::error_code error;
        if (table) writeWhole(*parts.scratch / parts.folder / "scores.2", *table);
        else fs::remove(*parts.scratch / parts.folder / "scores.2", error);
    };
    if (p.seat == Seat::spectator) local = nullptr;
    auto lockstep = std::make_unique<Lockstep>(game, *p.transport, std::move(plan), std::move(local), std::move(hooks));
    if (p.flipBitAt) lockstep->flipBitAt(*p.flipBitAt);
    lockstep_ = lockstep.get();
    Lockstep& session = *lockstep;
    machine.keyboard.useSource(std::move(lockstep));
    // The merged stream is what the game played: always at hand for a desync report.
    machine.keyboard.startRecording();
    if (p.seat == Seat::host) {
        host.showStatus(p.waiting);
        if (!session.waitForGuest(stopRequested)) return false;
        host.showStatus("");
        say("the second pilot joined");
    }
    return true;
}

void NetPlay::finish(const Game& game) {
    (void)game;
    Parts& p = *parts_;
    if (lockstep_) {
        const SessionFigures f = lockstep_->figures();
        const double minutes = std::max(f.realSeconds, 1e-3) / 60.0;
        char line[320];
        std::snprintf(line, sizeof line,
                      "netplay: %llu ticks in %.1f s, input delay %u ticks (largest %u), waited %.2f s (%.2f s a "
                      "minute), sent %.0f B/s (messages %.0f B/s), round trip %.0f ms, jitter %.0f ms",
                      static_cast<unsigned long long>(f.ticks), f.realSeconds, f.delay, f.largestDelay,
                      f.stallSeconds, f.stallSeconds / minutes, double(f.transportBytes) / std::max(f.realSeconds, 1e-3),
                      double(f.payloadBytes) / std::max(f.realSeconds, 1e-3), f.roundTripMs, f.jitterMs);
        say(line);
    }
    // A guest whose host left played on its own: the score is theirs.
    if (p.hostLeft && p.scratch) {
        const std::optional<std::string> table = readSmallFile(*p.scratch / p.folder / "scores.2");
        if (table) writeWhole(p.ownDrive / installFolder(p.ownDrive) / "scores.2", *table);
    }
}

}  // namespace korvalix

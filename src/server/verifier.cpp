#include "server/verifier.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace korvalix::server {

namespace fs = std::filesystem;

namespace {

// Limits of one replay. A whole game takes a tenth of a second of CPU and a
// few megabytes; these only stop a script that tries to be something else.
constexpr rlim_t replayCpuSeconds = 60;
constexpr rlim_t replayAddressSpace = rlim_t(1) << 30;
constexpr rlim_t replayFileSize = rlim_t(64) << 20;
constexpr auto replayWallClock = std::chrono::seconds(120);
// The window keeps the game's time in step with real time, give or take a
// frame and a scan-out: a run may look that much longer than it took.
constexpr double allowedAhead = 2.0;

std::string readWhole(const fs::path& file, std::size_t most = 1 << 20) {
    std::ifstream in(file, std::ios::binary);
    std::string text(most, '\0');
    in.read(text.data(), std::streamsize(most));
    text.resize(std::size_t(in.gcount()));
    return text;
}

std::string lastLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::size_t newline = text.rfind('\n');
    return newline == std::string::npos ? text : text.substr(newline + 1);
}

struct ChildEnd {
    bool exited = false;
    int status = 0;      // exit status, or the signal that ended it
    bool overTime = false;
};

// fork and exec with the limits set in the child; stdin from /dev/null,
// stdout and stderr to files.
ChildEnd runLimited(const std::vector<std::string>& arguments, const fs::path& output) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::string outputPath = output.string();

    const pid_t child = ::fork();
    if (child < 0) throw std::system_error(errno, std::generic_category(), "fork");
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec. The replay
        // dies with its worker, so a worker killed mid-job leaves nothing running.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const rlimit cpu{replayCpuSeconds, replayCpuSeconds};
        const rlimit files{replayFileSize, replayFileSize};
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CPU, &cpu);
        ::setrlimit(RLIMIT_FSIZE, &files);
        ::setrlimit(RLIMIT_CORE, &noCore);
#ifndef KORVALIX_SANITIZED
        // (A sanitized build maps terabytes of shadow memory and cannot run
        // under a cap on its address space.)
        const rlimit memory{replayAddressSpace, replayAddressSpace};
        ::setrlimit(RLIMIT_AS, &memory);
#endif
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in >= 0) ::dup2(in, 0);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + replayWallClock;
    ChildEnd end;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            end.exited = WIFEXITED(status);
            end.status = end.exited ? WEXITSTATUS(status) : WTERMSIG(status);
            return end;
        }
        if (done < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitpid");
        if (std::chrono::steady_clock::now() > deadline && !end.overTime) {
            ::kill(child, SIGKILL);
            end.overTime = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// A folder of its own for one replay, removed whatever happens; its name
// carries the worker's process, so that the folders of a worker killed in
// the middle of a replay can be told and removed later.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern =
            (fs::temp_directory_path() / ("korvalix-replay-" + std::to_string(::getpid()) + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// speed.cfg as the game writes it: sign or blank, digits, blank, CR LF.
std::string speedFile(int speed) { return " " + std::to_string(speed) + " \r\n"; }

bool holdsControlCharacter(const std::string& name) {
    for (unsigned char c : name)
        if (c < ' ' || c == 127) return true;
    return false;
}

Verdict refused(std::string reason) { return Verdict{false, std::move(reason), {}}; }

}  // namespace

std::string buildIdentity(const fs::path& game) {
    ScratchFolder scratch;
    const fs::path output = scratch.path() / "version.txt";
    ChildEnd end = runLimited({game.string(), "--version"}, output);
    if (!end.exited || end.status != 0) throw std::runtime_error("cannot run " + game.string() + " --version");
    std::string text = readWhole(output, 4096);
    return text.substr(0, text.find('\n'));
}

Verifier::Verifier(ReplaySetup setup) : setup_(std::move(setup)) {
    if (!fs::is_regular_file(setup_.game)) throw std::runtime_error("no game to replay runs with at " + setup_.game.string());
    if (!fs::is_regular_file(setup_.drive / "korvalix.dat"))
        throw std::runtime_error("no shipped drive at " + setup_.drive.string());
    build_ = buildIdentity(setup_.game);
    shippedSpeed_ = std::atoi(readWhole(setup_.drive / "KORVALIX" / "speed.cfg", 64).c_str());
}

Verdict Verifier::verify(const Job& job) const {
    if (job.build != build_)
        return refused("played with \"" + job.build + "\"; this server replays with \"" + build_ + "\"");
    const double sinceTicket = double(job.submitted - job.ticketIssued) / 1000.0;

    ScratchFolder scratch;
    const fs::path drive = scratch.path() / "drive";
    fs::copy(setup_.drive, drive, fs::copy_options::recursive);
    {
        std::ofstream speed(drive / "KORVALIX" / "speed.cfg", std::ios::binary | std::ios::trunc);
        speed << speedFile(job.speed);
    }
    const fs::path script = scratch.path() / "run.txt";
    {
        std::ofstream out(script, std::ios::binary);
        out << job.script;
    }
    const fs::path ends = scratch.path() / "ends.json";
    // The game's own time may not pass the time the run had: past it the
    // replay ends, and the run is refused as faster than real time.
    const long timeLimit = std::max(1L, long(std::ceil(sinceTicket + allowedAhead)));
    std::vector<std::string> arguments{setup_.game.string(), "--headless", "--drive", drive.string(),
                                       "--seed", std::to_string(job.seed), "--script", script.string(),
                                       "--game-ends", ends.string(), "--time-limit", std::to_string(timeLimit)};
    if (job.sound) arguments.push_back("--sound");
    const ChildEnd end = runLimited(arguments, scratch.path() / "output.txt");

    if (end.overTime) return refused("the replay took too long");
    if (!end.exited) return refused("the replay was stopped (signal " + std::to_string(end.status) + ")");
    if (end.status == 2) return refused("the script does not replay: " + lastLine(readWhole(scratch.path() / "output.txt")));
    if (end.status == 1) return refused("the replay ended with a fatal message: " + lastLine(readWhole(scratch.path() / "output.txt")));
    if (end.status != 0) return refused("the replay failed (status " + std::to_string(end.status) + ")");

    nlohmann::json report = nlohmann::json::parse(readWhole(ends), nullptr, false);
    if (!report.is_object() || !report["gameEnds"].is_array()) return refused("the replay left no list of game ends");
    const double runSeconds = report.value("virtualSeconds", 0.0);
    if (report.value("timeRanOut", false) || runSeconds > sinceTicket + allowedAhead) {
        char text[160];
        std::snprintf(text, sizeof text, "too fast: submitted %.0f s after its ticket, but the run lasts %s s of game time",
                      sinceTicket, report.value("timeRanOut", false) ? "longer than that" : std::to_string(long(runSeconds)).c_str());
        return refused(text);
    }
    Verdict verdict{true, "", {}};
    for (const auto& ended : report["gameEnds"]) {
        GameResult result;
        result.score = ended.value("score", 0);
        result.players = ended.value("players", 0);
        if (ended.contains("names") && ended["names"].is_array())
            for (const auto& name : ended["names"])
                if (name.is_string()) result.names.push_back(name.get<std::string>());
        if (result.players != 1 && result.players != 2) return refused("a game end without one or two pilots");
        for (const std::string& name : result.names)
            if (holdsControlCharacter(name)) return refused("a pilot's name holds a control character");
        verdict.results.push_back(std::move(result));
    }
    return verdict;
}

namespace {

// Replay folders whose worker process is gone (killed mid-job).
void removeOrphanedReplays() {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::temp_directory_path(), error)) {
        const std::string name = entry.path().filename().string();
        const std::string prefix = "korvalix-replay-";
        if (name.rfind(prefix, 0) != 0) continue;
        const long pid = std::atol(name.c_str() + prefix.size());
        if (pid <= 0 || pid == ::getpid() || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        fs::remove_all(entry.path(), error);
    }
}

}  // namespace

Workers::Workers(Store& store, const Verifier& verifier, int count) : store_(store), verifier_(verifier) {
    removeOrphanedReplays();
    for (int i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
}

Workers::~Workers() {
    stopping_ = true;
    for (std::thread& thread : threads_) thread.join();
}

void Workers::work() {
    using namespace std::chrono_literals;
    while (!stopping_) {
        try {
            std::unique_ptr<Claim> claim = store_.claimJob();
            if (!claim) {
                std::this_thread::sleep_for(50ms);
                continue;
            }
            claim->finish(verifier_.verify(claim->job()));
        } catch (const StoreUnavailable& error) {
            std::fprintf(stderr, "korvalix-server: worker: %s\n", error.what());
            std::this_thread::sleep_for(500ms);
        } catch (const std::exception& error) {
            // The claim went back to the queue when it was dropped.
            std::fprintf(stderr, "korvalix-server: worker: %s\n", error.what());
            std::this_thread::sleep_for(500ms);
        }
    }
}

}  // namespace korvalix::server

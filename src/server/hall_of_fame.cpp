#include "server/hall_of_fame.hpp"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>

#include "server/hall_of_fame_page.hpp"
#include "server/rate_limit.hpp"
#include "server/script_check.hpp"
#include "server/utc_time.hpp"

namespace korvalix::server {

namespace {

using nlohmann::json;

// The longest game the rules allow, as a recording holds it: the thirty
// waves' timers add up to 91,040 frames, and the guardian fights, briefings
// and screens of one game take at most as long again. Each frame polls one
// key, at worst a different one each time ("backspace" and its line end,
// escaped in JSON: 11 bytes).
constexpr std::size_t longestGameFrames = 2 * 91'040;
constexpr std::size_t longestTokenBytes = 11;
constexpr std::size_t bodyOverhead = 64 * 1024;  // the other fields
// A frame takes at least a millisecond of the game's time, even at speed 0.
constexpr int64_t mostKeysPerSecond = 1000;
constexpr int tableLength = 100;
constexpr Millis week = 7LL * 24 * 3600 * 1000;
// The tables are read far more often than they change: each instance answers
// them from a copy at most this old.
constexpr auto tablesKeptFor = std::chrono::milliseconds(1000);

// Answers kept for a moment, by what was asked.
class RecentAnswers {
public:
    template <typename Make>
    std::string get(const std::string& key, Make&& make) {
        const auto now = std::chrono::steady_clock::now();
        {
            std::lock_guard lock(mutex_);
            auto found = kept_.find(key);
            if (found != kept_.end() && now - found->second.made < tablesKeptFor) return found->second.text;
        }
        std::string text = make();
        std::lock_guard lock(mutex_);
        kept_[key] = {now, text};
        return text;
    }

private:
    struct Kept {
        std::chrono::steady_clock::time_point made;
        std::string text;
    };
    std::mutex mutex_;
    std::map<std::string, Kept> kept_;
};

Millis nowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string isoTime(Millis at) { return utcText(at, "%Y-%m-%dT%H:%M:%SZ"); }

// Tickets and runs are named by 128 random bits: nobody can guess another's.
std::string randomId() {
    static thread_local std::random_device device;
    static const char digits[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 4; ++i) {
        uint32_t bits = device();
        for (int j = 0; j < 8; ++j, bits >>= 4) id += digits[bits & 15];
    }
    return id;
}

int64_t dealSeed() {
    static thread_local std::random_device device;
    return 1 + int64_t(device() % 2147483646u);
}

bool plainId(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

json resultsJson(const std::vector<GameResult>& results) {
    json list = json::array();
    for (const GameResult& result : results)
        list.push_back({{"score", result.score}, {"players", result.players}, {"names", result.names}});
    return list;
}

std::string dumpJson(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

struct HallOfFame {
    HallOfFame(Store& store, HallOfFameSettings settings)
        : store(store), settings(std::move(settings)), posts(this->settings.postsPerSecond, this->settings.postBurst) {}

    Store& store;
    HallOfFameSettings settings;
    RateLimit posts;
    RecentAnswers tables;

    // The page's own origin, and those the server was told of, may call the
    // API from a browser; other sites may not.
    bool originAllowed(const Request& request) const {
        auto origin = request.find(http::field::origin);
        if (origin == request.end()) return true;  // not a browser's cross-site call
        const std::string value(origin->value());
        const std::string host(request[http::field::host]);
        if (!host.empty() && (value == "http://" + host || value == "https://" + host)) return true;
        for (const std::string& allowed : settings.allowOrigins)
            if (value == allowed) return true;
        return false;
    }

    Response withCors(const Request& request, Response response) const {
        auto origin = request.find(http::field::origin);
        if (origin != request.end() && originAllowed(request)) {
            response.set(http::field::access_control_allow_origin, origin->value());
            response.set(http::field::vary, "Origin");
        }
        return response;
    }

    // Every API request: its origin, its share of posts, the database's absence.
    template <typename Work>
    Response api(const Call& call, bool posting, Work&& work) {
        const Request& request = call.request;
        if (!originAllowed(request))
            return jsonError(http::status::forbidden, "requests from another site's pages are not accepted");
        if (posting && !posts.allow(call.peer))
            return withCors(request, jsonError(http::status::too_many_requests, "too many requests from your address; wait a little"));
        try {
            return withCors(request, work());
        } catch (const StoreUnavailable& error) {
            std::fprintf(stderr, "korvalix-server: %s\n", error.what());
            return withCors(request, jsonError(http::status::service_unavailable,
                                               "the hall of fame's database cannot be reached; try again soon"));
        }
    }

    Response preflight(const Call& call) const {
        const Request& request = call.request;
        if (request.find(http::field::origin) == request.end() || !originAllowed(request))
            return jsonError(http::status::forbidden, "requests from another site's pages are not accepted");
        Response response{http::status::no_content, 11};
        response.set(http::field::access_control_allow_origin, request[http::field::origin]);
        response.set(http::field::access_control_allow_methods, "GET, POST");
        response.set(http::field::access_control_allow_headers, "Content-Type");
        response.set(http::field::access_control_max_age, "600");
        response.set(http::field::vary, "Origin");
        return response;
    }

    Response newTicket() {
        const Millis now = nowMillis();
        Ticket ticket{randomId(), dealSeed(), now, now + settings.ticketLifetime};
        store.addTicket(ticket);
        return jsonAnswer(http::status::created,
                          dumpJson({{"ticket", ticket.id}, {"seed", ticket.seed}, {"expires", isoTime(ticket.expires)}}));
    }

    Response newRun(const Request& request) {
        const json body = json::parse(request.body(), nullptr, false);
        if (!body.is_object()) return jsonError(http::status::bad_request, "the body is not a JSON object");
        if (!body.contains("ticket") || !body["ticket"].is_string())
            return jsonError(http::status::bad_request, "a run needs its \"ticket\"");
        if (!body.contains("script") || !body["script"].is_string())
            return jsonError(http::status::bad_request, "a run needs its \"script\" (the key script, as text)");
        NewRun run;
        run.id = randomId();
        run.ticket = body["ticket"].get<std::string>();
        run.script = body["script"].get<std::string>();
        run.speed = settings.shippedSpeed;
        run.build = settings.build;
        if (body.contains("speed")) {
            if (!body["speed"].is_number_integer() || body["speed"].get<int64_t>() < 0 || body["speed"].get<int64_t>() > 32000)
                return jsonError(http::status::bad_request, "\"speed\" is the game speed the run began with, 0 to 32000");
            run.speed = int(body["speed"].get<int64_t>());
        }
        if (body.contains("sound")) {
            if (!body["sound"].is_boolean()) return jsonError(http::status::bad_request, "\"sound\" is true or false");
            run.sound = body["sound"].get<bool>();
        }
        if (body.contains("build")) {
            if (!body["build"].is_string() || body["build"].get<std::string>().size() > 200)
                return jsonError(http::status::bad_request, "\"build\" is what `korvalix --version` says");
            run.build = body["build"].get<std::string>();
        }
        // A "score" field is never read: the score is the one the replay reaches.
        if (!plainId(run.ticket)) return jsonError(http::status::not_found, "no such ticket");
        const ScriptCheck check = checkScript(run.script, settings.ticketLifetime / 1000 * mostKeysPerSecond);
        if (!check.ok) return jsonError(http::status::bad_request, "the script does not parse: " + check.problem);
        run.submitted = nowMillis();
        switch (store.submitRun(run)) {
        case TicketProblem::unknown: return jsonError(http::status::not_found, "no such ticket");
        case TicketProblem::used: return jsonError(http::status::conflict, "this ticket has already been used for a run");
        case TicketProblem::expired: return jsonError(http::status::gone, "this ticket has expired; ask for a new one");
        case TicketProblem::none: break;
        }
        return jsonAnswer(http::status::accepted, dumpJson({{"run", run.id}}));
    }

    Response runStatus(const std::string& id) {
        std::optional<RunView> run = plainId(id) ? store.findRun(id) : std::nullopt;
        if (!run) return jsonError(http::status::not_found, "no such run");
        return jsonAnswer(http::status::ok, dumpJson({{"run", run->id}, {"status", run->status}, {"reason", run->reason},
                                                      {"results", resultsJson(run->results)}, {"seed", run->seed},
                                                      {"speed", run->speed}, {"sound", run->sound}}));
    }

    Response runScript(const std::string& id) {
        std::optional<std::string> script = plainId(id) ? store.findScript(id) : std::nullopt;
        if (!script) return jsonError(http::status::not_found, "no such run");
        Response response = answer(http::status::ok, std::move(*script), "text/plain; charset=utf-8");
        response.set(http::field::content_disposition, "attachment; filename=\"korvalix-run-" + id + ".txt\"");
        return response;
    }

    Response scores(const Request& request) {
        const std::string players = queryParameter(request, "players");
        const std::string period = queryParameter(request, "period");
        if (players != "1" && players != "2") return jsonError(http::status::bad_request, "players is 1 or 2");
        if (period != "all" && period != "week" && !period.empty())
            return jsonError(http::status::bad_request, "period is all or week");
        return jsonAnswer(http::status::ok, tables.get(players + period, [&] {
            const Millis since = period == "week" ? nowMillis() - week : 0;
            json list = json::array();
            for (const ScoreRow& row : store.scores(players == "1" ? 1 : 2, since, tableLength))
                list.push_back({{"rank", row.rank}, {"score", row.score}, {"names", row.names}, {"run", row.run},
                                {"at", isoTime(row.at)}});
            return dumpJson({{"scores", list}});
        }));
    }

    Response page() {
        std::string html = tables.get("page", [&] {
            const Millis now = nowMillis();
            HallOfFameTables four;
            four.onePilotAllTime = store.scores(1, 0, tableLength);
            four.onePilotWeek = store.scores(1, now - week, tableLength);
            four.twoPilotsAllTime = store.scores(2, 0, tableLength);
            four.twoPilotsWeek = store.scores(2, now - week, tableLength);
            return hallOfFamePage(four);
        });
        Response response = answer(http::status::ok, std::move(html), "text/html; charset=utf-8");
        // The page needs no script and may load none.
        response.set("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; img-src 'self'");
        return response;
    }
};

}  // namespace

std::size_t largestRunBody() { return longestGameFrames * longestTokenBytes + bodyOverhead; }

void addHallOfFame(Router& router, Store& store, HallOfFameSettings settings) {
    auto fame = std::make_shared<HallOfFame>(store, std::move(settings));
    using http::verb;
    router.add(verb::post, "/api/tickets", [fame](const Call& call) {
        return fame->api(call, true, [&] { return fame->newTicket(); });
    });
    router.add(verb::post, "/api/runs", [fame](const Call& call) {
        return fame->api(call, true, [&] { return fame->newRun(call.request); });
    });
    router.add(verb::options, "/api/tickets", [fame](const Call& call) { return fame->preflight(call); });
    router.add(verb::options, "/api/runs", [fame](const Call& call) { return fame->preflight(call); });
    router.add(verb::get, "/api/runs/{id}", [fame](const Call& call) {
        return fame->api(call, false, [&] { return fame->runStatus(call.param("id")); });
    });
    router.add(verb::get, "/api/runs/{id}/script", [fame](const Call& call) {
        return fame->api(call, false, [&] { return fame->runScript(call.param("id")); });
    });
    router.add(verb::get, "/api/scores", [fame](const Call& call) {
        return fame->api(call, false, [&] { return fame->scores(call.request); });
    });
    router.add(verb::get, "/hall-of-fame", [fame](const Call& call) {
        return fame->api(call, false, [&] { return fame->page(); });
    });
}

}  // namespace korvalix::server

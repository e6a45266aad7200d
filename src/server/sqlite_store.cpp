// The hall of fame in one SQLite file: WAL with full sync, so a run that was
// answered 202 survives a power cut, and readers never wait for the writer.
// One server process owns the file; its workers are threads.
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "server/connection_pool.hpp"
#include "server/migrations.hpp"
#include "server/names_json.hpp"
#include "server/store.hpp"

namespace korvalix::server {

namespace {


class Database {
public:
    explicit Database(const std::filesystem::path& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw StoreUnavailable("cannot open " + file.string() + ": " + message);
        }
        sqlite3_busy_timeout(db_, 10000);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        exec("PRAGMA foreign_keys=ON");
    }
    ~Database() {
        for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
        sqlite3_close(db_);
    }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            std::string text = message ? message : "unknown error";
            sqlite3_free(message);
            throw StoreUnavailable(std::string("SQLite: ") + text);
        }
    }

    // A prepared statement with its parameters bound, stepped row by row.
    class Query {
    public:
        Query(Database& db, const char* sql) : db_(db), statement_(db.prepare(sql)) {}
        ~Query() {
            sqlite3_reset(statement_);
            sqlite3_clear_bindings(statement_);
        }
        Query& bind(int64_t value) {
            check(sqlite3_bind_int64(statement_, ++index_, value));
            return *this;
        }
        Query& bind(const std::string& value) {
            check(sqlite3_bind_text(statement_, ++index_, value.data(), int(value.size()), SQLITE_TRANSIENT));
            return *this;
        }
        bool step() {
            int status = sqlite3_step(statement_);
            if (status == SQLITE_ROW) return true;
            if (status == SQLITE_DONE) return false;
            check(status);
            return false;
        }
        int64_t integer(int column) { return sqlite3_column_int64(statement_, column); }
        std::string text(int column) {
            const unsigned char* text = sqlite3_column_text(statement_, column);
            return text ? std::string(reinterpret_cast<const char*>(text), std::size_t(sqlite3_column_bytes(statement_, column)))
                        : std::string();
        }
        int changes() { return sqlite3_changes(db_.db_); }

    private:
        void check(int status) {
            if (status != SQLITE_OK) throw StoreUnavailable(std::string("SQLite: ") + sqlite3_errmsg(db_.db_));
        }
        Database& db_;
        sqlite3_stmt* statement_;
        int index_ = 0;
    };

    // BEGIN IMMEDIATE: the writer's lock from the start, so that two writers
    // wait for each other instead of failing halfway.
    class Transaction {
    public:
        explicit Transaction(Database& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }
        ~Transaction() {
            if (!done_) sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        void commit() {
            db_.exec("COMMIT");
            done_ = true;
        }

    private:
        Database& db_;
        bool done_ = false;
    };

private:
    sqlite3_stmt* prepare(const char* sql) {
        for (auto& [known, statement] : statements_)
            if (known == sql) return statement;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK)
            throw StoreUnavailable(std::string("SQLite: ") + sqlite3_errmsg(db_));
        statements_.emplace_back(sql, statement);
        return statement;
    }

    sqlite3* db_ = nullptr;
    std::vector<std::pair<const char*, sqlite3_stmt*>> statements_;  // by the address of their text
};

class SqliteStore;

class SqliteClaim : public Claim {
public:
    SqliteClaim(ConnectionPool<Database>& pool, Job job) : pool_(pool) { job_ = std::move(job); }
    ~SqliteClaim() override {
        if (finished_) return;
        try {
            auto db = pool_.take();
            Database::Query(*db, "UPDATE runs SET status = 'queued' WHERE id = ? AND status = 'verifying'")
                .bind(job_.run).step();
        } catch (...) {
        }
    }
    void finish(const Verdict& verdict) override {
        auto db = pool_.take();
        Database::Transaction transaction(*db);
        bool stillOurs = false;
        {
            Database::Query claimed(*db, "UPDATE runs SET status = ?, reason = ?, verifications = verifications + 1 "
                                         "WHERE id = ? AND status = 'verifying'");
            claimed.bind(verdict.verified ? "verified" : "refused").bind(verdict.reason).bind(job_.run).step();
            stillOurs = claimed.changes() == 1;
        }
        if (stillOurs && verdict.verified) {
            const Millis now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch()).count();
            for (std::size_t game = 0; game < verdict.results.size(); ++game) {
                const GameResult& result = verdict.results[game];
                Database::Query(*db, "INSERT INTO results (run, game, score, players, names, at) VALUES (?, ?, ?, ?, ?, ?)")
                    .bind(job_.run).bind(int64_t(game)).bind(result.score).bind(result.players)
                    .bind(namesToJson(result.names)).bind(now).step();
            }
        }
        transaction.commit();
        finished_ = true;
    }

private:
    ConnectionPool<Database>& pool_;
    bool finished_ = false;
};

class SqliteStore : public Store {
public:
    explicit SqliteStore(std::filesystem::path file)
        : pool_([file] { return std::make_unique<Database>(file); }) {
        auto db = pool_.take();
        migrate(*db);
        // Runs a worker of an earlier process held when it stopped go back
        // to the queue: one process owns the file.
        db->exec("UPDATE runs SET status = 'queued' WHERE status = 'verifying'");
    }

    void addTicket(const Ticket& ticket) override {
        auto db = pool_.take();
        Database::Query(*db, "INSERT INTO tickets (id, seed, issued, expires) VALUES (?, ?, ?, ?)")
            .bind(ticket.id).bind(ticket.seed).bind(ticket.issued).bind(ticket.expires).step();
    }

    TicketProblem submitRun(const NewRun& run) override {
        auto db = pool_.take();
        Database::Transaction transaction(*db);
        {
            Database::Query ticket(*db, "SELECT used, expires FROM tickets WHERE id = ?");
            ticket.bind(run.ticket);
            if (!ticket.step()) return TicketProblem::unknown;
            if (ticket.integer(0) != 0) return TicketProblem::used;
            if (ticket.integer(1) <= run.submitted) return TicketProblem::expired;
        }
        Database::Query(*db, "UPDATE tickets SET used = 1 WHERE id = ?").bind(run.ticket).step();
        Database::Query(*db, "INSERT INTO runs (id, ticket, script, speed, sound, build, submitted, status) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, 'queued')")
            .bind(run.id).bind(run.ticket).bind(run.script).bind(run.speed).bind(run.sound ? 1 : 0)
            .bind(run.build).bind(run.submitted).step();
        transaction.commit();
        return TicketProblem::none;
    }

    std::optional<RunView> findRun(const std::string& id) override {
        auto db = pool_.take();
        RunView view;
        {
            Database::Query run(*db, "SELECT r.status, r.reason, t.seed, r.speed, r.sound FROM runs r "
                                     "JOIN tickets t ON t.id = r.ticket WHERE r.id = ?");
            run.bind(id);
            if (!run.step()) return std::nullopt;
            view = RunView{id, run.text(0), run.text(1), {}, run.integer(2), int(run.integer(3)), run.integer(4) != 0};
        }
        if (view.status == "verifying") view.status = "queued";
        Database::Query results(*db, "SELECT score, players, names FROM results WHERE run = ? ORDER BY game");
        results.bind(id);
        while (results.step())
            view.results.push_back({int(results.integer(0)), int(results.integer(1)), namesFromJson(results.text(2))});
        return view;
    }

    std::optional<std::string> findScript(const std::string& id) override {
        auto db = pool_.take();
        Database::Query run(*db, "SELECT script FROM runs WHERE id = ?");
        run.bind(id);
        if (!run.step()) return std::nullopt;
        return run.text(0);
    }

    std::vector<ScoreRow> scores(int players, Millis since, int limit) override {
        auto db = pool_.take();
        Database::Query query(*db, "SELECT score, names, run, at FROM results WHERE players = ? AND at >= ? AND score > 0 "
                                   "ORDER BY score DESC, at, run, game LIMIT ?");
        query.bind(players).bind(since).bind(limit);
        std::vector<ScoreRow> rows;
        while (query.step())
            rows.push_back({int(rows.size()) + 1, int(query.integer(0)), namesFromJson(query.text(1)), query.text(2),
                            query.integer(3)});
        return rows;
    }

    std::unique_ptr<Claim> claimJob() override {
        auto db = pool_.take();
        Database::Transaction transaction(*db);
        Job job;
        {
            Database::Query next(*db, "SELECT r.id, r.script, r.speed, r.sound, r.build, t.seed, t.issued, r.submitted "
                                      "FROM runs r JOIN tickets t ON t.id = r.ticket WHERE r.status = 'queued' "
                                      "ORDER BY r.submitted LIMIT 1");
            if (!next.step()) return nullptr;
            job = Job{next.text(0), next.text(1), int(next.integer(2)), next.integer(3) != 0, next.text(4),
                      next.integer(5), next.integer(6), next.integer(7)};
        }
        Database::Query(*db, "UPDATE runs SET status = 'verifying' WHERE id = ?").bind(job.run).step();
        transaction.commit();
        return std::make_unique<SqliteClaim>(pool_, std::move(job));
    }

    int schemaVersion() override {
        auto db = pool_.take();
        Database::Query query(*db, "SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
        query.step();
        return int(query.integer(0));
    }

    bool renewInstance(const std::string& instance, const std::string& url, Millis now, Millis lease) override {
        auto db = pool_.take();
        Database::Transaction transaction(*db);
        Database::Query(*db, "DELETE FROM relay_instances WHERE heartbeat + lease < ? AND id <> ?")
            .bind(now).bind(instance).step();
        bool renewed = false;
        {
            Database::Query renew(*db, "UPDATE relay_instances SET heartbeat = ?, url = ?, lease = ? WHERE id = ?");
            renew.bind(now).bind(url).bind(lease).bind(instance).step();
            renewed = renew.changes() == 1;
        }
        if (!renewed)
            Database::Query(*db, "INSERT INTO relay_instances (id, url, heartbeat, lease) VALUES (?, ?, ?, ?)")
                .bind(instance).bind(url).bind(now).bind(lease).step();
        transaction.commit();
        return renewed;
    }

    void replaceInstance(const std::string& instance, const std::string& url, Millis now, Millis lease) override {
        auto db = pool_.take();
        Database::Transaction transaction(*db);
        Database::Query(*db, "DELETE FROM relay_instances WHERE url = ? AND id <> ?").bind(url).bind(instance).step();
        Database::Query(*db, "INSERT OR REPLACE INTO relay_instances (id, url, heartbeat, lease) VALUES (?, ?, ?, ?)")
            .bind(instance).bind(url).bind(now).bind(lease).step();
        transaction.commit();
    }

    void removeInstance(const std::string& instance) override {
        auto db = pool_.take();
        Database::Query(*db, "DELETE FROM relay_instances WHERE id = ?").bind(instance).step();
    }

    bool claimRoom(const std::string& code, const std::string& instance, Millis now) override {
        auto db = pool_.take();
        Database::Query claim(*db, "INSERT OR IGNORE INTO relay_rooms (code, instance, created) VALUES (?, ?, ?)");
        claim.bind(code).bind(instance).bind(now).step();
        return claim.changes() == 1;
    }

    void releaseRoom(const std::string& code, const std::string& instance) override {
        auto db = pool_.take();
        Database::Query(*db, "DELETE FROM relay_rooms WHERE code = ? AND instance = ?").bind(code).bind(instance).step();
    }

    std::optional<RoomPlace> findRoom(const std::string& code, Millis now) override {
        auto db = pool_.take();
        Database::Query place(*db, "SELECT i.id, i.url FROM relay_rooms r JOIN relay_instances i ON i.id = r.instance "
                                   "WHERE r.code = ? AND i.heartbeat + i.lease >= ?");
        place.bind(code).bind(now);
        if (!place.step()) return std::nullopt;
        return RoomPlace{place.text(0), place.text(1)};
    }

private:
    static void migrate(Database& db) {
        db.exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied INTEGER NOT NULL)");
        for (const Migration& migration : migrations) {
            Database::Transaction transaction(db);
            Database::Query known(db, "SELECT 1 FROM schema_migrations WHERE version = ?");
            known.bind(migration.version);
            if (known.step()) continue;
            db.exec(migration.sql);
            Database::Query(db, "INSERT INTO schema_migrations (version, applied) VALUES (?, strftime('%s','now'))")
                .bind(migration.version).step();
            transaction.commit();
        }
    }

    ConnectionPool<Database> pool_;
};

}  // namespace

std::unique_ptr<Store> openSqliteStore(const std::filesystem::path& file) { return std::make_unique<SqliteStore>(file); }

std::unique_ptr<Store> openStore(const std::string& database) {
    if (database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0)
        return openPostgresStore(database);
    return openSqliteStore(database);
}

}  // namespace korvalix::server

// The hall of fame in PostgreSQL, shared by every API instance and worker.
// A worker holds its job's row locked (FOR UPDATE SKIP LOCKED) in an open
// transaction while it replays; if the worker dies, its connection closes,
// the transaction rolls back and the run is simply queued again for the next
// worker. So a run is verified exactly once, whoever falls over.
#include <pqxx/pqxx>

#include <chrono>

#include "server/connection_pool.hpp"
#include "server/migrations.hpp"
#include "server/names_json.hpp"
#include "server/store.hpp"

namespace korvalix::server {

namespace {


// Every migration runs under this lock, so instances starting at once take
// turns instead of creating the same table twice.
constexpr int64_t migrationLock = 7474'2023;

// Uses the wall clock because the values are stored in rows and compared by other processes; a
// steady clock has no epoch they could share.
Millis nowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

using Pool = ConnectionPool<pqxx::connection>;

// Runs `work` on a pooled connection; a lost connection is dropped and
// reported as the database being away.
template <typename Work>
auto withConnection(Pool& pool, Work&& work) {
    // Declared outside the try so the handlers can still reach it. It stays empty when take()
    // itself throws, hence the checks before broken().
    std::optional<Pool::Lease> lease;
    try {
        lease.emplace(pool.take());
        // The transaction lives inside `work`, so it is committed or rolled back before the lease
        // ends, and also before a handler below runs. Exceptions other than the three caught here
        // pass through unchanged.
        return work(**lease);
    } catch (const pqxx::broken_connection& error) {
        if (lease) lease->broken();
        throw StoreUnavailable(std::string("PostgreSQL: ") + error.what());
    } catch (const pqxx::in_doubt_error& error) {
        // The connection was lost during a commit, so the outcome is unknown: the caller sees
        // StoreUnavailable although the change may have been stored.
        if (lease) lease->broken();
        throw StoreUnavailable(std::string("PostgreSQL: ") + error.what());
    } catch (const pqxx::sql_error& error) {
        // A server shutting down answers with an error before it closes.
        if (lease) lease->broken();
        // Every SQL error arrives here, a violated constraint as much as a shutdown, so callers
        // see the same exception for both.
        throw StoreUnavailable(std::string("PostgreSQL: ") + error.what());
    }
}

// One queued run together with the open transaction that locks its row. The lock lasts exactly as
// long as the transaction, so the object must live until the replay is over.
class PostgresClaim : public Claim {
public:
    // job_ is inherited from Claim, so it can't be set in the initializer list and is assigned in
    // the body.
    PostgresClaim(std::unique_ptr<pqxx::connection> connection, std::unique_ptr<pqxx::work> transaction, Job job)
        : connection_(std::move(connection)), transaction_(std::move(transaction)) {
        job_ = std::move(job);
    }
    ~PostgresClaim() override {
        // Without finish() the rollback frees the row for the next worker.
        try {
            // Ends the transaction while its connection is still alive. After a successful
            // finish() there is nothing left to roll back. The catch keeps an exception from
            // leaving the destructor, which would terminate the process.
            transaction_.reset();
        } catch (...) {
        }
    }
    // Stores the verdict in the same transaction that holds the row lock, so the new status, the
    // results and the release of the lock take effect together. If anything throws before the
    // commit, nothing is kept and the run is still queued once the claim is destroyed. The commit
    // closes the transaction, so this can succeed only once per claim.
    void finish(const Verdict& verdict) override {
        try {
            pqxx::work& tx = *transaction_;
            // Moving the status away from 'queued' is what stops claimJob() from picking this run
            // again.
            tx.exec_params("UPDATE runs SET status = $1, reason = $2, verifications = verifications + 1 WHERE id = $3",
                           verdict.verified ? "verified" : "refused", verdict.reason, job_.run);
            if (verdict.verified) {
                // Taken once, so all games of a run carry the same time; scores() then separates
                // equal scores among them by game number.
                const Millis now = nowMillis();
                for (std::size_t game = 0; game < verdict.results.size(); ++game) {
                    const GameResult& result = verdict.results[game];
                    tx.exec_params("INSERT INTO results (run, game, score, players, names, at) VALUES ($1, $2, $3, $4, $5, $6)",
                                   job_.run, int(game), result.score, result.players, namesToJson(result.names), now);
                }
            }
            tx.commit();
        } catch (const pqxx::failure& error) {
            // pqxx::failure is the base of the errors withConnection() tells apart. No distinction
            // is needed here, as this connection never goes back to a pool.
            throw StoreUnavailable(std::string("PostgreSQL: ") + error.what());
        }
    }

private:
    // Must stay declared before transaction_: members are destroyed in reverse order, and the
    // transaction refers to the connection.
    std::unique_ptr<pqxx::connection> connection_;
    std::unique_ptr<pqxx::work> transaction_;
};

// Each operation except claimJob() borrows a pooled connection for one short transaction. Leaving
// a lambda without commit() rolls its writes back, which the early returns and exceptions rely on.
class PostgresStore : public Store {
public:
    // Connects and migrates at once, so construction throws StoreUnavailable when the database is
    // away. The factory captures `this`, so the store must stay at one address.
    explicit PostgresStore(std::string url)
        : url_(std::move(url)), pool_([this] { return std::make_unique<pqxx::connection>(url_); }) {
        withConnection(pool_, [](pqxx::connection& connection) {
            pqxx::work tx(connection);
            // Has to come before the CREATE TABLE, as IF NOT EXISTS alone doesn't protect two
            // sessions creating it together. The lock goes with the commit or rollback, and the
            // next instance then finds the versions already recorded.
            tx.exec_params("SELECT pg_advisory_xact_lock($1)", migrationLock);
            tx.exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied BIGINT NOT NULL)");
            // All pending migrations share one transaction, so a failure in one undoes the others
            // too, and a statement PostgreSQL refuses inside a transaction block can't be a
            // migration. With versions 1 and 2 recorded and 1 to 3 listed, only 3 runs.
            for (const Migration& migration : migrations) {
                if (!tx.exec_params("SELECT 1 FROM schema_migrations WHERE version = $1", migration.version).empty())
                    continue;
                tx.exec(migration.sql);
                tx.exec_params("INSERT INTO schema_migrations (version, applied) VALUES ($1, $2)", migration.version,
                               nowMillis());
            }
            tx.commit();
            return 0;
        });
    }

    void addTicket(const Ticket& ticket) override {
        withConnection(pool_, [&](pqxx::connection& connection) {
            pqxx::work tx(connection);
            // The `used` column is left to the schema; submitRun() accepts the ticket only while
            // it reads as 0.
            tx.exec_params("INSERT INTO tickets (id, seed, issued, expires) VALUES ($1, $2, $3, $4)", ticket.id,
                           ticket.seed, ticket.issued, ticket.expires);
            tx.commit();
            return 0;
        });
    }

    // Spends the ticket and queues the run in one transaction, so neither happens without the
    // other. A refused ticket returns before any write.
    TicketProblem submitRun(const NewRun& run) override {
        return withConnection(pool_, [&](pqxx::connection& connection) {
            pqxx::work tx(connection);
            // FOR UPDATE makes a second submission with the same ticket wait for the first to
            // commit; it then reads used = 1 and is refused.
            pqxx::result ticket = tx.exec_params("SELECT used, expires FROM tickets WHERE id = $1 FOR UPDATE", run.ticket);
            if (ticket.empty()) return TicketProblem::unknown;
            if (ticket[0][0].as<int>() != 0) return TicketProblem::used;
            // The expiry moment itself is too late: with expires = 1000, a run submitted at 999
            // passes and one at 1000 is refused.
            if (ticket[0][1].as<int64_t>() <= run.submitted) return TicketProblem::expired;
            tx.exec_params("UPDATE tickets SET used = 1 WHERE id = $1", run.ticket);
            tx.exec_params("INSERT INTO runs (id, ticket, script, speed, sound, build, submitted, status) "
                           "VALUES ($1, $2, $3, $4, $5, $6, $7, 'queued')",
                           run.id, run.ticket, run.script, run.speed, run.sound ? 1 : 0, run.build, run.submitted);
            tx.commit();
            return TicketProblem::none;
        });
    }

    std::optional<RunView> findRun(const std::string& id) override {
        return withConnection(pool_, [&](pqxx::connection& connection) -> std::optional<RunView> {
            pqxx::read_transaction tx(connection);
            pqxx::result run = tx.exec_params("SELECT r.status, r.reason, t.seed, r.speed, r.sound FROM runs r "
                                              "JOIN tickets t ON t.id = r.ticket WHERE r.id = $1", id);
            if (run.empty()) return std::nullopt;
            // Filled by position, so the column order of the SELECT matters. The empty braces are
            // the results, added below.
            RunView view{id, run[0][0].as<std::string>(), run[0][1].as<std::string>(), {},
                         run[0][2].as<int64_t>(), run[0][3].as<int>(), run[0][4].as<int>() != 0};
            // Callers see a single waiting state. A claimed run also reads as 'queued', because
            // claimJob() only locks the row.
            if (view.status == "verifying") view.status = "queued";
            for (const auto& row : tx.exec_params("SELECT score, players, names FROM results WHERE run = $1 ORDER BY game", id))
                view.results.push_back({row[0].as<int>(), row[1].as<int>(), namesFromJson(row[2].as<std::string>())});
            return view;
        });
    }

    std::optional<std::string> findScript(const std::string& id) override {
        return withConnection(pool_, [&](pqxx::connection& connection) -> std::optional<std::string> {
            pqxx::read_transaction tx(connection);
            pqxx::result run = tx.exec_params("SELECT script FROM runs WHERE id = $1", id);
            if (run.empty()) return std::nullopt;
            return run[0][0].as<std::string>();
        });
    }

    // Ranks are row positions, so ties don't share one: two scores of 500 made at times 10 and 20
    // get ranks 1 and 2. `since` is inclusive, and games scoring zero are left out.
    std::vector<ScoreRow> scores(int players, Millis since, int limit) override {
        return withConnection(pool_, [&](pqxx::connection& connection) {
            pqxx::read_transaction tx(connection);
            std::vector<ScoreRow> rows;
            for (const auto& row : tx.exec_params("SELECT score, names, run, at FROM results "
                                                  "WHERE players = $1 AND at >= $2 AND score > 0 "
                                                  "ORDER BY score DESC, at, run, game LIMIT $3",
                                                  players, since, limit))
                rows.push_back({int(rows.size()) + 1, row[0].as<int>(), namesFromJson(row[1].as<std::string>()),
                                row[2].as<std::string>(), row[3].as<int64_t>()});
            return rows;
        });
    }

    // Returns null when no run is queued or when other workers hold all the queued ones; it never
    // waits for a lock.
    std::unique_ptr<Claim> claimJob() override {
        // The claim keeps a connection of its own for as long as it holds the row.
        try {
            auto connection = std::make_unique<pqxx::connection>(url_);
            auto tx = std::make_unique<pqxx::work>(*connection);
            // SKIP LOCKED passes over rows other workers hold: with runs submitted at 10, 20 and
            // 30 and the first locked, this takes 20. OF r locks the run only, leaving its ticket
            // row free.
            pqxx::result next = tx->exec(
                "SELECT r.id, r.script, r.speed, r.sound, r.build, t.seed, t.issued, r.submitted "
                "FROM runs r JOIN tickets t ON t.id = r.ticket WHERE r.status = 'queued' "
                "ORDER BY r.submitted LIMIT 1 FOR UPDATE OF r SKIP LOCKED");
            if (next.empty()) return nullptr;
            const auto& row = next[0];
            Job job{row[0].as<std::string>(), row[1].as<std::string>(), row[2].as<int>(), row[3].as<int>() != 0,
                    row[4].as<std::string>(), row[5].as<int64_t>(), row[6].as<int64_t>(), row[7].as<int64_t>()};
            // Moving the pointers leaves the connection object where it is, so the transaction's
            // reference to it stays valid.
            return std::make_unique<PostgresClaim>(std::move(connection), std::move(tx), std::move(job));
        } catch (const pqxx::failure& error) {
            throw StoreUnavailable(std::string("PostgreSQL: ") + error.what());
        }
    }

    // Gives 0 when no migration has been recorded, since MAX over no rows is NULL.
    int schemaVersion() override {
        return withConnection(pool_, [](pqxx::connection& connection) {
            pqxx::read_transaction tx(connection);
            return tx.exec("SELECT COALESCE(MAX(version), 0) FROM schema_migrations")[0][0].as<int>();
        });
    }

    // Returns true if the instance still had its row, false if the row was missing and had to be
    // inserted again.
    bool renewInstance(const std::string& instance, const std::string& url, Millis now, Millis lease) override {
        return withConnection(pool_, [&](pqxx::connection& connection) {
            pqxx::work tx(connection);
            // Each row is judged by its own lease: heartbeat 1000 with lease 500 survives at 1500
            // and goes at 1501. The caller's own row is spared, so a late renewal still finds it.
            tx.exec_params("DELETE FROM relay_instances WHERE heartbeat + lease < $1 AND id <> $2", now, instance);
            const bool renewed = tx.exec_params("UPDATE relay_instances SET heartbeat = $2, url = $3, lease = $4 "
                                                "WHERE id = $1",
                                                instance, now, url, lease)
                                     .affected_rows() == 1;
            if (!renewed)
                tx.exec_params("INSERT INTO relay_instances (id, url, heartbeat, lease) VALUES ($1, $2, $3, $4)",
                               instance, url, now, lease);
            tx.commit();
            return renewed;
        });
    }

    // Takes over a URL: rows of other instances under it are removed even if their lease is still
    // running, then this instance's row is inserted or refreshed.
    void replaceInstance(const std::string& instance, const std::string& url, Millis now, Millis lease) override {
        withConnection(pool_, [&](pqxx::connection& connection) {
            pqxx::work tx(connection);
            tx.exec_params("DELETE FROM relay_instances WHERE url = $1 AND id <> $2", url, instance);
            tx.exec_params("INSERT INTO relay_instances (id, url, heartbeat, lease) VALUES ($1, $2, $3, $4) "
                           "ON CONFLICT (id) DO UPDATE SET url = EXCLUDED.url, heartbeat = EXCLUDED.heartbeat, "
                           "lease = EXCLUDED.lease",
                           instance, url, now, lease);
            tx.commit();
            return 0;
        });
    }

    void removeInstance(const std::string& instance) override {
        withConnection(pool_, [&](pqxx::connection& connection) {
            pqxx::work tx(connection);
            tx.exec_params("DELETE FROM relay_instances WHERE id = $1", instance);
            tx.commit();
            return 0;
        });
    }

    // True only for the call that inserted the row. An instance asking again for a code it already
    // holds also gets false.
    bool claimRoom(const std::string& code, const std::string& instance, Millis now) override {
        return withConnection(pool_, [&](pqxx::connection& connection) {
            pqxx::work tx(connection);
            // The primary key decides between instances racing for one code.
            const bool claimed = tx.exec_params("INSERT INTO relay_rooms (code, instance, created) VALUES ($1, $2, $3) "
                                                "ON CONFLICT (code) DO NOTHING",
                                                code, instance, now)
                                     .affected_rows() == 1;
            tx.commit();
            return claimed;
        });
    }

    void releaseRoom(const std::string& code, const std::string& instance) override {
        withConnection(pool_, [&](pqxx::connection& connection) {
            pqxx::work tx(connection);
            // Matching the instance as well keeps one instance from releasing a code that another
            // holds.
            tx.exec_params("DELETE FROM relay_rooms WHERE code = $1 AND instance = $2", code, instance);
            tx.commit();
            return 0;
        });
    }

    // A room whose instance has let its lease run out counts as not found, even while its row
    // remains. The limit mirrors renewInstance(): a lease ending exactly at `now` still counts.
    std::optional<RoomPlace> findRoom(const std::string& code, Millis now) override {
        return withConnection(pool_, [&](pqxx::connection& connection) -> std::optional<RoomPlace> {
            pqxx::read_transaction tx(connection);
            pqxx::result place = tx.exec_params("SELECT i.id, i.url FROM relay_rooms r JOIN relay_instances i "
                                                "ON i.id = r.instance WHERE r.code = $1 AND i.heartbeat + i.lease >= $2",
                                                code, now);
            if (place.empty()) return std::nullopt;
            return RoomPlace{place[0][0].as<std::string>(), place[0][1].as<std::string>()};
        });
    }

private:
    // Declared before pool_ so that it is ready before the pool can call the factory and is
    // destroyed after the pool.
    std::string url_;
    Pool pool_;
};

}  // namespace

std::unique_ptr<Store> openPostgresStore(const std::string& url) { return std::make_unique<PostgresStore>(url); }

}  // namespace korvalix::server

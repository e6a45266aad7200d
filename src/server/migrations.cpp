#include "server/migrations.hpp"

namespace korvalix::server {

namespace {

constexpr Migration steps[] = {
    {1, R"(
CREATE TABLE tickets (
    id TEXT PRIMARY KEY,
    seed BIGINT NOT NULL,
    issued BIGINT NOT NULL,
    expires BIGINT NOT NULL,
    used INTEGER NOT NULL DEFAULT 0);
CREATE TABLE runs (
    id TEXT PRIMARY KEY,
    ticket TEXT NOT NULL UNIQUE REFERENCES tickets(id),
    script TEXT NOT NULL,
    speed INTEGER NOT NULL,
    sound INTEGER NOT NULL,
    build TEXT NOT NULL,
    submitted BIGINT NOT NULL,
    status TEXT NOT NULL,
    reason TEXT NOT NULL DEFAULT '',
    verifications INTEGER NOT NULL DEFAULT 0);
CREATE INDEX runs_queue ON runs (status, submitted);
CREATE TABLE results (
    run TEXT NOT NULL REFERENCES runs(id),
    game INTEGER NOT NULL,
    score INTEGER NOT NULL,
    players INTEGER NOT NULL,
    names TEXT NOT NULL,
    at BIGINT NOT NULL,
    PRIMARY KEY (run, game));
CREATE INDEX results_table ON results (players, score DESC, at);
)"},
    // The relay's rooms, for instances that share one database: which one
    // holds each code, and whether it still lives.
    {2, R"(
CREATE TABLE relay_instances (
    id TEXT PRIMARY KEY,
    url TEXT NOT NULL,
    heartbeat BIGINT NOT NULL);
CREATE INDEX relay_instances_heartbeat ON relay_instances (heartbeat);
CREATE TABLE relay_rooms (
    code TEXT PRIMARY KEY,
    instance TEXT NOT NULL REFERENCES relay_instances(id) ON DELETE CASCADE,
    created BIGINT NOT NULL);
CREATE INDEX relay_rooms_instance ON relay_rooms (instance);
)"},
    // Each instance's own lease, so that instances given different ones
    // judge each other by the other's.
    {3, R"(
ALTER TABLE relay_instances ADD COLUMN lease BIGINT NOT NULL DEFAULT 15000;
)"},
};

}  // namespace

const std::span<const Migration> migrations{steps};

}  // namespace korvalix::server

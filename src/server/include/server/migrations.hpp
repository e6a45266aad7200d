#pragma once
// The hall of fame's schema, one step a version, the same for both stores
// (SQLite takes PostgreSQL's type names): a database gets the steps it
// lacks, in order, at start, and schema_migrations records each.
#include <span>

namespace korvalix::server {

struct Migration {
    int version;
    const char* sql;
};

extern const std::span<const Migration> migrations;

}  // namespace korvalix::server

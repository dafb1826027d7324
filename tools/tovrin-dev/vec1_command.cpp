// tovrin-dev vec1: run SQL against a store file with the vector extension
// attached, list its vec1 tables and check one of them.

#include "command_registry.h"

#include "Tovrin/database/database.h"
#include "Tovrin/vec1/vec1.h"

#include <sqlite3.h>

#include <string>

namespace tovrin::dev {
namespace {

// Gives the command line access to a store file through a connection that has the vector extension
// registered, which the vec1 tables and functions used below depend on. The exec and catalog
// commands share one loop that runs SQL and turns rows into JSON arrays, while the integrity
// command prepares a single query with bound names. SQLite failures end up as a CommandError with
// the message, the primary code and the extended code. A connection lives until its command
// returns, so raw handles and statements must not be kept beyond that.
Connection openStore(const std::string& path) {
    DatabaseOptions options;
    options.create = false;
    options.prepare = [](Connection& c) { Vec1Extension::registerOn(c); };
    try {
        return Connection::open(path, options);
    } catch (const DatabaseError& e) {
        throw CommandError(std::string(e.what()) + " (code " + std::to_string(e.code()) + ", extended code " +
                           std::to_string(e.extendedCode()) + ")");
    }
}

// The low byte of a result code is its primary code: 2067 & 0xFF is 19, a constraint error. The
// message comes from the connection, so this must run before another call on it replaces the
// error.
[[noreturn]] void failSql(sqlite3* db, int rc) {
    throw CommandError(std::string(sqlite3_errmsg(db)) + " (code " + std::to_string(rc & 0xFF) + ", extended code " +
                       std::to_string(sqlite3_extended_errcode(db)) + ")");
}

// The type is asked for per value, because in SQLite one column can hold different types from row
// to row.
Json columnJson(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(st, i);
    case SQLITE_FLOAT:
        return sqlite3_column_double(st, i);
    case SQLITE_TEXT:
        // The length is passed along, so text with a zero byte inside isn't cut short there.
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                           static_cast<size_t>(sqlite3_column_bytes(st, i)));
    case SQLITE_BLOB: {
        // Blobs print as SQL literals, as hex() would show them.
        static const char* hex = "0123456789ABCDEF";
        const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(st, i));
        std::string s = "X'";
        for (int k = 0; k < sqlite3_column_bytes(st, i); k++) {
            // The high half of the byte comes first: 0x1F gives 1 and then F. An empty blob skips
            // the loop and prints as X''.
            s += hex[p[k] >> 4];
            s += hex[p[k] & 15];
        }
        return s + "'";
    }
    default:
        return nullptr;
    }
}

// Runs every statement of sql; returns the rows of all of them.
Json runStatements(sqlite3* db, const std::string& sql) {
    Json rows = Json::array();
    const char* tail = sql.c_str();
    while (tail && *tail) {
        sqlite3_stmt* st = nullptr;
        // Prepare compiles one statement and moves tail behind it, so "SELECT 1; SELECT 2" takes
        // two rounds and gives [[1],[2]].
        int rc = sqlite3_prepare_v2(db, tail, -1, &st, &tail);
        // No transaction is opened here, so work that earlier statements have committed stays,
        // although their rows are lost with the exception.
        if (rc != SQLITE_OK) failSql(db, rc);
        // A trailing comment or blank text compiles to no statement without an error, and tail has
        // already moved on.
        if (!st) continue;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            Json row = Json::array();
            for (int i = 0; i < sqlite3_column_count(st); i++) row.push_back(columnJson(st, i));
            rows.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) {
            // Finalizing after a failed step leaves that step's error on the connection, where
            // failSql reads it.
            sqlite3_finalize(st);
            failSql(db, rc);
        }
        sqlite3_finalize(st);
    }
    return rows;
}

TOVRIN_DEV_COMMAND("vec1 exec", "Run SQL on a store file with vec1 attached; rows as JSON arrays", {}, [](Arguments& a) {
    Connection db = openStore(a.required("db"));
    printJson(runStatements(db.nativeHandle(), a.required("sql")));
    return 0;
});

TOVRIN_DEV_COMMAND("vec1 catalog", "List the vec1 tables of a store file (vec1cat)", {}, [](Arguments& a) {
    Connection db = openStore(a.required("db"));
    Json out = Json::array();
    // The rows are read by index below, so the order of the selected columns must match.
    for (const Json& row : runStatements(db.nativeHandle(), "SELECT database, name, model, qprofile FROM vec1cat")) {
        out.push_back({{"database", row[0]},
                       {"name", row[1]},
                       {"model", json::parse(row[2].get<std::string>())},
                       {"qprofile", json::parse(row[3].get<std::string>())}});
    }
    printJson(out);
    return 0;
});

TOVRIN_DEV_COMMAND("vec1 integrity", "Check one vec1 table's index against its rows", {}, [](Arguments& a) {
    Connection db = openStore(a.required("db"));
    sqlite3* h = db.nativeHandle();
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(h, "SELECT vec1_integrity_check(?, ?)", -1, &st, nullptr);
    if (rc != SQLITE_OK) failSql(h, rc);
    const std::string schema = a.required("schema");
    const std::string table = a.required("table");
    // Parameters count from 1. SQLITE_TRANSIENT makes SQLite take its own copy of the text.
    sqlite3_bind_text(st, 1, schema.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, table.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) {
        sqlite3_finalize(st);
        failSql(h, rc);
    }
    // The value is copied out before finalize, which ends the life of the column data. The exit
    // status is 0 whatever the check says, so the caller must read the result.
    Json result = columnJson(st, 0);
    sqlite3_finalize(st);
    printJson({{"result", result}});
    return 0;
});

}  // namespace
}  // namespace tovrin::dev

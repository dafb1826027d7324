#pragma once
// The statements run on one connection while the log lives
// (sqlite3_trace_v2, one profile event per statement run), for tests and benchmarks that count what a write did.
//
//   test::SqlStatementLog log([&](const auto& body) { store->write(body); });
//   store->deleteTag(id);
//   EXPECT_EQ(log.writes(), (std::vector<std::string>{"DELETE FROM user_tags WHERE id = ?"}));
//
// The runner gives the body the connection (inside whatever transaction it
// opens, whose BEGIN and COMMIT are not writes).

#include "Tovrin/database/database.h"

#include <sqlite3.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin::test {

class SqlStatementLog {
public:
    using Runner = std::function<void(const std::function<void(Connection&)>&)>;

    explicit SqlStatementLog(Runner run) : m_run(std::move(run)) {
        m_run([&](Connection& db) { sqlite3_trace_v2(db.nativeHandle(), SQLITE_TRACE_PROFILE, &callback, this); });
    }
    ~SqlStatementLog() {
        try {
            m_run([](Connection& db) { sqlite3_trace_v2(db.nativeHandle(), 0, nullptr, nullptr); });
        } catch (...) {
        }
    }
    SqlStatementLog(const SqlStatementLog&) = delete;
    SqlStatementLog& operator=(const SqlStatementLog&) = delete;

    // Every statement's text as prepared, in the order run.
    const std::vector<std::string>& statements() const { return m_statements; }
    // The INSERT, UPDATE and DELETE statements among them.
    std::vector<std::string> writes() const {
        std::vector<std::string> found;
        for (const auto& text : m_statements)
            if (isWrite(text)) found.push_back(text);
        return found;
    }
    void clear() { m_statements.clear(); }

    static bool isWrite(std::string_view text) {
        return text.starts_with("INSERT") || text.starts_with("UPDATE") || text.starts_with("DELETE");
    }

private:
    // Profile events: one per statement run, none for the foreign keys'
    // cascades inside it (the statement events repeat for those).
    static int callback(unsigned, void* context, void* statement, void*) {
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        static_cast<SqlStatementLog*>(context)->m_statements.emplace_back(sql ? sql : "");
        return 0;
    }

    Runner m_run;
    std::vector<std::string> m_statements;
};

}  // namespace tovrin::test

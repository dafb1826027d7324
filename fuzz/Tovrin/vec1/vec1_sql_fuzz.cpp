// The vector extension's SQL surface: the module arguments of CREATE, vectors
// as blobs and as JSON text, and a run of statements against one table drawn
// from a small grammar (INSERT, UPDATE, DELETE, k-NN SELECT with filters,
// rebuilds with JSON options, trained models or model blobs, transactions).
// After the run the extension's own integrity check must say "ok", unless
// the input also damaged a shadow table, which must give errors, never worse.
// Input: the module arguments up to a NUL (none: a standard table), one byte
// of dimension, then statements, one byte of opcode each and its operands.
// TOVRIN_FUZZ_TRACE=1 prints each statement as it runs (to read a finding).
#include "fuzz/support/fuzz_support.h"

#include "Tovrin/vec1/vec1.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace tovrin;

namespace {

// Runs SQL built from the input against one virtual table t in a memory database. create() must
// come first, as it makes the table and reads back the column names that later statements are
// built from; statements() then draws operations until the input or the limit ends them, and
// check() judges what is left. The drawn SQL passes through exec() or query(), which hand failures
// to expectAnswer(), where ordinary errors pass and other codes stop the run. Once a shadow table
// is damaged, m_damaged also lets corruption errors through and drops the final verdict.
class Run {
public:
    // Keeps a reference, so the input must outlive the Run. A failed set-up aborts at once, as
    // there is nothing to test without the extension.
    explicit Run(fuzz::Input& input) : m_input(input) {
        if (sqlite3_open(":memory:", &m_db) != SQLITE_OK) std::abort();
        char error[128];
        if (tovrin_vec1_initialize(m_db, error, sizeof error) != SQLITE_OK) std::abort();
    }
    // sqlite3_close answers SQLITE_BUSY while a prepared statement is still open, so this also
    // finds statements that were not finalized.
    ~Run() { TOVRIN_FUZZ_CHECK(sqlite3_close(m_db) == SQLITE_OK); }

    void create() {
        const std::string_view arguments = m_input.text();
        m_dimension = 1 + m_input.choice(9);
        if (!arguments.empty()) {
            // One statement only: the arguments cannot end it and start another.
            m_created = run("CREATE VIRTUAL TABLE t USING vec1(" + std::string(arguments) + ")") == SQLITE_OK;
        }
        // Reached when the input gave no arguments or SQLite refused them, so the statements have
        // a table to work on either way.
        if (!m_created) m_created = exec("CREATE VIRTUAL TABLE t USING vec1(v, c0, c1, c2)");
        TOVRIN_FUZZ_CHECK(m_created);
        readColumns();
    }

    void statements() {
        for (int count = 0; !m_input.empty() && count < 64; ++count) statement();
    }

    void check() {
        // Ends a transaction the statements left open, so the check sees the committed state. With
        // none open this fails, which does not matter here.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        std::string result;
        const int rc = query("SELECT vec1_integrity_check('main', 't')", [&](sqlite3_stmt* s) {
            if (const unsigned char* text = sqlite3_column_text(s, 0)) result = reinterpret_cast<const char*>(text);
        });
        // The query above still ran on the damaged table, and query() has already judged its error
        // code; only the verdict is skipped.
        if (m_damaged) return;
        if (rc != SQLITE_OK || result != "ok") {
            std::fprintf(stderr, "integrity check: %s (%s)\n", result.c_str(), sqlite3_errmsg(m_db));
            TOVRIN_FUZZ_CHECK(!"the integrity check passes");
        }
    }

private:
    static std::string quotedName(const char* name) {
        std::string out = "\"";
        for (const char* c = name; *c; ++c) out += *c == '"' ? std::string("\"\"") : std::string(1, *c);
        return out + "\"";
    }

    // The vector column, then the metadata columns, by their declared names.
    void readColumns() {
        std::vector<std::string> names;
        query("SELECT name FROM pragma_table_info('t') ORDER BY cid", [&](sqlite3_stmt* s) {
            names.push_back(quotedName(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))));
        });
        TOVRIN_FUZZ_CHECK(!names.empty());
        m_vectorColumn = names.front();
        m_meta.assign(names.begin() + 1, names.end());
        m_columns = int(m_meta.size());
    }

    // An error is an answer; the codes that mean a fault in the extension are not.
    void expectAnswer(int rc, const std::string& sql) {
        // The low byte of an extended code is its primary code: 1555,
        // SQLITE_CONSTRAINT_PRIMARYKEY, gives 19, SQLITE_CONSTRAINT.
        const int primary = rc & 0xff;
        if (primary == SQLITE_OK || primary == SQLITE_ROW || primary == SQLITE_DONE || primary == SQLITE_ERROR ||
            primary == SQLITE_CONSTRAINT || primary == SQLITE_TOOBIG || primary == SQLITE_MISMATCH || primary == SQLITE_RANGE)
            return;
        if (primary == SQLITE_CORRUPT && m_damaged) return;
        std::fprintf(stderr, "%s: %d %s\n", sql.c_str(), rc, sqlite3_errmsg(m_db));
        TOVRIN_FUZZ_CHECK(!"a statement fails only with an error");
    }

    bool exec(const std::string& sql) {
        if (std::getenv("TOVRIN_FUZZ_TRACE")) std::fprintf(stderr, "%s\n", sql.c_str());
        const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr);
        expectAnswer(sqlite3_extended_errcode(m_db), sql);
        return rc == SQLITE_OK;
    }

    // Runs one statement with the blobs bound in order and calls row for each result row, up to a
    // limit. Gives SQLITE_OK when the statement finished or the limit was reached, else the error
    // code.
    template <typename Row>
    int query(const std::string& sql, Row row, const std::vector<std::string>& blobs = {}) {
        static const bool trace = std::getenv("TOVRIN_FUZZ_TRACE") != nullptr;
        if (trace) {
            std::fprintf(stderr, "%s", sql.c_str());
            for (const auto& blob : blobs) {
                std::fprintf(stderr, " | ");
                for (unsigned char c : blob) std::fprintf(stderr, "%02X", c);
            }
            std::fprintf(stderr, "\n");
        }
        sqlite3_stmt* statement = nullptr;
        // Only the first statement of the text is compiled; whatever follows it is ignored.
        int rc = sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr);
        if (rc != SQLITE_OK) {
            expectAnswer(sqlite3_extended_errcode(m_db), sql);
            return rc;
        }
        // Parameters count from 1. A blob beyond the statement's last parameter is refused with
        // SQLITE_RANGE and has no effect, so callers may pass one too many. An empty string binds
        // as a blob of length 0, not as NULL, because data() is not null.
        for (std::size_t i = 0; i < blobs.size(); ++i)
            sqlite3_bind_blob(statement, int(i + 1), blobs[i].data(), int(blobs[i].size()), SQLITE_TRANSIENT);
        // After 1000 rows the loop stops with rc still SQLITE_ROW, which counts as success below.
        for (int rows = 0; (rc = sqlite3_step(statement)) == SQLITE_ROW && rows < 1000; ++rows) row(statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) expectAnswer(sqlite3_extended_errcode(m_db), sql);
        sqlite3_finalize(statement);
        return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
    }
    int run(const std::string& sql, const std::vector<std::string>& blobs = {}) {
        return query(sql, [](sqlite3_stmt*) {}, blobs);
    }

    // A vector of the table's dimension from the input; now and then one of
    // another length, or made of special values.
    std::string vector() {
        std::string blob;
        const unsigned form = m_input.choice(16);
        const unsigned count = form == 0 ? m_input.choice(12) : m_dimension;
        for (unsigned i = 0; i < count; ++i) {
            float value;
            if (form == 1) {
                const std::uint32_t bits = m_input.u32();
                std::memcpy(&value, &bits, 4);
            } else {
                // A signed byte in eighths gives -16 to 15.875, exact in a float: byte 12 is 1.5
                // and byte 244 is -1.5. The coarse steps make equal values and equal distances
                // likely.
                value = float(std::int8_t(m_input.byte())) / 8.0f;
            }
            blob.append(reinterpret_cast<const char*>(&value), 4);
        }
        return blob;
    }

    // An SQL literal of a varying storage class, so values of mixed types can meet in one column.
    // The ranges are mostly narrow, which gives a filter a chance of hitting a stored value.
    std::string metaValue() {
        switch (m_input.choice(6)) {
        case 0: return "NULL";
        case 1: return std::to_string(int(m_input.byte()) - 128);
        case 2: return std::to_string(std::int32_t(m_input.u32()));
        case 3: return std::to_string(double(std::int8_t(m_input.byte())) / 3.0);
        case 4: return "'" + std::string(1, char('a' + m_input.choice(4))) + "'";
        default: return "X'0" + std::to_string(m_input.choice(10)) + "'";
        }
    }

    // Gives the column names and appends their values to the argument in the same order, each with
    // a leading comma, to follow the vector column and its parameter. With only c1 picked and the
    // value 5, the name part is , "c1" and values gains , 5.
    std::string metaColumns(std::string& values) {
        std::string names;
        for (int i = 0; i < std::min(m_columns, 3); ++i) {
            if (!m_input.flag()) continue;
            names += ", " + m_meta[std::size_t(i)];
            values += ", " + metaValue();
        }
        return names;
    }

    // Only rowids 1 to 24 are used, so inserts can collide and updates and deletes can find a row.
    std::string rowid() { return std::to_string(1 + m_input.choice(24)); }

    std::string filter() {
        if (m_columns == 0) return "";
        const std::string column = m_meta[m_input.choice(unsigned(std::min(m_columns, 3)))];
        static const char* const kOperators[] = {" = ", " < ", " > ", " <= ", " >= ", " IS ", " != "};
        switch (m_input.choice(4)) {
        case 0: return "";
        case 1: return " WHERE " + column + " IS NULL";
        case 2: return " WHERE " + column + " IN (" + metaValue() + ", " + metaValue() + ")";
        default: return " WHERE " + column + kOperators[m_input.choice(7)] + metaValue();
        }
    }

    static std::string rebuildOptions(unsigned choice, fuzz::Input& input) {
        static const char* const kOptions[] = {
            R"({"index":"none"})", R"({"index":"flat"})", R"({"index":"flat","distance":"cos"})",
            R"({"nbucket":2})", R"({"nbucket":3,"codesize":1})", R"({"quantizer":"bq"})", R"({"quantizer":"opq","codesize":1})",
            R"({"nbucket":2,"distance":"cos","nthread":2})",
        };
        if (choice < 8) return kOptions[choice];
        return std::string(input.text());
    }

    void statement() {
        const std::string columns = m_columns ? ", " + m_meta.front() : "";
        const std::string& v = m_vectorColumn;
        switch (m_input.choice(14)) {
        case 0:
        case 1: {
            std::string values;
            // values is filled by this call, so it must run before the SQL below is joined.
            const std::string names = metaColumns(values);
            run("INSERT INTO t(rowid, " + v + names + ") VALUES (" + rowid() + ", ?" + values + ")", {vector()});
            break;
        }
        case 2: {
            std::string values;
            const std::string names = metaColumns(values);
            run("INSERT OR REPLACE INTO t(rowid, " + v + names + ") VALUES (" + rowid() + ", ?" + values + ")", {vector()});
            break;
        }
        case 3:
            if (m_columns)
                run("UPDATE t SET " + m_meta.front() + " = " + metaValue() + " WHERE rowid = " + rowid());
            else
                run("UPDATE t SET " + v + " = ? WHERE rowid = " + rowid(), {vector()});
            break;
        case 4: run("UPDATE t SET " + v + " = ? WHERE rowid = " + rowid(), {vector()}); break;
        case 5: run("DELETE FROM t WHERE rowid " + std::string(m_input.flag() ? "= " : "< ") + rowid()); break;
        case 6:
        case 7: {
            // The second argument is a plain count from 1 to 30, which can exceed the number of
            // rows, or a JSON text.
            const std::string k = m_input.flag() ? std::to_string(1 + m_input.choice(30)) : "'{\"K\":5,\"nprobe\":2}'";
            run("SELECT rowid, distance, " + v + columns + " FROM t(?, " + k + ")" + filter(), {vector()});
            break;
        }
        case 8: run("SELECT rowid, distance FROM t(?)" + filter() + " LIMIT " + std::to_string(m_input.choice(20)), {vector()}); break;
        case 9: {
            const std::string options = rebuildOptions(m_input.choice(10), m_input);
            // Either a model trained on the table's own rows is handed over, or the options go in
            // as they are. Bound values are blobs, so the CAST makes the options text, which sets
            // them apart from the model blob of opcode 10.
            if (m_input.flag())
                run("INSERT INTO t(cmd, arg) SELECT 'rebuild', vec1_train(" + v + ", ?) FROM t", {options});
            else
                run("INSERT INTO t(cmd, arg) VALUES ('rebuild', CAST(? AS TEXT))", {options});
            break;
        }
        // Until a shadow table is damaged, a bad blob must be refused with an ordinary error, as
        // SQLITE_CORRUPT would fail the run.
        case 10:
            // A model blob of the input's making, as a damaged database would hold it.
            run("INSERT INTO t(cmd, arg) VALUES ('rebuild', ?)", {std::string(m_input.bytes(m_input.choice(128)))});
            break;
        case 11: {
            static const char* const kTransactions[] = {"BEGIN", "COMMIT", "ROLLBACK", "SAVEPOINT s", "RELEASE s",
                                                        "ROLLBACK TO s"};
            exec(kTransactions[m_input.choice(6)]);
            break;
        }
        case 12: {
            static const char* const kFunctions[] = {"vec1_to_json(?)", "vec1_from_json(CAST(? AS TEXT))",
                                                     "vec1_to_json_i(?)", "vec1_l2_distance(?, ?)",
                                                     "vec1_cos_distance(?, ?)", "vec1_config(CAST(? AS TEXT))"};
            const unsigned which = m_input.choice(6);
            const std::string first = which == 1 || which == 5 ? std::string(m_input.text()) : vector();
            run(std::string("SELECT ") + kFunctions[which], {first, vector()});
            break;
        }
        case 13: {
            // Damage: a byte of a shadow table's row changed.
            static const char* const kTables[] = {"t_idx", "t_meta", "t_model", "t_base"};
            const std::string table = kTables[m_input.choice(4)];
            const std::string column = table == "t_base" ? "vector" : "val";
            // Positions run from 1 to 256. In a value of bytes 01 02 03 04, position 3 with 7F
            // gives 01 02 7F 04; position 6 lies past the end, so the byte is added instead.
            const std::string at = std::to_string(1 + m_input.byte());
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", m_input.byte());
            // Set before the statement, whose own answer is judged with it, and never cleared, not
            // even when a later rollback undoes the change.
            m_damaged = true;
            run("UPDATE " + table + " SET " + column + " = substr(" + column + ", 1, " + at + " - 1) || X'" + hex +
                "' || substr(" + column + ", " + at + " + 1) WHERE rowid = (SELECT min(rowid) FROM " + table + ")");
            break;
        }
        }
    }

    fuzz::Input& m_input;
    sqlite3* m_db = nullptr;
    bool m_created = false;
    bool m_damaged = false;
    int m_columns = 0;
    std::string m_vectorColumn;
    std::vector<std::string> m_meta;
    unsigned m_dimension = 2;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    // Declared after the input it refers to, so it is destroyed first.
    Run run(input);
    run.create();
    run.statements();
    run.check();
    return 0;
}

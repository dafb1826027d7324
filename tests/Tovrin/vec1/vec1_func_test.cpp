// Entry points and scalar SQL functions.

#include "vec1_test_support.h"

#include "Tovrin/vec1/detail/vec1_int.h"

using namespace tovrin::vec1test;

namespace {

// Runs the SQL functions one statement at a time and compares each result, or error text, with a
// table row. Two further tests show that a setting changed through vec1_config stays with the
// connection that changed it, and that the extension can be registered on one handle or for later
// connections at large. The table is driven through a single connection, so a setting stored by
// one row is still in force for the rows after it. The registration test opens raw handles, since
// registering is what it exercises.
struct FuncCase {
    const char* sql;
    const char* expect;  // result text, or the error message when isError
    bool isError = false;
};

TEST(Vec1Functions, ResultsAndErrors) {
    // The kernel name depends on the machine, so the expected text is built at run time. The
    // string has to outlive the table, which keeps only its c_str() pointer.
    const std::string info = std::string("version 0.7 (") + tovrin::detail::vec1Kernels().name + ", multi-threaded)";
    const FuncCase cases[] = {
        {"SELECT vec1_info()", info.c_str()},
        {"SELECT vec1_to_json(vec1_from_json('[1, 2.5 ,-3]'))", "[1,2.5,-3]"},
        {"SELECT vec1_to_json_f(vec1_from_json('[1, 2.5 ,-3]'))", "[1,2.5,-3]"},
        {"SELECT length(vec1_from_json(' [ 1 ] '))", "4"},
        {"SELECT vec1_to_json(vec1_from_json('[' || char(9) || '7]'))", "[7]"},
        {"SELECT vec1_to_json(vec1_from_json('[0x10, 1e2, -inf]'))", "[16,100,-Inf]"},
        {"SELECT vec1_from_json(char(9) || '[1]')", "error parsing json vector", true},
        {"SELECT vec1_from_json('[]')", "error parsing json vector", true},
        {"SELECT vec1_from_json('[1,]')", "error parsing json vector", true},
        {"SELECT vec1_from_json('[1] x')", "error parsing json vector", true},
        {"SELECT vec1_from_json('1')", "error parsing json vector", true},
        {"SELECT vec1_from_json('')", "error parsing json vector", true},
        {"SELECT vec1_from_json(NULL)", "error parsing json vector", true},
        {"SELECT vec1_from_json('[1 2]')", "error parsing json vector", true},
        {"SELECT vec1_to_json(X'')", "vec1: invalid vector argument", true},
        {"SELECT vec1_to_json(X'000000')", "vec1: invalid vector argument", true},
        {"SELECT vec1_to_json_i(vec1_from_json('[1.0,-2.0]'))", "[1065353216,-1073741824]"},
        {"SELECT vec1_l2_distance(vec1_from_json('[1,2,3]'), vec1_from_json('[1,2,5]'))", "4.0"},
        {"SELECT vec1_l2_distance(X'', X'')", "0.0"},
        {"SELECT vec1_l2_distance(zeroblob(8), zeroblob(12))", "vec1_l2_distance: bad arguments", true},
        {"SELECT vec1_l2_distance(zeroblob(6), zeroblob(6))", "vec1_l2_distance: bad arguments", true},
        {"SELECT vec1_cos_distance(vec1_from_json('[1,0]'), vec1_from_json('[0,0]'))", "1.0"},
        {"SELECT vec1_cos_distance(vec1_from_json('[1,0]'), vec1_from_json('[0,1]'))", "1.0"},
        {"SELECT vec1_cos_distance(vec1_from_json('[1,0]'), vec1_from_json('[2,0]'))", "0.0"},
        {"SELECT vec1_cos_distance(vec1_from_json('[1,0]'), vec1_from_json('[-1,0]'))", "2.0"},
        {"SELECT vec1_cos_distance(zeroblob(4), zeroblob(8))", "vec1_cos_distance: bad arguments", true},
        {"SELECT vec1_config('nprobe')", "0.05"},
        {"SELECT vec1_config('nthread')", "1"},
        {"SELECT vec1_config('NTHREAD', 8)", "8"},
        {"SELECT vec1_config('nthread', 0)", "vec1: nthread requires an integer value between 1 and 128", true},
        {"SELECT vec1_config('nthread', 129)", "vec1: nthread requires an integer value between 1 and 128", true},
        // Read in 64 bits: 2^32 + 1 must not wrap to 1.
        {"SELECT vec1_config('nthread', 4294967297)", "vec1: nthread requires an integer value between 1 and 128", true},
        {"SELECT vec1_config('nprobe', 0)", "vec1: nprobe requires a value larger than 0.0", true},
        {"SELECT vec1_config('nprobe', 2.5)", "2.5"},
        {"SELECT vec1_config('k')", "vec1: no such parameter: k", true},
        {"SELECT vec1_config('k', 1)", "vec1: no such parameter: k", true},
    };
    // One connection serves the whole table. The rows that read the defaults 0.05 and 1 therefore
    // have to stand before those that store 2.5 and 8.
    Vec1Db db;
    for (const auto& c : cases) {
        SqlResult r = db.run(c.sql);
        if (c.isError) {
            EXPECT_EQ(r.rc, SQLITE_ERROR) << c.sql;
            EXPECT_EQ(r.error, c.expect) << c.sql;
        } else {
            // These two assertions end the test on failure, because rows[0][0] below would read
            // from an empty result.
            ASSERT_EQ(r.rc, SQLITE_OK) << c.sql << ": " << r.error;
            ASSERT_EQ(r.rows.size(), 1u) << c.sql;
            EXPECT_EQ(r.rows[0][0], c.expect) << c.sql;
        }
    }
}

TEST(Vec1Functions, SettingsBelongToOneConnection) {
    Vec1Db a, b;
    // Both connections are open when a stores 8, so a setting shared across the process would show
    // up in b's read.
    EXPECT_EQ(a.value("SELECT vec1_config('nthread', 8)"), "8");
    EXPECT_EQ(a.value("SELECT vec1_config('nthread')"), "8");
    EXPECT_EQ(b.value("SELECT vec1_config('nthread')"), "1");
    EXPECT_EQ(b.value("SELECT vec1_config('nprobe')"), "0.05");
}

TEST(Vec1Functions, EntryPoints) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    // The buffer starts out with text, so that the empty string found afterwards proves the call
    // wrote a terminator.
    char buf[8] = "junk";
    EXPECT_EQ(tovrin_vec1_initialize(db, buf, sizeof buf), SQLITE_OK);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(tovrin_vec1_initialize(db, nullptr, 0), SQLITE_OK);  // a second registration replaces the first
    char* err = nullptr;
    // Needs both the module and vec1cat to work after the double registration. On success err
    // stays null, hence the guard in the message; sqlite3_free accepts null.
    EXPECT_EQ(sqlite3_exec(db, "CREATE VIRTUAL TABLE t USING vec1; SELECT * FROM vec1cat", nullptr, nullptr, &err),
              SQLITE_OK)
        << (err ? err : "");
    sqlite3_free(err);
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK);

    // Auto-registration reaches every later connection.
    EXPECT_EQ(sqlite3_vec1_extra_init(), 0);
    // This handle gets no initialize call of its own, so vec1_info() can only be known through the
    // auto-registration. Preparing already resolves function names, so no step is needed.
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT vec1_info()", -1, &st, nullptr), SQLITE_OK);
    sqlite3_finalize(st);
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
    // The list of auto extensions belongs to the process; left in place, the entry would also run
    // for connections opened by later tests.
    sqlite3_reset_auto_extension();
}

}  // namespace

// Out-of-memory injection: every allocation of a vec1 workload fails in turn.
// Each statement must then fail cleanly with SQLITE_NOMEM, and whatever did
// commit must still pass the integrity check.

#include "vec1_test_support.h"

#include <string>
#include <vector>

using namespace tovrin::vec1test;

namespace {

// The fault allocator wraps SQLite's own; one allocation (the Nth) fails.
struct FaultState {
    // SQLite's original allocator, kept both to forward calls to and to restore in TearDown.
    sqlite3_mem_methods base{};
    // Calls left until the failure; 0 means disarmed. Set to 3, it lets two calls through, fails
    // the third, and stays at 0 so that later calls succeed.
    long countdown = 0;
    // Tells runWorkload whether the chosen allocation was reached at all.
    bool fired = false;
};
// Has to be global, because SQLite passes no context pointer to xMalloc or xRealloc.
FaultState g_fault;

void* faultMalloc(int n) {
    if (g_fault.countdown > 0 && --g_fault.countdown == 0) {
        g_fault.fired = true;
        return nullptr;
    }
    return g_fault.base.xMalloc(n);
}

// Counts on the same countdown as faultMalloc. On failure p is neither freed nor changed, as
// SQLite expects of a failed realloc.
void* faultRealloc(void* p, int n) {
    if (g_fault.countdown > 0 && --g_fault.countdown == 0) {
        g_fault.fired = true;
        return nullptr;
    }
    return g_fault.base.xRealloc(p, n);
}

class Vec1FaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        // sqlite3_config accepts allocator changes only while the library is shut down. The
        // current methods are fetched before the replacement is installed; xFree, xSize and the
        // rest stay SQLite's own, which fits because the memory still comes from there.
        sqlite3_shutdown();
        ASSERT_EQ(sqlite3_config(SQLITE_CONFIG_GETMALLOC, &g_fault.base), SQLITE_OK);
        sqlite3_mem_methods m = g_fault.base;
        m.xMalloc = faultMalloc;
        m.xRealloc = faultRealloc;
        ASSERT_EQ(sqlite3_config(SQLITE_CONFIG_MALLOC, &m), SQLITE_OK);
        ASSERT_EQ(sqlite3_initialize(), SQLITE_OK);
    }
    void TearDown() override {
        // Puts the original allocator back so that later tests in this process do not run on the
        // wrapper.
        sqlite3_shutdown();
        sqlite3_config(SQLITE_CONFIG_MALLOC, &g_fault.base);
        sqlite3_initialize();
    }
};

// The statements build on each other: a flat index is created, changed, searched and checked, then
// removed by the rebuild to "none".
const char* const kWorkload[] = {
    "CREATE VIRTUAL TABLE t USING vec1(v, c, d)",
    "INSERT INTO t(rowid, v, c, d) VALUES (1, X'0000803F00000000', 1, 'a'), (2, X'000000000000803F', 300, NULL)",
    "INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\",\"distance\":\"cos\"}')",
    "INSERT INTO t(rowid, v, c, d) VALUES (3, X'0000803F0000803F', 2.5, X'00')",
    "SELECT rowid, distance, v, c FROM t(X'0000803F00000000', 3) WHERE c > 0 AND d IN ('a', 'b')",
    "SELECT rowid, distance FROM t(X'0000803F00000000', '{\"K\":2,\"streaming\":1}')",
    "SELECT rowid, distance, v FROM t",
    "DELETE FROM t WHERE rowid = 2",
    "UPDATE t SET d = 'z' WHERE rowid = 1",
    "SELECT * FROM vec1cat",
    "SELECT vec1_integrity_check('main', 't')",
    "INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"none\"}')",
    "SELECT vec1_to_json(vec1_from_json('[1, 2]')), vec1_l2_distance(v, v) FROM t",
};

const char* const kTrainedWorkload[] = {
    "CREATE VIRTUAL TABLE t USING vec1(v, c)",
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12) "
    "INSERT INTO t(rowid, v, c) SELECT i, vec1_from_json(printf('[%d,%d]', i % 3, i % 5)), i % 2 FROM n",
    "SELECT vec1_config('nthread', 2)",
    "INSERT INTO t(cmd, arg) SELECT 'rebuild', vec1_train(v, '{\"nbucket\":2,\"quantizer\":\"bq\"}') FROM t",
    "SELECT rowid, distance FROM t(X'0000803F00000000', '{\"K\":3,\"nprobe\":2}') WHERE c = 1",
    "SELECT rowid, distance FROM t(X'0000803F00000000', '{\"K\":2,\"nprobe\":1,\"streaming\":1}')",
    "INSERT INTO t(rowid, v, c) VALUES (20, X'0000803F0000803F', 1)",
    "SELECT vec1_integrity_check('main', 't')",
    "INSERT INTO t(cmd, arg) SELECT 'rebuild', vec1_train(v, '{\"nbucket\":3}') FROM t",
    "SELECT rowid, distance FROM t(X'0000803F00000000', '{\"K\":3,\"nprobe\":3}')",
};

template <size_t N>
void runWorkload(const char* const (&workload)[N], int minFaults, int stride) {
    long n = 1;
    int faults = 0;
    // Every allocation of the set-up, then every stride-th one, keeps the run short.
    for (;; n += n < 300 ? 1 : stride) {
        sqlite3* db = nullptr;
        g_fault.fired = false;
        // Armed before sqlite3_open, so opening the database and registering the extension are
        // tested as well as the statements.
        g_fault.countdown = n;
        std::vector<std::string> bad;
        int rc = sqlite3_open(":memory:", &db);
        if (rc == SQLITE_OK) rc = tovrin_vec1_initialize(db, nullptr, 0);
        if (rc == SQLITE_OK) {
            for (const char* sql : workload) {
                char* err = nullptr;
                int r = sqlite3_exec(db, sql, nullptr, nullptr, &err);
                // Any result other than success or SQLITE_NOMEM is a finding, for example a failed
                // allocation reported as corruption.
                if (r != SQLITE_OK && r != SQLITE_NOMEM) bad.push_back(std::string(sql) + ": " + (err ? err : "") + " (" + std::to_string(r) + ")");
                sqlite3_free(err);
                if (r != SQLITE_OK) break;  // later statements would only see the consequences
            }
        } else {
            EXPECT_EQ(rc, SQLITE_NOMEM) << "allocation " << n;
        }
        // Disarmed before the integrity check, whose own allocations must not fail.
        g_fault.countdown = 0;
        for (const auto& b : bad) ADD_FAILURE() << "allocation " << n << ": " << b;
        if (db && rc == SQLITE_OK) {
            // What committed is consistent.
            sqlite3_stmt* st = nullptr;
            // Selecting from sqlite_schema yields no row if the CREATE never committed, so the
            // check is skipped for a table that does not exist.
            if (sqlite3_prepare_v2(db, "SELECT vec1_integrity_check('main', 't') FROM sqlite_schema WHERE name = 't'", -1, &st,
                                   nullptr) == SQLITE_OK) {
                while (sqlite3_step(st) == SQLITE_ROW) {
                    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok") << "allocation " << n;
                }
            }
            sqlite3_finalize(st);
        }
        // Comes after the finalize, since sqlite3_close refuses a connection with open statements.
        // It also releases the handle that a failed open can leave behind.
        sqlite3_close(db);
        // No failure means n exceeds the number of allocations in the run, so the whole workload
        // has been covered.
        if (!g_fault.fired) break;
        faults++;
        if (::testing::Test::HasFailure()) break;
    }
    // Fails if the loop ended early, for instance because the wrapper was not in use.
    EXPECT_GT(faults, minFaults);
}

// n runs 1, 2, up to 300 and then 305, 310 and so on, each time on a new in-memory database.
TEST_F(Vec1FaultTest, EveryAllocationFailureIsClean) { runWorkload(kWorkload, 250, 5); }

// Training, the batch rebuild on a worker pool and coded-list search.
TEST_F(Vec1FaultTest, EveryAllocationFailureOfATrainedIndexIsClean) { runWorkload(kTrainedWorkload, 300, 29); }

}  // namespace

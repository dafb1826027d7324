// A "rebuild" that fails must leave every shadow table as it was, whether it
// runs alone, inside BEGIN ... COMMIT (as Python's sqlite3 module wraps every
// INSERT) or inside a savepoint; and a table whose stored model no longer fits
// must still accept a rebuild with a model that does.

#include "vec1_test_support.h"

#include <cstdio>
#include <sstream>
#include <string>

using namespace tovrin::vec1test;

namespace {

// A model header with an index, nElem dimensions, no codes and no buckets.
std::string flatModel(unsigned nElem) {
    return "X'" + be32(4) + be32(1) + be32(nElem) + be32(0) + be32(0) + be32(1) + "'";
}

// Every row of every shadow table, in id order.
std::string shadowTables(const Vec1Db& db) {
    const char* const queries[] = {
        "SELECT 'base ' || group_concat(id || ',' || quote(vector) || ',' || quote(c0), ';') FROM (SELECT * FROM t_base ORDER BY id)",
        "SELECT 'idx ' || group_concat(id || ',' || bucket || ',' || first || ',' || last || ',' || hex(val), ';') FROM (SELECT * FROM t_idx ORDER BY id)",
        "SELECT 'meta ' || group_concat(id || ',' || hex(val), ';') FROM (SELECT * FROM t_meta ORDER BY id)",
        "SELECT 'model ' || group_concat(id || ',' || hex(val), ';') FROM (SELECT * FROM t_model ORDER BY id)",
        "SELECT 'config ' || group_concat(id || ',' || quote(val), ';') FROM (SELECT * FROM t_config ORDER BY id)",
    };
    std::string s;
    for (const char* q : queries) s += db.value(q) + "\n";
    return s;
}

// The shadow tables that differ, each shown by its first characters.
std::string changedTables(const std::string& before, const std::string& after) {
    std::istringstream a(before), b(after);
    std::string was, now, changed;
    while (std::getline(a, was) && std::getline(b, now))
        if (was != now) changed += "\n  was " + was.substr(0, 120) + "\n  now " + now.substr(0, 120);
    return changed;
}

const char* const kNoArgument = "INSERT INTO t(cmd) VALUES ('rebuild')";
const char* const kFlatCos = "INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\",\"distance\":\"cos\"}')";
const std::string kNear = "SELECT count(*) FROM t(" + vec({1, 1}) + ", 5)";

// How the 600 rows are stored before the failing rebuild.
struct Layout {
    const char* name;
    const char* install;  // run after the rows are inserted
};

const Layout kLayouts[] = {
    {"none", "INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"none\"}')"},
    // Raw vectors in one list, 0 in T_base.
    {"flat", "INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\"}')"},
    // Raw vectors in bucket lists, the bucket number in T_base.
    {"ivf", "INSERT INTO t(cmd, arg) SELECT 'rebuild', vec1_train(v, '{\"nbucket\":4}') FROM t"},
    // Codes in the lists, vectors in T_base.
    {"ivfpq", "INSERT INTO t(cmd, arg) SELECT 'rebuild', vec1_train(v, '{\"nbucket\":4,\"codesize\":2}') FROM t"},
};

struct Failure {
    const char* name;
    const char* prepare;  // damage made before the rebuild, or ""
    std::string rebuild;
    const char* message;
};

const Failure kFailures[] = {
    {"model of 3 dimensions", "", "INSERT INTO t(cmd, arg) VALUES ('rebuild', " + flatModel(3) + ")",
     "model/data vector size mismatch: 3/2"},
    // A T_base row no list holds, so its vector is read from T_base on every layout.
    {"bad vector, same model", "INSERT INTO t_base(id, vector, c0) VALUES (1000, X'00000000', 1)", kNoArgument,
     "vec1: unexpected vector size in t_base: 4"},
    {"bad vector, new model", "INSERT INTO t_base(id, vector, c0) VALUES (1000, X'00000000', 1)", kFlatCos,
     "vec1: unexpected vector size in t_base: 4"},
};

struct Mode {
    const char* name;
    const char* open;   // or ""
    const char* close;  // or ""
};

const Mode kModes[] = {
    {"autocommit", "", ""},
    {"transaction", "BEGIN", "COMMIT"},
    {"savepoint", "SAVEPOINT s", "RELEASE s"},
};

void fillTable(const Vec1Db& db) {
    db.rows("CREATE VIRTUAL TABLE t USING vec1(v, c)");
    // More than 64 rows, so a flat rebuild marks T_base in more than one range.
    insertRows(db.db(), "t", clustered(600, 2, 4, 7));
}

TEST(Vec1RebuildTest, AFailedRebuildLeavesEveryShadowTableAsItWasInEveryTransactionMode) {
    for (const Layout& layout : kLayouts) {
        for (const Failure& failure : kFailures) {
            // The unindexed layout has no lists to rebuild without a new model.
            if (std::string(layout.name) == "none" && failure.rebuild == kNoArgument) continue;
            for (const Mode& mode : kModes) {
                const std::string what = std::string(layout.name) + " / " + failure.name + " / " + mode.name;
                Vec1Db db;
                fillTable(db);
                db.rows(layout.install);
                if (*failure.prepare) db.rows(failure.prepare);
                const std::string before = shadowTables(db);

                if (*mode.open) db.rows(mode.open);
                SqlResult r = db.run(failure.rebuild);
                EXPECT_EQ(r.rc, SQLITE_ERROR) << what;
                EXPECT_EQ(r.error, failure.message) << what;
                if (*mode.close) { EXPECT_EQ(db.run(mode.close).rc, SQLITE_OK) << what; }

                EXPECT_EQ(changedTables(before, shadowTables(db)), "") << what;
                // The damage repaired, the table answers and the same rebuild goes through in the same mode.
                if (*failure.prepare) db.rows("DELETE FROM t_base WHERE id = 1000");
                EXPECT_EQ(db.value(kNear), "5") << what;
                const std::string repaired =
                    *failure.prepare ? failure.rebuild : std::string(kFlatCos);
                if (*mode.open) db.rows(mode.open);
                SqlResult again = db.run(repaired);
                EXPECT_EQ(again.rc, SQLITE_OK) << what << ": " << again.error;
                if (*mode.close) db.rows(mode.close);
                EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "ok") << what;
                EXPECT_EQ(db.value(kNear), "5") << what;
            }
        }
    }
}

TEST(Vec1RebuildTest, WritesEarlierInTheTransactionSurviveAFailedRebuild) {
    Vec1Db db;
    fillTable(db);
    db.rows("INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\"}')");
    db.rows("BEGIN");
    db.rows("INSERT INTO t(rowid, v, c) VALUES (5000, " + vec({40, 40}) + ", 9)");
    EXPECT_EQ(db.error("INSERT INTO t(cmd, arg) VALUES ('rebuild', " + flatModel(3) + ")"),
              "model/data vector size mismatch: 3/2");
    db.rows("INSERT INTO t(rowid, v, c) VALUES (5001, " + vec({41, 41}) + ", 9)");
    db.rows("COMMIT");
    EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "ok");
    EXPECT_EQ(db.value("SELECT count(*) FROM t_base"), "602");
    EXPECT_EQ(db.ids("SELECT rowid FROM t(" + vec({40, 40}) + ", 2) WHERE c = 9"), "5000,5001");
}

// ROLLBACK TO a savepoint takes back a rebuild made after it; the table
// must then read its lists with the model they were written with, not the
// one of the rebuild taken back.
TEST(Vec1RebuildTest, ARebuildTakenBackByRollbackToIsForgotten) {
    Vec1Db db;
    fillTable(db);
    db.rows("INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\"}')");
    const std::string before = shadowTables(db);
    db.rows("BEGIN");
    db.rows("SAVEPOINT s");
    db.rows("INSERT INTO t(cmd, arg) SELECT 'rebuild', vec1_train(v, '{\"quantizer\":\"bq\"}') FROM t");
    db.rows("ROLLBACK TO s");
    EXPECT_EQ(shadowTables(db), before);
    EXPECT_EQ(db.value(kNear), "5");
    db.rows("DELETE FROM t WHERE rowid < 24");
    db.rows("INSERT INTO t(rowid, v, c) VALUES (5000, " + vec({40, 40}) + ", 9)");
    db.rows("COMMIT");
    EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "ok");
    EXPECT_EQ(db.value("SELECT count(*) FROM t_base"), "578");
}

TEST(Vec1RebuildTest, ATableWhoseStoredModelDoesNotFitAcceptsACorrectRebuild) {
    for (const Mode& mode : kModes) {
        Vec1Db db;
        fillTable(db);
        // What an interrupted model change leaves: vectors back in T_base, no
        // lists, and a stored model of another dimension.
        db.rows("INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\"}')");
        db.rows("INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"none\"}')");
        db.rows("UPDATE t_model SET val = " + flatModel(3) + " WHERE id = 1");
        db.rows("UPDATE t_config SET val = val + 1 WHERE id = 0");

        const std::string mismatch = "model/data vector size mismatch: 3/2";
        EXPECT_EQ(db.error(kNear), mismatch) << mode.name;
        EXPECT_EQ(db.error("INSERT INTO t(v, c) VALUES (" + vec({1, 1}) + ", 1)"), mismatch) << mode.name;
        EXPECT_EQ(db.error("DELETE FROM t WHERE rowid = 3"), mismatch) << mode.name;
        EXPECT_EQ(db.error(kNoArgument), mismatch) << mode.name;
        EXPECT_EQ(db.value("SELECT count(*) FROM t_base"), "600") << mode.name;

        if (*mode.open) db.rows(mode.open);
        SqlResult r = db.run(kFlatCos);
        EXPECT_EQ(r.rc, SQLITE_OK) << mode.name << ": " << r.error;
        if (*mode.close) db.rows(mode.close);
        EXPECT_EQ(db.value("SELECT hex(val) FROM t_model"), "000000040000000100000000000000000000000000000002")
            << mode.name;
        EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "ok") << mode.name;
        EXPECT_EQ(db.value(kNear), "5") << mode.name;
        db.rows("INSERT INTO t(v, c) VALUES (" + vec({1, 1}) + ", 1)");
        EXPECT_EQ(db.value("SELECT count(*) FROM t_base"), "601") << mode.name;
    }
}

}  // namespace

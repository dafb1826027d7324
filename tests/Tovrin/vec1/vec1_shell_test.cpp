// The loadable module in Debian's stock sqlite3 shell, driven by SQL alone.

#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Result of one shell run. If the pipe cannot be opened, status stays -1 and out stays empty, so a
// comparison with expected text still fails.
struct ShellRun {
    int status = -1;
    std::string out;
};

// Gives each test its own temporary directory, which holds the script and the database. The
// database file outlives a single shell() call, so a second call in the same test would see the
// tables left by the first.
class Vec1ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp before a directory exists, so m_dir stays empty and the test
        // body does not run.
        if (!std::filesystem::exists("/usr/bin/sqlite3")) GTEST_SKIP() << "the sqlite3 package is not installed";
        char tmpl[] = "/tmp/vec1shellXXXXXX";
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and not a string literal.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override {
        // gtest runs TearDown even after a skipped or failed SetUp, hence the check for an empty
        // path.
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir);
    }

    // Runs a script in the shell (with -bail off), stdout and stderr together.
    ShellRun shell(const std::string& script) {
        const std::string file = m_dir + "/script.sql";
        std::ofstream(file) << ".load " << TOVRIN_BINARY_DIR << "/lib/tovrin_vec1\n" << script;
        const std::string cmd = "/usr/bin/sqlite3 " + m_dir + "/db.sqlite < " + file + " 2>&1";
        ShellRun r;
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return r;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
        // pclose returns a wait status, not a plain exit code.
        r.status = pclose(p);
        return r;
    }

    std::string m_dir;
};

TEST_F(Vec1ShellTest, LifecycleThroughSqlAlone) {
    ShellRun r = shell(R"(
CREATE VIRTUAL TABLE t USING vec1(vector, kind);
INSERT INTO t(rowid, vector, kind) VALUES (1, vec1_from_json('[1,0]'), 'a'), (2, vec1_from_json('[0,1]'), 'b'), (3, vec1_from_json('[1,1]'), 'a');
SELECT 'none', group_concat(rowid) FROM t(vec1_from_json('[1,0]'), 2) WHERE kind = 'a';
INSERT INTO t(cmd, arg) VALUES ('rebuild', '{"index":"flat","distance":"cos"}');
SELECT 'model', hex(val) FROM t_model;
SELECT 'base', group_concat(quote(vector)) FROM t_base;
SELECT 'idx', hex(val) FROM t_idx;
SELECT 'meta', hex(val) FROM t_meta;
SELECT 'flat', group_concat(rowid) FROM t(vec1_from_json('[1,0]'), 2) WHERE kind = 'a';
SELECT 'json', group_concat(rowid) FROM t(vec1_from_json('[1,0]'), '{"K":3,"streaming":1}');
SELECT 'limit', group_concat(rowid) FROM (SELECT rowid FROM t(vec1_from_json('[0,1]')) LIMIT 1);
DELETE FROM t WHERE rowid = 3;
UPDATE t SET kind = 'c' WHERE rowid = 2;
SELECT 'rows', group_concat(rowid || kind || vec1_to_json(vector)) FROM t;
SELECT 'check', vec1_integrity_check('main', 't');
SELECT 'cat', name, model FROM vec1cat;
SELECT 'k0', count(*) FROM t(vec1_from_json('[1,0]'), 0);
UPDATE t_idx SET val = val || X'00';
SELECT 'corrupt', count(*) FROM t(vec1_from_json('[1,0]'), 1);
DROP TABLE t;
SELECT 'left', count(*) FROM sqlite_schema;
)");
    // The model is six big-endian words: version 4, flags 1, three zeros and distance 2 for cos.
    // The idx blob is a format word, 3 entries, 0 tombstones, rowids 1 to 3, then little-endian
    // floats, where 1.0 is 0000803F. In meta, 07 announces a one-byte text and 61 is 'a'. The two
    // failing statements print an error and the script goes on, so DROP TABLE still runs and must
    // remove the shadow tables too.
    EXPECT_EQ(r.out,
              "none|1,3\n"
              "model|000000040000000100000000000000000000000000000002\n"
              "base|0,0,0\n"
              "idx|0000000200000003000000000000000100000002000000030000803F00000000000000000000803F0000803F0000803F\n"
              "meta|0000000100000003076107620761\n"
              "flat|1,3\n"
              "json|1,3,2\n"
              "limit|2\n"
              "rows|1a[1,0],2c[0,1]\n"
              "check|ok\n"
              "cat|t|{\"index\": \"flat\", \"distance\": \"cos\"}\n"
              "Runtime error near line 19: vec1: K must be greater than 0 (have 0)\n"
              // The shell shows the primary code; the extended one is 267 (see the C API tests).
              "Runtime error near line 21: database disk image is malformed (11)\n"
              "left|0\n");
}

TEST_F(Vec1ShellTest, AFailedRebuildInATransactionKeepsTheTableUsable) {
    // A 3-dimension model for a 2-dimension table, inside BEGIN ... COMMIT.
    ShellRun r = shell(R"(
CREATE VIRTUAL TABLE a USING vec1(vector);
INSERT INTO a(rowid, vector) VALUES (1, vec1_from_json('[1,0]')), (2, vec1_from_json('[0,1]'));
INSERT INTO a(cmd, arg) VALUES ('rebuild', '{"index":"flat"}');
BEGIN;
INSERT INTO a(cmd, arg) VALUES ('rebuild', X'000000040000000100000003000000000000000000000001');
COMMIT;
SELECT 'model', hex(val) FROM a_model;
SELECT 'lists', count(*) FROM a_idx;
SELECT 'near', group_concat(rowid) FROM a(vec1_from_json('[1,0]'), 1);
INSERT INTO a(cmd, arg) VALUES ('rebuild', '{"index":"flat","distance":"cos"}');
SELECT 'cos', group_concat(rowid) FROM a(vec1_from_json('[0,1]'), 1);
)");
    // The rejected blob has 3 in its third word, the dimension, against 2 in the data. The
    // statement fails alone and COMMIT succeeds, so the stored model is still the first one, with
    // distance 1 for l2.
    EXPECT_EQ(r.out,
              "Runtime error near line 7: model/data vector size mismatch: 3/2\n"
              "model|000000040000000100000000000000000000000000000001\n"
              "lists|1\n"
              "near|1\n"
              "cos|2\n");
}

TEST_F(Vec1ShellTest, TrainsAndInstallsModelsOnWorkerThreads) {
    // 800 rows in 4 clusters along the diagonal, generated in SQL.
    ShellRun r = shell(R"(
CREATE VIRTUAL TABLE t USING vec1(vector, kind);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 800)
INSERT INTO t(rowid, vector, kind) SELECT i, vec1_from_json(printf('[%f,%f,%f,%f]', (i % 4) * 10 + (i % 7) * 0.1, (i % 4) * 10 - (i % 5) * 0.1, (i % 3) * 0.2, (i % 11) * 0.05)), i % 2 FROM n;
SELECT vec1_config('nthread', 4);
SELECT 'pq', length(vec1_train(vector, '{"nbucket":4,"codesize":2}')) FROM t;
INSERT INTO t(cmd, arg) SELECT 'rebuild', vec1_train(vector, '{"nbucket":4,"codesize":2}') FROM t;
SELECT 'cat', model FROM vec1cat;
SELECT 'check', vec1_integrity_check('main', 't');
SELECT 'lists', count(DISTINCT bucket) FROM t_idx;
SELECT 'near', count(*) FROM t(vec1_from_json('[10,10,0,0]'), '{"K":10,"nprobe":1}') WHERE rowid % 4 = 1;
INSERT INTO t(cmd, arg) SELECT 'rebuild', vec1_train(vector, '{"nbucket":4,"quantizer":"bq"}') FROM t;
SELECT 'bq', vec1_integrity_check('main', 't');
SELECT 'bad', vec1_train(vector, '{"quantizer":"ivf"}') FROM t;
)");
    // The size 4184 is a 24-byte header, 4 buckets of 4 floats (64 bytes) and 256 code entries
    // over 4 floats (4096 bytes). The rowid filter in 'near' applies after the ten neighbours are
    // chosen, so a count of 10 means that they all come from the cluster around 10.
    EXPECT_EQ(r.out,
              "4\n"
              "pq|4184\n"
              "cat|{\"index\": \"ivfpq\", \"distance\": \"l2\", \"codesize\": 2, \"nbucket\": 4, \"opq\": false}\n"
              "check|ok\n"
              "lists|4\n"
              "near|10\n"
              "bq|ok\n"
              "Runtime error near line 15: unrecognized quantizer 'ivf', should be one of  none, pq, opq, or bq\n");
}

}  // namespace

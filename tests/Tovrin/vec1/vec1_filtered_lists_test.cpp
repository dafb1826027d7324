// Filtered k-NN over many small lists: the rows and their order match an
// ordinary table ordered by the distance function, whether a filter's rows
// fill whole lists, share lists with others or match nothing, and a list
// whose entries all fail the filter is never read.

#include "vec1_test_support.h"

#include <sqlite3.h>

#include <string>
#include <vector>

using namespace tovrin::vec1test;

namespace {

constexpr int kDim = 8;
constexpr int kRows = 600;

// Rows 1-400 arrive folder by folder (/g0../g3, 100 each); rows 401-600
// alternate between /i0 and /i1; k is rowid % 7.
std::string folderOf(int row) {
    if (row <= 400) return "/g" + std::to_string((row - 1) / 100);
    return "/i" + std::to_string(row % 2);
}

class Vec1FilteredListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        sqlite3_test_control(SQLITE_TESTCTRL_PRNG_SEED, 20240607, nullptr);
        db.rows("CREATE VIRTUAL TABLE t USING vec1(v, folder, k)");
        // About 50 entries a list: the 600 rows make a dozen lists.
        db.rows("INSERT INTO t(cmd, arg) VALUES ('blocksize', 2048)");
        db.rows("INSERT INTO t(cmd, arg) VALUES ('blocksize-min', 1024)");
        data = clustered(kRows, kDim, 6, 17);
        db.rows("BEGIN");
        db.rows("CREATE TABLE ref(id INTEGER PRIMARY KEY, v BLOB, folder TEXT, k INTEGER)");
        for (int i = 0; i < kRows; i++) {
            const int row = i + 1;
            const std::vector<float> v(data.row(i), data.row(i) + kDim);
            const std::string values = std::to_string(row) + ", " + blobHex(v) + ", '" + folderOf(row) + "', " +
                                       std::to_string(row % 7);
            db.rows("INSERT INTO t(rowid, v, folder, k) VALUES (" + values + ")");
            db.rows("INSERT INTO ref VALUES (" + values + ")");
        }
        db.rows("COMMIT");
    }
    void TearDown() override { sqlite3_test_control(SQLITE_TESTCTRL_PRNG_SEED, 0, nullptr); }

    std::string query(int i) const { return blobHex(std::vector<float>(data.row(i), data.row(i) + kDim)); }
    std::string reads() const {
        return db.value("SELECT json_extract(qprofile, '$.idxread.cnt') FROM vec1cat WHERE name = 't'");
    }

    Vec1Db db;
    Clustered data;
};

const char* const kFilters[] = {
    "folder = '/g1'",                       // whole lists of its own
    "folder = '/i0'",                       // shares every list with /i1
    "folder IN ('/g0', '/i1')",             // both kinds
    "folder = '/g3' AND k = 2",             // a narrow cut of one folder
    "folder = '/nowhere'",                  // no list at all
    "folder >= '/g2' AND folder < '/i1'",   // a range over both kinds
    "k IN (0, 5)",                          // every list
};

TEST_F(Vec1FilteredListsTest, FilteredRowsMatchTheOrderedTableInEveryLayout) {
    struct Layout {
        const char* name;
        const char* rebuild;
        const char* options;
    } layouts[] = {
        {"flat cos", "{\"index\":\"flat\",\"distance\":\"cos\"}", "40"},
        {"flat l2", "{\"index\":\"flat\"}", "40"},
    };
    for (const auto& layout : layouts) {
        db.rows(std::string("INSERT INTO t(cmd, arg) VALUES ('rebuild', '") + layout.rebuild + "')");
        ASSERT_GT(std::stoi(db.value("SELECT count(*) FROM t_idx")), 8) << layout.name;
        const std::string fn = std::string(layout.name).find("cos") != std::string::npos ? "vec1_cos_distance"
                                                                                          : "vec1_l2_distance";
        for (int qi : {3, 250, 555}) {
            for (const char* filter : kFilters) {
                const std::string got = db.ids("SELECT rowid FROM t(" + query(qi) + ", " + layout.options + ") WHERE " +
                                               filter + " ORDER BY distance, rowid");
                const std::string want = db.ids("SELECT id FROM ref WHERE " + std::string(filter) + " ORDER BY " + fn +
                                                "(v, " + query(qi) + "), id LIMIT 40");
                EXPECT_EQ(got, want) << layout.name << " / query " << qi << " / " << filter;
            }
        }
    }
    EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "ok");
}

TEST_F(Vec1FilteredListsTest, TrainedBucketsProbedInFullAreTheExactFilteredScan) {
    db.rows("CREATE TABLE m AS SELECT vec1_train(v, '{\"nbucket\":4}') AS model FROM t");
    db.rows("INSERT INTO t(cmd, arg) SELECT 'rebuild', model FROM m");
    for (int qi : {3, 250, 555}) {
        for (const char* filter : kFilters) {
            const std::string got = db.ids("SELECT rowid FROM t(" + query(qi) + ", '{\"K\":40,\"nprobe\":4}') WHERE " +
                                           filter + " ORDER BY distance, rowid");
            const std::string want = db.ids("SELECT id FROM ref WHERE " + std::string(filter) +
                                            " ORDER BY vec1_l2_distance(v, " + query(qi) + "), id LIMIT 40");
            EXPECT_EQ(got, want) << "query " << qi << " / " << filter;
        }
    }
}

TEST_F(Vec1FilteredListsTest, ListsWithoutAPassingEntryAreNotRead) {
    db.rows("INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\"}')");
    const int lists = std::stoi(db.value("SELECT count(*) FROM t_idx"));
    // Reads of one search: the walk over list ids (one step past the last) plus each list read.
    auto readsOf = [&](const std::string& filter) {
        const int before = std::stoi(reads());
        db.rows("SELECT rowid FROM t(" + query(9) + ", 10) WHERE " + filter);
        return std::stoi(reads()) - before;
    };
    const int everyList = readsOf("k IN (0, 5)");
    EXPECT_EQ(everyList, 2 * lists + 1);
    EXPECT_EQ(readsOf("folder = '/nowhere'"), lists + 1);
    // /g1's 100 rows span a few lists of the dozen.
    const int g1 = readsOf("folder = '/g1'");
    EXPECT_GT(g1, lists + 1);
    EXPECT_LE(g1, lists + 1 + 4);
}

}  // namespace

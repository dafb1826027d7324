// The vec1 table: schema, shadow tables, byte layouts, writes, commands and
// transactions, observed through SQL on a real database.

#include "vec1_test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace tovrin::vec1test;

namespace {

// A model blob literal: six big-endian header fields and nFloat zero floats.
std::string modelHex(unsigned version, unsigned flags, unsigned nElem, unsigned codesize, unsigned nBucket,
                     unsigned distance, long nFloat = 0) {
    // Each header field adds 4 bytes, so the blob is 24 + 4 * nFloat bytes long; nFloat = 10 gives
    // 64. The result carries its own X'...' quotes and is pasted into SQL unquoted.
    std::string s = "X'" + be32(version) + be32(flags) + be32(nElem) + be32(codesize) + be32(nBucket) + be32(distance);
    for (long i = 0; i < nFloat; i++) s += "00000000";
    return s + "'";
}

// gtest builds a new fixture object for each test, so tables made through db do not carry over and
// the tests can reuse names such as t.
class Vec1TableTest : public ::testing::Test {
protected:
    Vec1Db db;
};

TEST_F(Vec1TableTest, DeclaredSchemaAndShadowTables) {
    db.rows("CREATE VIRTUAL TABLE t USING vec1(emb, scope_id, \"kind\")");
    // table_xinfo lists hidden columns and table_info leaves them out. The two results together
    // show that cmd, arg and distance are hidden and come before the user's columns.
    EXPECT_EQ(db.ids("SELECT name FROM pragma_table_xinfo('t')"), "cmd,arg,distance,emb,scope_id,kind");
    EXPECT_EQ(db.ids("SELECT name FROM pragma_table_info('t')"), "emb,scope_id,kind");
    // The underscore in LIKE matches any single character, so this pattern needs something after
    // the t and skips the table t itself. The size is asserted first because the lines below index
    // the rows directly.
    auto schema = db.rows("SELECT name, sql FROM sqlite_schema WHERE name LIKE 't_%' ORDER BY name");
    ASSERT_EQ(schema.size(), 6u);
    // The shadow table does not reuse the declared names: emb is stored as vector, and scope_id
    // and kind as c0 and c1.
    EXPECT_EQ(schema[0][1], "CREATE TABLE 't_base'(id INTEGER PRIMARY KEY, vector BLOB, c0, c1)");
    EXPECT_EQ(schema[1][1], "CREATE TABLE 't_config'(id INTEGER PRIMARY KEY, val ANY)");
    EXPECT_EQ(schema[2][1], "CREATE TABLE 't_idx'(id INTEGER PRIMARY KEY, bucket INTEGER, first INTEGER, last INTEGER, val BLOB)");
    EXPECT_EQ(schema[3][1], "CREATE INDEX 't_idx_idx' ON 't_idx'(bucket, first, last)");
    EXPECT_EQ(schema[4][1], "CREATE TABLE 't_meta'(id INTEGER PRIMARY KEY, val BLOB)");
    EXPECT_EQ(schema[5][1], "CREATE TABLE 't_model'(id INTEGER PRIMARY KEY, val BLOB)");
    // A new table holds one configuration entry, id 5, the index version. The dimension and block
    // sizes appear later, when they are set.
    EXPECT_EQ(db.ids("SELECT id || '=' || val FROM t_config"), "5=4");

    // Without arguments the table gets a single column called vector and no metadata columns.
    db.rows("CREATE VIRTUAL TABLE bare USING vec1");
    EXPECT_EQ(db.ids("SELECT name FROM pragma_table_info('bare')"), "vector");
    EXPECT_EQ(db.ids("SELECT name FROM pragma_table_info('bare_base')"), "id,vector");

    db.rows("DROP TABLE t");
    // This pattern does match t itself, so the count covers the virtual table and its shadow
    // tables. The table bare starts with another letter and may stay.
    EXPECT_EQ(db.value("SELECT count(*) FROM sqlite_schema WHERE name LIKE 't%'"), "0");
}

TEST_F(Vec1TableTest, MetadataColumnLimit) {
    std::string cols = "v";
    for (int i = 0; i < 256; i++) cols += ", m" + std::to_string(i);
    db.rows("CREATE VIRTUAL TABLE wide USING vec1(" + cols + ")");
    // 258 is the id, the vector and 256 metadata columns. One more metadata column is refused
    // below.
    EXPECT_EQ(db.value("SELECT count(*) FROM pragma_table_info('wide_base')"), "258");
    EXPECT_EQ(db.error("CREATE VIRTUAL TABLE wider USING vec1(" + cols + ", extra)"), "too many meta-data columns (max is 256)");
}

TEST_F(Vec1TableTest, FirstVectorFixesTheDimension) {
    db.rows("CREATE VIRTUAL TABLE t USING vec1(v)");
    // A vector must be whole 4-byte floats and have at least two of them: 6 bytes fails the first
    // rule and 4 bytes the second. NULL counts as 0 bytes.
    EXPECT_EQ(db.error("INSERT INTO t(v) VALUES (zeroblob(6))"), "invalid vector size: 6 bytes");
    EXPECT_EQ(db.error("INSERT INTO t(v) VALUES (zeroblob(4))"), "invalid vector size: 4 bytes");
    EXPECT_EQ(db.error("INSERT INTO t(v) VALUES (NULL)"), "invalid vector size: 0 bytes");
    db.rows("INSERT INTO t(v) VALUES (zeroblob(16))");
    // 16 bytes are 4 floats, stored as configuration entry 2. From here on the size error names
    // the expected size.
    EXPECT_EQ(db.value("SELECT val FROM t_config WHERE id = 2"), "4");
    EXPECT_EQ(db.error("INSERT INTO t(v) VALUES (zeroblob(12))"), "vec1: unexpected vector blob size 12 bytes, expected 16");
    // The 16-byte row was given rowid 1, so the explicit 1 collides. The message names t_base
    // because the shadow table enforces the key.
    EXPECT_EQ(db.error("INSERT INTO t(rowid, v) VALUES (1, zeroblob(16))"), "UNIQUE constraint failed: t_base.id");
}

// A statement and the exact message it must fail with. The members are std::string because many
// entries are concatenated from pieces such as modelHex().
struct ErrorCase {
    std::string sql;
    std::string message;
};

TEST_F(Vec1TableTest, CommandErrors) {
    // This row fixes the dimension at 2, which the last case needs for its 3/2 mismatch.
    db.rows("CREATE VIRTUAL TABLE t USING vec1(v, m); INSERT INTO t(v, m) VALUES (" + vec({1, 2}) + ", 1)");
    const std::string range = "requires an integer value between 1024 and 16777216";
    // Block sizes are tried one past each end of the range, as a fraction, as text and with no
    // argument. Command names match in any case, but the message repeats them as typed. A text
    // argument to rebuild is read as JSON and a blob as a model. Version 1001 is reported as 1.1.
    // The model with 10 floats has 64 bytes where 4120 are needed: 24 for the header and 4096 for
    // 256 entries of 4 floats, dimension 3 being rounded up to fit codesize 2.
    const ErrorCase cases[] = {
        {"INSERT INTO t(cmd, arg) VALUES ('blocksize', 1023)", "'blocksize' " + range},
        {"INSERT INTO t(cmd, arg) VALUES ('blocksize', 16777217)", "'blocksize' " + range},
        {"INSERT INTO t(cmd, arg) VALUES ('blocksize', 2048.5)", "'blocksize' " + range},
        {"INSERT INTO t(cmd, arg) VALUES ('BlockSize-Min', 'x')", "'BlockSize-Min' " + range},
        {"INSERT INTO t(cmd) VALUES ('blocksize')", "'blocksize' " + range},
        {"INSERT INTO t(cmd, arg) VALUES ('compact', 1)", "vec1: unknown command: compact"},
        {"INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"distance\":\"cos\"}')", "vec1: required parameter missing: index"},
        {"INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"ivfpq\"}')",
         "vec1: unrecognized index 'ivfpq', should be one of  none, or flat"},
        {"INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\",\"distance\":\"dot\"}')",
         "vec1: unrecognized distance 'dot', should be one of  l2, or cos"},
        {"INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":null}')", "vec1: vec1: null value in json object"},
        {"INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\",\"k\":1}')", "vec1: unknown parameter: k"},
        {"INSERT INTO t(cmd, arg) VALUES ('rebuild', '{index:\"flat\"}')", "vec1: malformed JSON"},
        {"INSERT INTO t(cmd, arg) VALUES ('rebuild', '5')", "vec1: rebuild argument must be a JSON object"},
        {"INSERT INTO t(cmd, arg) VALUES ('rebuild', '[1]')", "vec1: rebuild argument must be a JSON object"},
        {"INSERT INTO t(cmd, arg) VALUES ('rebuild', X'0000000400000000')", "vec1: model too small - 8 bytes"},
        {"INSERT INTO t(cmd, arg) VALUES ('rebuild', " + modelHex(5, 0, 0, 0, 0, 1) + ")", "vec1: unrecognized model version"},
        {"INSERT INTO t(cmd, arg) VALUES ('rebuild', " + modelHex(1001, 0, 0, 0, 0, 1) + ")",
         "vec1: unsupported model version - require vec1 1.1"},
        {"INSERT INTO t(cmd, arg) VALUES ('rebuild', " + modelHex(4, 0, 3, 2, 0, 1, 10) + ")",
         "vec1: model size mismatch: have 64, expected 4120"},
        // Headers from the database file must describe walkable sections.
        {"INSERT INTO t(cmd, arg) VALUES ('rebuild', " + modelHex(4, 1, 5000, 0, 0, 1) + ")", "vec1: model dimension out of range"},
        {"INSERT INTO t(cmd, arg) VALUES ('rebuild', " + modelHex(4, 1, 0, 0, 8, 1) + ")",
         "vec1: model without dimension cannot have codes, buckets or transforms"},
        {"INSERT INTO t(cmd, arg) VALUES ('rebuild', " + modelHex(4, 1, 2, 4, 0, 1) + ")", "vec1: model codesize exceeds its dimension"},
        {"INSERT INTO t(cmd, arg) VALUES ('rebuild', " + modelHex(4, 1, 2, 0, 1, 1) + ")", "vec1: model bucket count out of range"},
        {"INSERT INTO t(cmd, arg) VALUES ('rebuild', " + modelHex(4, 1, 2, 0, 65537, 1) + ")", "vec1: model bucket count out of range"},
        {"INSERT INTO t(cmd, arg) VALUES ('rebuild', " + modelHex(7, 9, 24, 1, 0, 1) + ")",
         "vec1: bit-quantised model needs 8 or 16 dimensions per code byte"},
        {"INSERT INTO t(cmd, arg) VALUES ('rebuild', " + modelHex(4, 0x21, 2, 0, 0, 1) + ")", "vec1: model has unknown flags"},
        {"INSERT INTO t(cmd, arg) VALUES ('rebuild', " + modelHex(4, 1, 0, 0, 0, 3) + ")", "vec1: model distance out of range"},
        {"INSERT INTO t(cmd, arg) VALUES ('rebuild', " + modelHex(4, 1, 3, 0, 0, 1) + ")", "model/data vector size mismatch: 3/2"},
    };
    // quote() keeps the type of each value visible, so a change from integer 4 to text '4' would
    // also show.
    const std::string before = db.value("SELECT group_concat(id || ':' || quote(val)) FROM t_config");
    for (const auto& c : cases) {
        // run() is used so that the result code can be checked along with the message.
        SqlResult r = db.run(c.sql);
        EXPECT_EQ(r.rc, SQLITE_ERROR) << c.sql;
        EXPECT_EQ(r.error, c.message) << c.sql;
    }
    // Every failure left the table as it was.
    EXPECT_EQ(db.value("SELECT group_concat(id || ':' || quote(val)) FROM t_config"), before);
    // The table began without a model, so a row here would mean that a rejected rebuild had stored
    // one.
    EXPECT_EQ(db.value("SELECT count(*) FROM t_model"), "0");
}

TEST_F(Vec1TableTest, CommandsStoreConfigurationAndModels) {
    db.rows("CREATE VIRTUAL TABLE t USING vec1(v)");
    db.rows("INSERT INTO t(cmd, arg) VALUES ('BLOCKSIZE', 4096)");
    // The command's argument may also arrive in the vector column when arg is not given.
    db.rows("INSERT INTO t(cmd, v) VALUES ('blocksize-min', 2048)");
    // Entry 1 is blocksize, 3 is blocksize-min and 5 is the index version.
    EXPECT_EQ(db.ids("SELECT id || '=' || val FROM t_config ORDER BY id"), "1=4096,3=2048,5=4");
    // A rebuild without an index only empties the lists.
    db.rows("INSERT INTO t(cmd) VALUES ('rebuild')");
    EXPECT_EQ(db.value("SELECT count(*) FROM t_model"), "0");
    // JSON keys and values are matched without regard to case, like the command names.
    db.rows("INSERT INTO t(cmd, arg) VALUES ('Rebuild', '{\"INDEX\":\"Flat\",\"distance\":\"COS\"}')");
    EXPECT_EQ(db.value("SELECT hex(val) FROM t_model"), "000000040000000100000000000000000000000000000002");
    // Entry 0 goes up with each stored model. It is 1 here, so the earlier rebuild without a model
    // did not count, and the next one makes it 2.
    EXPECT_EQ(db.value("SELECT val FROM t_config WHERE id = 0"), "1");
    db.rows("INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"none\"}')");
    EXPECT_EQ(db.value("SELECT val FROM t_config WHERE id = 0"), "2");
    // Choosing "none" still stores a model, with flags 0 and the default distance 1, instead of
    // removing the row.
    EXPECT_EQ(db.value("SELECT hex(val) FROM t_model"), "000000040000000000000000000000000000000000000001");
    // A model blob made elsewhere fixes the dimension of an empty table.
    db.rows("INSERT INTO t(cmd, arg) VALUES ('rebuild', " + modelHex(4, 1, 3, 0, 0, 1) + ")");
    EXPECT_EQ(db.value("SELECT val FROM t_config WHERE id = 2"), "3");
}

// One metadata column and its expected encoding. A null hex means that just the start of the blob
// is compared.
struct MetaCase {
    const char* values;  // SQL values, one row each
    const char* hex;     // the T_meta list after a flat rebuild
};

TEST_F(Vec1TableTest, MetadataListFormats) {
    // The first word selects the encoding for the whole list and the second is the entry count. 2
    // is one byte per value, 4 is four bytes, 8 is a double, and 0x10 is added when a NULL is
    // present. FF is NULL in the one-byte form, so 254 fits but 255 moves the list to four bytes.
    // Encoding 1 tags each value: 03 is an 8-byte integer, 04 a double, and text of n bytes has
    // tag 2n + 5, a blob 2n + 6, so 'ab' gives 09.
    const MetaCase cases[] = {
        {"0, 254, NULL", "000000120000000300FEFF"},
        {"0, 255", "000000040000000200000000000000FF"},
        {"-2147483648, 7", "00000004000000028000000000000007"},
        {"2147483647", "000000010000000103000000007FFFFFFF"},
        {"1, 2.5, NULL", "00000018000000033FF000000000000040040000000000007FF8000000000001"},
        {"1099511627776, 2.5", "0000000100000002030000010000000000044004000000000000"},
        {"NULL, NULL", "0000001200000002FFFF"},
        {"'', X'', 'ab'", "000000010000000305060961 62"},
        {"'" "12345678901234567890123456789012345678901234567890123456789012" "'", nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case needs its own table because the encoding depends on all the values in the
        // column.
        std::string t = "m" + std::to_string(n++);
        db.rows("CREATE VIRTUAL TABLE " + t + " USING vec1(v, c)");
        std::string values = c.values;
        size_t start = 0;
        int i = 0;
        // Split on ", " outside quotes (the cases hold no quoted commas).
        while (start <= values.size()) {
            // The last value has no separator after it, so find() returns npos; substr then takes
            // the rest and the loop breaks.
            size_t end = values.find(", ", start);
            std::string one = values.substr(start, end == std::string::npos ? std::string::npos : end - start);
            db.rows("INSERT INTO " + t + "(v, c) VALUES (" + vec({float(i++), 1}) + ", " + one + ")");
            if (end == std::string::npos) break;
            start = end + 2;
        }
        // The rebuild sees the values together and picks one encoding for the list, unlike the
        // single inserts tested further down.
        db.rows("INSERT INTO " + t + "(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\"}')");
        std::string hex = db.value("SELECT hex(val) FROM " + t + "_meta");
        if (c.hex) {
            std::string expect = c.hex;
            // The spaces in the expected strings are there for reading and are removed before the
            // comparison.
            expect.erase(std::remove(expect.begin(), expect.end(), ' '), expect.end());
            EXPECT_EQ(hex, expect) << c.values;
        } else {
            // A 62-byte text has the two-byte header 0x81 0x01.
            EXPECT_EQ(hex.substr(0, 20), "00000001000000018101") << c.values;
        }
        // The check also covers the long text, whose blob is otherwise compared on its first 10
        // bytes alone.
        EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', '" + t + "')"), "ok") << c.values;
    }
}

TEST_F(Vec1TableTest, SingleInsertsConvertFixedFormats) {
    // Each case adds one value to a list that holds 1 in the one-byte form. 200 still fits, 255
    // widens both values to four bytes, NULL adds the 0x10 bit, 2.5 turns both into doubles (1.0
    // is 3FF0000000000000), and 'x' moves the list to tagged values, where 1 becomes 01 01 and 'x'
    // becomes 07 78.
    struct Case {
        const char* added;
        const char* hex;
    } cases[] = {
        {"200", "000000020000000201C8"},
        {"255", "0000000400000002000000010000 00FF"},
        {"NULL", "0000001200000002 01FF"},
        {"2.5", "000000080000000 23FF0000000000000 4004000000000000"},
        {"'x'", "0000000100000002 0101 0778"},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::string t = "s" + std::to_string(n++);
        db.rows("CREATE VIRTUAL TABLE " + t + " USING vec1(v, c); INSERT INTO " + t + "(v, c) VALUES (" + vec({1, 1}) + ", 1)");
        // The rebuild writes the list with the single value 1, so the insert below has an existing
        // encoding to convert.
        db.rows("INSERT INTO " + t + "(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\"}')");
        // The short list is reopened and the value appended to its fixed-width column.
        db.rows("INSERT INTO " + t + "(v, c) VALUES (" + vec({2, 2}) + ", " + c.added + ")");
        // One row proves that the value joined the existing list; a second list would have picked
        // its encoding for the new value alone.
        EXPECT_EQ(db.value("SELECT count(*) FROM " + t + "_idx"), "1") << c.added;
        std::string expect = c.hex;
        expect.erase(std::remove(expect.begin(), expect.end(), ' '), expect.end());
        EXPECT_EQ(db.value("SELECT hex(val) FROM " + t + "_meta"), expect) << c.added;
        EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', '" + t + "')"), "ok") << c.added;
    }
}

TEST_F(Vec1TableTest, BucketListLayoutsAndRowidWidths) {
    db.rows("CREATE VIRTUAL TABLE t USING vec1(v)");
    // 0 and 7 fit in 4 bytes, while -5 and 4294967296 (2 to the 32nd) need 8. In rowid order the
    // width changes twice, which gives three lists.
    for (long long id : {-5LL, 0LL, 7LL, 4294967296LL}) {
        db.rows("INSERT INTO t(rowid, v) VALUES (" + std::to_string(id) + ", " + vec({1, 0}) + ")");
    }
    db.rows("INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\"}')");
    // The first word has bit 1 for 8-byte rowids and bit 2 for sorted rowids: 3 is both and 2 is
    // sorted with 4-byte rowids. Then come the entry count, the tombstone count, the rowids
    // together and the vectors together.
    EXPECT_EQ(db.ids("SELECT first || '..' || last || ':' || hex(val) FROM t_idx ORDER BY id"),
              "-5..-5:000000030000000100000000FFFFFFFFFFFFFFFB0000803F00000000,"
              "0..7:00000002000000020000000000000000000000070000803F000000000000803F00000000,"
              "4294967296..4294967296:000000030000000100000000" "0000000100000000" "0000803F00000000");
    // Once a vector lives in a list, its place in t_base holds the integer 0. Other tests use
    // typeof(vector) to tell the two states apart.
    EXPECT_EQ(db.ids("SELECT DISTINCT quote(vector) FROM t_base"), "0");
    EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "ok");

    // Out-of-order single inserts clear the sorted flag.
    db.rows("CREATE VIRTUAL TABLE u USING vec1(v); INSERT INTO u(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\"}')");
    // The transaction gathers the three inserts into one list; the rowids are stored in arrival
    // order 5, 3, 9.
    db.rows("BEGIN; INSERT INTO u(rowid, v) VALUES (5, " + vec({1, 0}) + "), (3, " + vec({1, 0}) + "), (9, " + vec({1, 0}) +
            "); COMMIT");
    // first and last are the smallest and largest rowid, 3 and 9, even though the list starts with
    // 5. The 24 bytes are the 12-byte header and three 4-byte rowids.
    EXPECT_EQ(db.value("SELECT first || ',' || last || ',' || hex(substr(val, 1, 24)) FROM u_idx"),
              "3,9,000000000000000300000000000000050000000300000009");
}

TEST_F(Vec1TableTest, TombstonesThenCompaction) {
    db.rows("CREATE VIRTUAL TABLE t USING vec1(v, c)");
    // The rowids run from 1 to 10 and c equals the rowid, so the metadata can be compared with the
    // surviving rowids below.
    for (int i = 1; i <= 10; i++) db.rows("INSERT INTO t(v, c) VALUES (" + vec({float(i), 0}) + ", " + std::to_string(i) + ")");
    db.rows("INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\"}')");
    // substr counts from 1, so bytes 5 to 12 are the entry and tombstone counts. An entry takes 4
    // bytes of rowid and 8 of vector: 10 entries need 12 + 120 = 132 bytes.
    auto header = [&] { return db.value("SELECT hex(substr(val, 5, 8)) || ':' || length(val) FROM t_idx"); };
    // A delete leaves a tombstone while the tombstones already present are fewer than entries / 5,
    // in integer division. The entry count includes tombstones, so it stays at 10 until a
    // compaction takes it to 7, which is 10 less the two tombstones and the row being deleted.
    struct Step {
        int rowid;
        const char* header;  // entries, tombstones, blob length
    } steps[] = {
        {2, "0000000A00000001:132"},  // 0 < 10/5: tombstone
        {4, "0000000A00000002:132"},  // 1 < 2: tombstone
        {6, "0000000700000000:96"},   // 2 is not below 2: compaction drops both tombstones
        {8, "0000000700000001:96"},   // 0 < 7/5
        {10, "0000000500000000:72"},  // 1 is not below 1
    };
    for (const auto& s : steps) {
        db.rows("DELETE FROM t WHERE rowid = " + std::to_string(s.rowid));
        EXPECT_EQ(header(), s.header) << "after deleting " << s.rowid;
        EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "ok") << s.rowid;
    }
    // Bytes 13 to 32 are the five surviving rowids, still in order after two compactions.
    EXPECT_EQ(db.value("SELECT hex(substr(val, 13, 20)) FROM t_idx"), "0000000100000003000000050000000700000009");
    // Compaction has to drop the same positions from the metadata list, or values would shift to
    // other rows.
    EXPECT_EQ(db.value("SELECT hex(val) FROM t_meta"), "00000002000000050103050709");
    // The tombstone of a 4-byte list is 0xFFFFFFFF in the rowid slot.
    db.rows("DELETE FROM t WHERE rowid = 3");
    EXPECT_EQ(db.value("SELECT hex(substr(val, 13, 8)) FROM t_idx"), "00000001FFFFFFFF");
    // Emptying a list deletes its row.
    db.rows("DELETE FROM t");
    // Four live rows and one tombstone remained, so the list has to go even though its entry count
    // never reached zero through compaction alone.
    EXPECT_EQ(db.value("SELECT count(*) FROM t_idx"), "0");
}

TEST_F(Vec1TableTest, ListsSplitAtBlocksizeAndShortListsReopen) {
    db.rows("CREATE VIRTUAL TABLE t USING vec1(v)");
    // 64 floats are 256 bytes, and a 4-byte rowid makes 260 per entry.
    std::vector<float> big(64, 0.5f);
    for (int i = 1; i <= 7; i++) db.rows("INSERT INTO t(v) VALUES (" + blobHex(big) + ")");
    // 260 bytes per entry: a fourth entry would pass 1024 bytes.
    db.rows("INSERT INTO t(cmd, arg) VALUES ('blocksize', 1024)");
    db.rows("INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\"}')");
    // Three entries take 12 + 780 = 792 bytes and a fourth would make 1052, so seven rows split
    // into 3, 3 and 1.
    EXPECT_EQ(db.ids("SELECT first || '-' || last FROM t_idx ORDER BY id"), "1-3,4-6,7-7");

    EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "ok");

    // A list under blocksize-min is reopened by the next insert.
    db.rows("CREATE VIRTUAL TABLE u USING vec1(v)");
    for (int i = 1; i <= 3; i++) db.rows("INSERT INTO u(v) VALUES (" + blobHex(big) + ")");
    db.rows("INSERT INTO u(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\"}')");
    // The id is kept to show that the next insert rewrites the same row of u_idx and does not
    // replace it with a new one.
    const std::string id = db.value("SELECT id FROM u_idx");
    db.rows("INSERT INTO u(v) VALUES (" + blobHex(big) + ")");
    EXPECT_EQ(db.ids("SELECT id || ':' || first || '-' || last || ':' || length(val) FROM u_idx ORDER BY id"),
              id + ":1-4:1052");
    // At least blocksize-min long (1052 >= 1024): a new list is started.
    db.rows("INSERT INTO u(cmd, arg) VALUES ('blocksize-min', 1024)");
    db.rows("INSERT INTO u(v) VALUES (" + blobHex(big) + ")");
    // The list 1-4 is left as it is and row 5 opens its own.
    EXPECT_EQ(db.ids("SELECT first || '-' || last FROM u_idx ORDER BY id"), "1-4,5-5");
    EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 'u')"), "ok");
}

TEST_F(Vec1TableTest, RebuildsKeepEveryVector) {
    db.rows("CREATE VIRTUAL TABLE t USING vec1(v, c)");
    for (int i = 1; i <= 130; i++) {
        db.rows("INSERT INTO t(v, c) VALUES (" + vec({float(i), float(-i), 0.25f}) + ", " + std::to_string(i % 7) + ")");
    }
    // Rowid, vector and metadata go into one string, so a lost row, a changed float or a value
    // moved to another row would all show.
    const std::string all = "SELECT group_concat(rowid || vec1_to_json(v) || c) FROM t";
    const std::string before = db.value(all);
    // A null argument keeps the model ("flat" remains flat).
    bool flat = false;
    // The order matters: it goes from no index to flat, changes the distance, repeats with null,
    // returns to none and does it again, ending with a null argument on "none". Vectors therefore
    // move into the lists and back out more than once.
    for (const char* arg : {"{\"index\":\"flat\"}", "{\"index\":\"flat\",\"distance\":\"cos\"}", "NULL", "{\"index\":\"none\"}",
                            "{\"index\":\"flat\"}", "NULL", "{\"index\":\"none\"}", "NULL"}) {
        const std::string a = arg;
        // NULL must stay unquoted to be an SQL null; in quotes it would be text and be read as
        // JSON.
        db.rows("INSERT INTO t(cmd, arg) VALUES ('rebuild', " + (a == "NULL" ? a : "'" + a + "'") + ")");
        EXPECT_EQ(db.value(all), before) << arg;
        EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "ok") << arg;
        // A null argument leaves flat at the value set by the step before, matching the model that
        // the table keeps.
        if (a != "NULL") flat = a.find("flat") != std::string::npos;
        EXPECT_EQ(db.value("SELECT count(*) FROM t_base WHERE typeof(vector) = 'integer'"), flat ? "130" : "0") << arg;
        // 130 entries of 4 + 12 bytes and the header come to 2092 bytes, which fits in one list.
        EXPECT_EQ(db.value("SELECT count(*) FROM t_idx"), flat ? "1" : "0") << arg;
    }
}

TEST_F(Vec1TableTest, FailedRebuildLeavesTheTableUnchanged) {
    db.rows("CREATE VIRTUAL TABLE t USING vec1(v)");
    for (int i = 1; i <= 5; i++) db.rows("INSERT INTO t(v) VALUES (" + vec({float(i), 1}) + ")");
    // The row is changed through the shadow table because an insert into t would refuse 6 bytes.
    // Row 4 is in the middle, so the rebuild fails with valid vectors on both sides of it.
    db.rows("UPDATE t_base SET vector = zeroblob(6) WHERE id = 4");
    EXPECT_EQ(db.error("INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\"}')"),
              "vec1: unexpected vector size in t_base: 6");
    // The three counts cover each thing a rebuild writes: the model, the lists and the zeros in
    // t_base. The blob count of 5 includes the damaged row.
    EXPECT_EQ(db.value("SELECT count(*) FROM t_model"), "0");
    EXPECT_EQ(db.value("SELECT count(*) FROM t_idx"), "0");
    EXPECT_EQ(db.value("SELECT count(*) FROM t_base WHERE typeof(vector) = 'blob'"), "5");
}

TEST_F(Vec1TableTest, UpdatesReplaceVectorsAndMetadata) {
    db.rows("CREATE VIRTUAL TABLE t USING vec1(v, c)");
    db.rows("INSERT INTO t(rowid, v, c) VALUES (1, " + vec({1, 0}) + ", 'a'), (2, " + vec({0, 1}) + ", 'b')");
    db.rows("INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\"}')");
    // Three kinds of update on an indexed table: metadata alone, vector alone, and a new rowid
    // that has to carry both along.
    db.rows("UPDATE t SET c = 'z' WHERE rowid = 1");
    db.rows("UPDATE t SET v = " + vec({5, 5}) + " WHERE rowid = 2");
    db.rows("UPDATE t SET rowid = 20 WHERE rowid = 2");
    EXPECT_EQ(db.ids("SELECT rowid || vec1_to_json(v) || c FROM t ORDER BY rowid"), "1[1,0]z,20[5,5]b");
    EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "ok");
    // The search goes through the lists, so it shows that the moved row can be found by its new
    // vector and its new rowid.
    EXPECT_EQ(db.ids("SELECT rowid FROM t(" + vec({5, 5}) + ", 1)"), "20");
}

TEST_F(Vec1TableTest, TransactionsFlushOrDiscardPendingLists) {
    db.rows("CREATE VIRTUAL TABLE t USING vec1(v)");
    db.rows("INSERT INTO t(v) VALUES (" + vec({1, 1}) + ")");
    db.rows("INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\"}')");
    const std::string lists = "SELECT group_concat(first || '-' || last) FROM t_idx";

    // The new entry is still pending when the rollback comes, so it must be forgotten and not
    // written by a later flush.
    db.rows("BEGIN; INSERT INTO t(v) VALUES (" + vec({2, 2}) + "); ROLLBACK");
    EXPECT_EQ(db.value(lists), "1-1");
    EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "ok");

    // Row 2 comes before the savepoint and row 3 after it. Rolling back to the savepoint must drop
    // row 3 and keep row 2, so the list ends at 2 and not at 1 or 3.
    db.rows("BEGIN; INSERT INTO t(rowid, v) VALUES (2, " + vec({2, 2}) + "); SAVEPOINT a; INSERT INTO t(rowid, v) VALUES (3, " +
            vec({3, 3}) + "); ROLLBACK TO a; RELEASE a; COMMIT");
    EXPECT_EQ(db.value(lists), "1-2");
    EXPECT_EQ(db.ids("SELECT rowid FROM t ORDER BY rowid"), "1,2");
    EXPECT_EQ(db.value("SELECT vec1_integrity_check('main', 't')"), "ok");

    // Pending entries are found again by a delete and by a rebuild in the same transaction.
    db.rows("BEGIN; INSERT INTO t(rowid, v) VALUES (4, " + vec({4, 4}) + "); DELETE FROM t WHERE rowid = 4; INSERT INTO t(rowid, v) VALUES (5, " +
            vec({5, 5}) + "); INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"none\"}'); COMMIT");
    // Row 4 was deleted while pending and row 5 was moved back to t_base by the rebuild, so 5 is
    // present with its vector and 4 is not.
    EXPECT_EQ(db.ids("SELECT rowid || vec1_to_json(v) FROM t ORDER BY rowid"), "1[1,1],2[2,2],5[5,5]");
}

// Two connections have to open the same file, so this test makes its own directory and does not
// use the fixture's database.
TEST(Vec1TableShared, ModelChangesReachOtherConnections) {
    char tmpl[] = "/tmp/vec1tblXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string path = std::string(tmpl) + "/db.sqlite";
    {
        // Both connections live in this inner block, so they are closed before the directory is
        // removed.
        Vec1Db a(path), b(path);
        a.rows("CREATE VIRTUAL TABLE t USING vec1(v)");
        for (int i = 1; i <= 4; i++) a.rows("INSERT INTO t(v) VALUES (" + vec({float(i), 0}) + ")");
        // This query makes b load the table before a changes the model. Rows 2 and 4 are equally
        // far from 3, and 2 is returned.
        EXPECT_EQ(b.ids("SELECT rowid FROM t(" + vec({3, 0}) + ", 2)"), "3,2");
        a.rows("INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\"}')");
        // b still holds the unindexed model; its next statement loads the new one.
        EXPECT_EQ(b.ids("SELECT rowid FROM t(" + vec({3, 0}) + ", 2)"), "3,2");
        // b now writes under the model that a installed. The new row gets rowid 5 and lies 0.1
        // from the query, closer than rows 2 and 4 at distance 1.
        b.rows("INSERT INTO t(v) VALUES (" + vec({3.1f, 0}) + ")");
        EXPECT_EQ(a.ids("SELECT rowid FROM t(" + vec({3, 0}) + ", 2)"), "3,5");
        EXPECT_EQ(a.value("SELECT vec1_integrity_check('main', 't')"), "ok");
        // The fifth integer is the row inserted by b, which shows that b put its vector into a
        // list.
        EXPECT_EQ(b.value("SELECT count(*) FROM t_base WHERE typeof(vector) = 'integer'"), "5");
    }
    std::filesystem::remove_all(tmpl);
}

TEST_F(Vec1TableTest, ConfigurationEntriesAreChecked) {
    // Entry 4 is not a known id. Version 7 is reported as needing 0.7, while 3, below the current
    // 4, is not recognised.
    const ErrorCase cases[] = {
        {"INSERT INTO t_config VALUES (4, 1)", "unrecognized config entry: 4"},
        {"UPDATE t_config SET val = 7 WHERE id = 5", "unsupported index version - requires vec1 0.7"},
        {"UPDATE t_config SET val = 3 WHERE id = 5", "unrecognized index version"},
    };
    for (const auto& c : cases) {
        // The table is made anew for each case, so the DROP must also work on the table whose
        // configuration the case before it damaged.
        db.rows("DROP TABLE IF EXISTS t; CREATE VIRTUAL TABLE t USING vec1(v); INSERT INTO t(v) VALUES (" + vec({1, 2}) + ")");
        db.rows(c.sql);
        // The same connection that changed t_config must notice it on the next read and on the
        // next write, with the same message.
        EXPECT_EQ(db.error("SELECT rowid FROM t(" + vec({1, 2}) + ", 1)"), c.message) << c.sql;
        EXPECT_EQ(db.error("INSERT INTO t(v) VALUES (" + vec({1, 2}) + ")"), c.message) << c.sql;
    }
}

TEST_F(Vec1TableTest, CorruptShadowDataFailsWithCorruptVtab) {
    db.rows("CREATE VIRTUAL TABLE t USING vec1(v, c)");
    for (int i = 1; i <= 3; i++) db.rows("INSERT INTO t(v, c) VALUES (" + vec({float(i), 0}) + ", " + std::to_string(i) + ")");
    db.rows("INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\"}')");
    // An extra byte makes the list 49 bytes where 3 entries need 48. The metadata list is then
    // removed, emptied, or left with a count of 3 and no values. The replaced t_idx blob has a
    // consistent length, but its one entry is rowid 9, so deleting row 2 finds no entry although
    // first and last still cover it. X'0000803F00000000' is the vector [1, 0].
    struct Case {
        const char* tamper;
        const char* statement;
    } cases[] = {
        {"UPDATE t_idx SET val = val || X'00'", "SELECT rowid FROM t(X'0000803F00000000', 2)"},
        {"UPDATE t_idx SET val = val || X'00'", "INSERT INTO t(cmd, arg) VALUES ('rebuild', '{\"index\":\"none\"}')"},
        {"DELETE FROM t_meta", "SELECT rowid FROM t(X'0000803F00000000', 2) WHERE c = 1"},
        {"UPDATE t_meta SET val = X''", "SELECT rowid FROM t(X'0000803F00000000', 2) WHERE c > 1"},
        {"UPDATE t_idx SET val = X'00000002000000010000000000000009' || substr(val, 17, 8)", "DELETE FROM t WHERE rowid = 2"},
        {"UPDATE t_meta SET val = X'0000000400000003'", "SELECT rowid FROM t(X'0000803F00000000', 2) WHERE c = 2"},
    };
    // Both blobs are saved to check that each case starts from the same data.
    const std::string idx = db.value("SELECT hex(val) FROM t_idx");
    const std::string meta = db.value("SELECT hex(val) FROM t_meta");
    for (const auto& c : cases) {
        db.rows("SAVEPOINT s");
        db.rows(c.tamper);
        SqlResult r = db.run(c.statement);
        // The extended code is compared because the primary one, SQLITE_CORRUPT, would not tell
        // virtual table corruption from other damage.
        EXPECT_EQ(r.extendedRc, SQLITE_CORRUPT_VTAB) << c.tamper << " / " << c.statement << ": " << r.error;
        // ROLLBACK TO undoes the tampering but leaves the savepoint open; RELEASE closes it so
        // that the next case can start its own.
        db.rows("ROLLBACK TO s; RELEASE s");
        EXPECT_EQ(db.value("SELECT hex(val) FROM t_idx"), idx);
        EXPECT_EQ(db.value("SELECT hex(val) FROM t_meta"), meta);
    }
}

}  // namespace

// The store layer: registration through the database layer's preparation
// hook, its errors, and the vector blob encoding.

#include "Tovrin/vec1/vec1.h"

#include "Tovrin/database/database.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace tovrin;

namespace {

TEST(Vec1Extension, RegistersThroughThePreparationHook) {
    char tmpl[] = "/tmp/vec1extXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const auto path = std::filesystem::path(tmpl) / "vectors.sqlite";
    DatabaseOptions options;
    // Both connections below are opened with these options, so the module is registered before any
    // statement names the virtual table.
    options.prepare = [](Connection& c) { Vec1Extension::registerOn(c); };
    {
        Connection db = Connection::open(path, options);
        db.execute("CREATE VIRTUAL TABLE image_vectors USING vec1(vector, scope_id, candidate_kind)");
        auto blob = Vec1VectorEncoding::encode(std::vector<float>{1, 0, 0});
        Statement ins = db.prepare("INSERT INTO image_vectors(rowid, vector, scope_id, candidate_kind) VALUES (?, ?, 1, 'face')");
        ins.bind(1, std::int64_t{42}).bindBlob(2, blob.data(), blob.size());
        ins.step();
        db.execute("INSERT INTO image_vectors(cmd, arg) VALUES ('rebuild', '{\"index\":\"flat\",\"distance\":\"cos\"}')");
    }
    // A second connection gets the extension from the same hook and sees the index.
    Connection db = Connection::open(path, options);
    // Points the same way as the stored (1,0,0) but is twice as long. The distance of 0 thus shows
    // that the cosine setting was read back from the file; a Euclidean distance would not be 0.
    auto query = Vec1VectorEncoding::encode(std::vector<float>{2, 0, 0});
    Statement s = db.prepare("SELECT rowid, distance, vector FROM image_vectors(?, ?) WHERE candidate_kind = 'face'");
    // Asks for three neighbours although one row exists, so the second step has to report the end.
    s.bindBlob(1, query.data(), query.size()).bind(2, std::int64_t{3});
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.columnInt64(0), 42);
    EXPECT_DOUBLE_EQ(s.columnDouble(1), 0.0);
    auto stored = s.columnBlob(2);
    EXPECT_EQ(Vec1VectorEncoding::decode(stored), (std::vector<float>{1, 0, 0}));
    EXPECT_FALSE(s.step());

    // Errors keep SQLite's codes, including corrupt shadow data.
    db.execute("UPDATE image_vectors_idx SET val = val || X'00'");
    Statement bad = db.prepare("SELECT rowid FROM image_vectors(?, 1)");
    bad.bindBlob(1, query.data(), query.size());
    try {
        bad.step();
        ADD_FAILURE() << "corrupt list was read";
    } catch (const DatabaseError& e) {
        // 267 is SQLITE_CORRUPT_VTAB, that is SQLITE_CORRUPT (11) plus 256. The plain code 11
        // would mean the extended part was lost on the way.
        EXPECT_EQ(e.extendedCode(), 267);
    }
    std::filesystem::remove_all(tmpl);
}

TEST(Vec1Extension, ClosedConnectionAndDescriptions) {
    Connection a = Connection::openInMemory();
    // The move leaves a without a handle, while b takes over the open connection and can still be
    // registered below.
    Connection b = std::move(a);
    try {
        Vec1Extension::registerOn(a);  // NOLINT(bugprone-use-after-move): a moved-from connection is closed
        ADD_FAILURE() << "registered on a closed connection";
    } catch (const Vec1ExtensionError& e) {
        EXPECT_EQ(e.kind(), Vec1ExtensionError::Kind::missingConnection);
        EXPECT_EQ(e.description(), "The SQLite connection closed before Vec1 could be initialized.");
    }
    EXPECT_NO_THROW(Vec1Extension::registerOn(b));

    // The first case has an empty message: the description then still ends in a colon and a space.
    struct Case {
        int code;
        const char* message;
        const char* description;
    } cases[] = {
        {7, "", "The statically linked Vec1 SQLite extension could not be initialized (code 7): "},
        {1, "no such module", "The statically linked Vec1 SQLite extension could not be initialized (code 1): no such module"},
    };
    for (const auto& c : cases) {
        auto e = Vec1ExtensionError::initializationFailed(c.code, c.message);
        EXPECT_EQ(e.kind(), Vec1ExtensionError::Kind::initializationFailed);
        EXPECT_EQ(e.code(), c.code);
        EXPECT_EQ(e.message(), c.message);
        EXPECT_EQ(e.description(), c.description);
    }
}

TEST(Vec1Extension, VectorEncoding) {
    EXPECT_TRUE(Vec1VectorEncoding::encode(std::vector<float>{}).empty());
    EXPECT_TRUE(Vec1VectorEncoding::decode(std::vector<std::uint8_t>{}).empty());
    auto bytes = Vec1VectorEncoding::encode(std::vector<float>{1.0f, -2.0f});
    // Floats are stored as 4 bytes each, lowest byte first, so 1.0f (0x3F800000) becomes 00 00 80
    // 3F.
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0}));
    EXPECT_EQ(Vec1VectorEncoding::decode(bytes), (std::vector<float>{1.0f, -2.0f}));
    // These lengths are not multiples of 4 and must be refused. 4 is left out because it is one
    // whole float, and 0 was accepted above as an empty vector.
    for (std::size_t n : {1u, 2u, 3u, 5u, 6u, 7u}) {
        try {
            Vec1VectorEncoding::decode(std::vector<std::uint8_t>(n));
            ADD_FAILURE() << n << " bytes decoded";
        } catch (const Vec1VectorEncodingError& e) {
            EXPECT_EQ(e, Vec1VectorEncodingError(static_cast<std::int64_t>(n)));
            EXPECT_EQ(e.byteCount(), static_cast<std::int64_t>(n));
        }
    }
    // Shows that equality depends on the byte count; without this, an operator that returned true
    // for any pair would satisfy the loop above.
    EXPECT_FALSE(Vec1VectorEncodingError(6) == Vec1VectorEncodingError(7));
}

}  // namespace

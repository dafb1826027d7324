/*
 * Exercises a pool made of one writing connection and a chosen number of read-only ones over a
 * single SQLite file. Work is passed in as a callback to write() or read(), which lends it a
 * connection for the length of the call. The tests cover setup of each connection, snapshot
 * isolation between readers and the writer, exclusive use of a reader, and the state a callback
 * may leave behind. Most of them create table t through the writer first, because the helper that
 * counts rows expects it.
 */
#include "Tovrin/database/database.h"

#include "temp_dir.h"

#include "tests/support/wait_deadline.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tovrin {
namespace {

using test::TempDir;

std::int64_t count(Connection& db) {
    Statement s = db.prepare("SELECT count(*) FROM t");
    s.step();
    return s.columnInt64(0);
}

class DatabasePoolTest : public ::testing::Test {
protected:
    TempDir dir;
    std::atomic<int> prepared{0};
    // The hook captures this fixture, so the pool has to be gone before the fixture is. It counts
    // its runs and registers an SQL function; SQLite keeps such functions per connection, so a
    // successful call to hooked() proves that the hook ran on that very connection.
    DatabaseOptions options() {
        DatabaseOptions o;
        o.prepare = [this](Connection& c) {
            ++prepared;
            sqlite3_create_function(
                c.nativeHandle(), "hooked", 0, SQLITE_UTF8, nullptr,
                [](sqlite3_context* context, int, sqlite3_value**) { sqlite3_result_int(context, 1); }, nullptr, nullptr);
        };
        return o;
    }
};

TEST_F(DatabasePoolTest, HookRunsOnEveryConnectionAndReadersSeeCommittedWrites) {
    DatabasePool pool(dir.file("pool.sqlite"), options(), 3);
    // Three readers and the writer make four connections, all of them prepared by the time the
    // constructor returns.
    EXPECT_EQ(prepared.load(), 4);

    pool.write([](Connection& db) { db.execute("CREATE TABLE t (x); INSERT INTO t VALUES (1)"); });
    for (int i = 0; i < 3; ++i) {
        pool.read([](Connection& db) {
            Statement s = db.prepare("SELECT hooked()");
            ASSERT_TRUE(s.step());
            EXPECT_EQ(s.columnInt64(0), 1);
            EXPECT_EQ(count(db), 1);
            Statement fk = db.prepare("PRAGMA foreign_keys");
            fk.step();
            EXPECT_EQ(fk.columnInt64(0), 1);
        });
    }

    // An open write transaction is invisible to readers until it commits.
    pool.write([&](Connection& writer) {
        writer.transaction([&] {
            writer.execute("INSERT INTO t VALUES (2)");
            // This read is nested inside write(), so it completes only because a reader is
            // separate from the busy writer. It counts 1: row 2 is inserted but not yet committed.
            pool.read([](Connection& reader) { EXPECT_EQ(count(reader), 1); });
        });
    });
    pool.read([](Connection& reader) { EXPECT_EQ(count(reader), 2); });
}

TEST_F(DatabasePoolTest, ReadersAreReadOnly) {
    DatabasePool pool(dir.file("pool.sqlite"), options(), 1);
    pool.write([](Connection& db) { db.execute("CREATE TABLE t (x)"); });
    pool.read([](Connection& db) {
        EXPECT_TRUE(db.isReadOnly());
        try {
            db.execute("INSERT INTO t VALUES (1)");
            ADD_FAILURE() << "a reader wrote";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.code(), SQLITE_READONLY);
        }
    });

    // A transaction on a reader is a stable snapshot across its statements.
    pool.read([&](Connection& reader) {
        reader.transaction([&] {
            // This count comes before the write, so the snapshot is that of the empty table. The
            // row committed next stays hidden until the transaction ends: 0, 0, then 1.
            EXPECT_EQ(count(reader), 0);
            pool.write([](Connection& db) { db.execute("INSERT INTO t VALUES (1)"); });
            EXPECT_EQ(count(reader), 0);
        });
        EXPECT_EQ(count(reader), 1);
    });
}

TEST_F(DatabasePoolTest, ReadersRunConcurrently) {
    DatabasePool pool(dir.file("pool.sqlite"), options(), 2);
    pool.write([](Connection& db) { db.execute("CREATE TABLE t (x); INSERT INTO t VALUES (1)"); });

    // Both readers must be inside read() at the same time to pass the rendezvous.
    std::mutex mutex;
    std::condition_variable arrived;
    int inside = 0;
    std::atomic<int> met{0};
    auto reader = [&] {
        pool.read([&](Connection& db) {
            EXPECT_EQ(count(db), 1);
            std::unique_lock lock(mutex);
            ++inside;
            arrived.notify_all();
            // The timeout keeps a pool that serialises its readers from hanging the test. In that
            // case the first thread gives up with inside at 1, the second finds 2 at once, and met
            // ends at 1 instead of 2.
            if (arrived.wait_for(lock, test::eventWait(), [&] { return inside == 2; })) ++met;
        });
    };
    std::thread a(reader);
    std::thread b(reader);
    a.join();
    b.join();
    EXPECT_EQ(met.load(), 2);
}

TEST_F(DatabasePoolTest, AReaderServesOneCallerAtATime) {
    DatabasePool pool(dir.file("pool.sqlite"), options(), 1);
    pool.write([](Connection& db) { db.execute("CREATE TABLE t (x)"); });
    std::atomic<int> active{0};
    std::atomic<int> overlaps{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int j = 0; j < 20; ++j) {
                pool.read([&](Connection& db) {
                    // With one reader for four threads, 80 reads have to queue. A second callback
                    // entering before the first has left would raise active to 2 and be counted as
                    // an overlap.
                    if (++active > 1) ++overlaps;
                    count(db);
                    --active;
                });
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(overlaps.load(), 0);
}

TEST_F(DatabasePoolTest, LeftoverTransactionsAreRolledBack) {
    DatabasePool pool(dir.file("pool.sqlite"), options(), 1);
    pool.write([](Connection& db) { db.execute("CREATE TABLE t (x)"); });

    try {
        // The callback returns normally but leaves its transaction open. The pool reports that as
        // misuse and rolls back, so row 1 is lost.
        pool.write([](Connection& db) { db.execute("BEGIN; INSERT INTO t VALUES (1)"); });
        ADD_FAILURE() << "an open transaction was accepted";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.code(), SQLITE_MISUSE);
    }
    // When the callback itself throws, its own exception reaches the caller, not the misuse error,
    // and the open transaction is still rolled back.
    EXPECT_THROW(pool.write([](Connection& db) {
        db.execute("BEGIN; INSERT INTO t VALUES (2)");
        throw std::runtime_error("gave up");
    }),
                 std::runtime_error);
    pool.write([](Connection& db) {
        EXPECT_FALSE(db.inTransaction());
        EXPECT_EQ(count(db), 0);
        db.execute("INSERT INTO t VALUES (3)");
    });

    // A reader left inside a read transaction would keep an old snapshot.
    pool.read([](Connection& db) {
        // Unlike the writer's case, an open transaction left on a reader raises no error here; it
        // is simply ended before the next use.
        db.execute("BEGIN");
        EXPECT_EQ(count(db), 1);
    });
    pool.write([](Connection& db) { db.execute("INSERT INTO t VALUES (4)"); });
    pool.read([](Connection& db) {
        EXPECT_FALSE(db.inTransaction());
        // Rows 3 and 4 are both visible. A reader still in its old transaction would count 1.
        EXPECT_EQ(count(db), 2);
    });
}

TEST_F(DatabasePoolTest, WithoutReadersReadsUseTheWriter) {
    DatabasePool pool(dir.file("pool.sqlite"), options(), 0);
    // With zero readers the writer is the pool's one connection, which is why the read below sees
    // a connection that is not read-only.
    EXPECT_EQ(prepared.load(), 1);
    pool.write([](Connection& db) { db.execute("CREATE TABLE t (x); INSERT INTO t VALUES (1)"); });
    pool.read([](Connection& db) {
        EXPECT_FALSE(db.isReadOnly());
        EXPECT_EQ(count(db), 1);
    });
}

}  // namespace
}  // namespace tovrin

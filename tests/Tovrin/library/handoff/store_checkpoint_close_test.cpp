// Both stores hand their files over to another process: the write-ahead log
// is folded into the database and emptied, every connection closes, and the
// store refuses later calls instead of reopening behind the new owner's back.
#include "Tovrin/database/database.h"
#include "Tovrin/library/library_store.h"
#include "Tovrin/transcripts/transcript_store.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <thread>
#include <future>
#include <memory>
#include <string>

namespace tovrin {
namespace {

std::int64_t sizeOf(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_size : -1;
}

int misuseCode(const std::function<void()>& call) {
    try {
        call();
    } catch (const DatabaseError& error) {
        return error.code();
    }
    return SQLITE_OK;
}

// A store under test: its file, a write, a read, and its hand-off.
struct Subject {
    std::string name;
    std::function<std::shared_ptr<void>(const std::filesystem::path&)> open;
    std::function<void(void*)> write;
    std::function<void(void*)> read;
    std::function<void(void*)> checkpointAndClose;
    std::function<bool(void*)> isClosed;
    std::string fileName;
};

std::vector<Subject> subjects() {
    const auto writeNote = [](Connection& c) { c.execute("CREATE TABLE IF NOT EXISTS handoff_note (n INTEGER); INSERT INTO handoff_note VALUES (1)"); };
    const auto readNote = [](Connection& c) { c.prepare("SELECT count(*) FROM sqlite_master").step(); };
    return {
        {"library",
         [](const std::filesystem::path& p) { return std::shared_ptr<void>(std::make_shared<LibraryStore>(LibraryStore::open(p))); },
         [writeNote](void* s) { static_cast<LibraryStore*>(s)->write(writeNote); },
         [readNote](void* s) { static_cast<LibraryStore*>(s)->read(readNote); },
         [](void* s) { static_cast<LibraryStore*>(s)->checkpointAndClose(); },
         [](void* s) { return static_cast<LibraryStore*>(s)->isClosed(); }, LibraryStore::kFileName},
        {"transcripts",
         [](const std::filesystem::path& p) { return std::shared_ptr<void>(std::make_shared<TranscriptStore>(p)); },
         [writeNote](void* s) { static_cast<TranscriptStore*>(s)->writer()->write(writeNote); },
         [readNote](void* s) { static_cast<TranscriptStore*>(s)->writer()->read(readNote); },
         [](void* s) { static_cast<TranscriptStore*>(s)->checkpointAndClose(); },
         [](void* s) { return static_cast<TranscriptStore*>(s)->isClosed(); }, TranscriptStore::kDatabaseFileName},
    };
}

TEST(StoreHandoff, CheckpointFoldsTheLogAndCloseRefusesLaterCalls) {
    for (const auto& subject : subjects()) {
        SCOPED_TRACE(subject.name);
        test::TempFolder folder;
        const auto file = folder / subject.fileName;
        auto store = subject.open(file);
        subject.write(store.get());
        ASSERT_GT(sizeOf(file.string() + "-wal"), 0) << "the write never reached the log";

        subject.checkpointAndClose(store.get());
        EXPECT_TRUE(subject.isClosed(store.get()));
        EXPECT_LE(sizeOf(file.string() + "-wal"), 0);
        EXPECT_EQ(misuseCode([&] { subject.write(store.get()); }), SQLITE_MISUSE);
        EXPECT_EQ(misuseCode([&] { subject.read(store.get()); }), SQLITE_MISUSE);
        EXPECT_NO_THROW(subject.checkpointAndClose(store.get()));  // a second close does nothing

        // Nothing was lost: the next owner reads the write.
        DatabaseOptions options;
        Connection reader = Connection::open(file, options);
        Statement count = reader.prepare("SELECT count(*) FROM handoff_note");
        ASSERT_TRUE(count.step());
        EXPECT_EQ(count.columnInt64(0), 1);
    }
}

// A read under way on another thread finishes before the connections close;
// a write it makes meanwhile is refused rather than waiting on the close.
TEST(StoreHandoff, CloseWaitsForAReadUnderWay) {
    test::TempFolder folder;
    DatabaseOptions options;
    DatabasePool pool(folder / "pool.sqlite", options, 2);
    pool.write([](Connection& c) { c.execute("CREATE TABLE t (n INTEGER)"); });
    std::promise<void> inRead, letGo;
    std::atomic<bool> readFinished{false};
    std::atomic<int> writeInsideRead{-1};
    std::thread reading([&] {
        pool.read([&](Connection& c) {
            inRead.set_value();
            letGo.get_future().wait();
            c.prepare("SELECT count(*) FROM t").step();
            writeInsideRead = misuseCode([&] { pool.write([](Connection& w) { w.execute("INSERT INTO t VALUES (1)"); }); });
            readFinished = true;
        });
    });
    inRead.get_future().wait();
    std::thread closing([&] { pool.close(); });
    while (!pool.isClosed()) std::this_thread::yield();  // the close has begun and waits for the read
    letGo.set_value();
    closing.join();
    reading.join();
    EXPECT_TRUE(readFinished);
    EXPECT_EQ(writeInsideRead, SQLITE_MISUSE);
    EXPECT_TRUE(pool.isClosed());
    EXPECT_EQ(misuseCode([&] { pool.read([](Connection&) {}); }), SQLITE_MISUSE);
}

TEST(StoreHandoff, CloseInsideAWriteIsRefused) {
    test::TempFolder folder;
    DatabaseOptions options;
    DatabasePool pool(folder / "pool.sqlite", options, 1);
    EXPECT_EQ(misuseCode([&] { pool.write([&](Connection&) { pool.close(); }); }), SQLITE_MISUSE);
    EXPECT_FALSE(pool.isClosed());
    EXPECT_NO_THROW(pool.write([](Connection& c) { c.execute("CREATE TABLE t (n INTEGER)"); }));
}

}  // namespace
}  // namespace tovrin

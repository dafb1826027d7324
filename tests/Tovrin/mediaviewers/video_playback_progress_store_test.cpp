/*
 * Checks how the store keeps playback positions in memory and in one JSON file, using a temporary
 * folder, a timer fired by hand and file operations that can be told to fail. A test opens a store
 * through the fixture and records a position. It then fires the waiting write or flushes, and
 * looks at the records, the file's bytes or a second store opened on the same folder. Fixture and
 * store share the timer log and the file operations, so a test can steer the store and see what it
 * did. Opening another store replaces the timer log but keeps the folder, the chosen failure and
 * the reports.
 */
#include "Tovrin/mediaviewers/video_playback_progress_store.h"

#include "tests/Tovrin/mediaviewers/video_test_files.h"
#include "tests/support/temp_folder.h"

#include "TovrinIntelligenceCore/foundation/json_bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Store = VideoPlaybackProgressStore;
using test::readText;
using test::writeText;

// Dates are given as seconds since 2001, the same scale the file uses: at(0) is written as 0.0,
// and at(-10.5), a moment before 2001, as -10.5.
SystemTime at(double secondsSince2001) { return json::fromSecondsSince2001(secondsSince2001); }

// The debounce's wait as a test drives it: it remembers the last wait started
// (a cancelled one included, so a test can fire it anyway).
class FakeWriteTimer final : public Store::WriteTimer {
public:
    // Kept apart from the timer because the store owns the timer and destroys it. The log is
    // shared with the fixture, so a test can still read it once the store is gone.
    struct Log {
        std::vector<std::chrono::milliseconds> starts;
        int cancels = 0;
        std::function<void()> lastFire;
        // True from a start until the wait is cancelled or fired by the fixture. lastFire is no
        // sign of a waiting write, since cancel leaves it set.
        bool waiting = false;
    };
    explicit FakeWriteTimer(std::shared_ptr<Log> log) : m_log(std::move(log)) {}
    void start(std::chrono::milliseconds delay, std::function<void()> fire) override {
        m_log->starts.push_back(delay);
        m_log->lastFire = std::move(fire);
        m_log->waiting = true;
    }
    void cancel() override {
        ++m_log->cancels;
        m_log->waiting = false;
    }

private:
    std::shared_ptr<Log> m_log;
};

// The file system with one chosen step failing (EACCES, as a folder that
// refuses writes would; a read-only folder does not stop root), and a count
// of the calls made.
class StepFailingFiles final : public FileOperations {
public:
    enum class Step { none = 1, createDirectories, writeAtomically, rename };
    Step failing = Step::none;
    // Counts a call before deciding whether it fails, so zero means the store never asked for the
    // disk through any of these five operations. Mutable because the overridden methods are const.
    mutable int calls = 0;

    std::error_code exists(const fs::path& path, bool& exists) const override {
        ++calls;
        return FileOperations::exists(path, exists);
    }
    std::error_code createDirectories(const fs::path& path, unsigned mode) const override {
        ++calls;
        // A failing step returns before the real operation runs, so the folder is left exactly as
        // it was. The same holds for the two other steps that can fail.
        return failing == Step::createDirectories ? denied() : FileOperations::createDirectories(path, mode);
    }
    std::error_code writeAtomically(const fs::path& path, std::string_view bytes, unsigned mode) const override {
        ++calls;
        return failing == Step::writeAtomically ? denied() : FileOperations::writeAtomically(path, bytes, mode);
    }
    std::error_code readFile(const fs::path& path, std::string& bytes) const override {
        ++calls;
        return FileOperations::readFile(path, bytes);
    }
    std::error_code rename(const fs::path& from, const fs::path& to, bool noReplace) const override {
        ++calls;
        return failing == Step::rename ? denied() : FileOperations::rename(from, to, noReplace);
    }

private:
    // The portable permission_denied condition has the value EACCES, which the failure report is
    // later expected to carry as its native code.
    static std::error_code denied() { return std::make_error_code(std::errc::permission_denied); }
};

// GoogleTest builds a new fixture for each test, so folder, failure choice and reports start fresh
// per test. Within one test they last, which lets a second open() stand for the next launch of the
// program.
class VideoPlaybackProgressStoreTest : public ::testing::Test {
protected:
    fs::path progressFile() const { return m_support.path() / Store::kFileName; }
    fs::path aside(const std::string& name) const { return m_support.path() / name; }

    // Each call starts a new timer log, so counts of started waits begin at zero and fireTimer()
    // drives the store opened last. The report callback holds the fixture's address; the store
    // must therefore not outlive the fixture, which holds for stores that are locals of a test
    // body.
    std::unique_ptr<Store> open(Store::Configuration configuration = {}) {
        m_timer = std::make_shared<FakeWriteTimer::Log>();
        Store::Services services;
        services.fileManager = m_files;
        services.report = [this](const TovrinFailure& failure) { m_reports.push_back(failure); };
        services.timer = std::make_unique<FakeWriteTimer>(m_timer);
        return std::make_unique<Store>(Store::InFolder{m_support.path()}, configuration, std::move(services));
    }

    // The debounce ends: the waiting write runs.
    void fireTimer() {
        // A fatal assertion ends this helper only, not the calling test, which goes on with its
        // own checks.
        ASSERT_TRUE(m_timer->waiting) << "no write is waiting";
        // Cleared before the callback runs, so that a wait started from inside the callback would
        // still show as waiting afterwards.
        m_timer->waiting = false;
        // Runs a copy, because a callback that starts a new wait would replace lastFire and so
        // destroy the function while it is running.
        auto fire = m_timer->lastFire;
        fire();
    }

    // Describes a file that need not exist. It has no bookmark, so a record can be found again
    // through its path alone and then has to agree in size and dates.
    static Store::FileIdentity identity(const std::string& path, std::int64_t size = 1000, double modified = 700'000'000,
                                        double created = 690'000'000) {
        return {path, std::nullopt, size, at(modified), at(created)};
    }

    // Makes a real file for tests that need an identity read from disk. Parent folders are created
    // first, since a name such as "Clips/Talk.mov" brings its own sub-folder.
    fs::path makeVideo(const std::string& name, const std::string& bytes = "not really a video") {
        const auto path = m_support.path() / name;
        fs::create_directories(path.parent_path());
        writeText(path, bytes);
        return path;
    }

    test::TempFolder m_support;
    // The same object serves every store a test opens with open(), so a failure chosen here stays
    // in force until the test changes it, also across a reopened store.
    std::shared_ptr<StepFailingFiles> m_files = std::make_shared<StepFailingFiles>();
    std::shared_ptr<FakeWriteTimer::Log> m_timer;
    std::vector<TovrinFailure> m_reports;
};

// Two kinds of refusal are told apart. A usable number outside the range worth keeping removes the
// old record, while a position or duration that makes no sense leaves the record at 50 s alone.
// The end cases fit a cut-off of 5 % of the duration, but at most 15 s: a 100 s video is complete
// from 95 s, a 300 s one from 285 s, where both limits meet, and a 1000 s one from 985 s rather
// than 950 s.
TEST_F(VideoPlaybackProgressStoreTest, WhatIsWorthKeepingFollowsTheThresholdsForShortAndLongVideos) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double position;
        double duration;
        std::optional<double> stored;  // the record's position afterwards; none: removed
    };
    // Each case starts from a record at 50 s of the same file.
    const Case cases[] = {
        {"before the meaningful threshold", 3, 100, std::nullopt},
        {"at the meaningful threshold", 5, 100, 5},
        {"short video, 6 s left", 94, 100, 94},
        {"short video, 5 % left", 95, 100, std::nullopt},
        {"short video, 4 s left", 96, 100, std::nullopt},
        {"300 s: 15 s left is complete", 285, 300, std::nullopt},
        {"300 s: 15.5 s left", 284.5, 300, 284.5},
        {"long video, 16 s left", 984, 1000, 984},
        {"long video, 15 s left", 985, 1000, std::nullopt},
        {"long video, 14 s left", 986, 1000, std::nullopt},
        {"beyond the duration", 120, 100, std::nullopt},
        {"negative position", -4, 100, std::nullopt},
        {"position not a number", nan, 100, 50},
        {"infinite position", inf, 100, 50},
        {"zero duration", 30, 0, 50},
        {"negative duration", 30, -10, 50},
        {"duration not a number", 30, nan, 50},
        {"infinite duration", 30, inf, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store per case, so that a record left by one case cannot make the next one pass.
        Store store;
        const auto file = identity("/media/clip.mov");
        // The first record needs a usable duration of its own. With the case's zero, negative or
        // non-finite duration it would be refused too, and there would be no record at 50 s to
        // survive; 100 s stands in for those.
        store.recordPosition(file, at(1), 50, c.duration > 0 && std::isfinite(c.duration) ? c.duration : 100);
        store.recordPosition(file, at(2), c.position, c.duration);
        const auto records = store.records();
        if (!c.stored) {
            EXPECT_TRUE(records.empty());
            EXPECT_EQ(store.resumePosition(file), std::nullopt);
            continue;
        }
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].positionSeconds, *c.stored);
        EXPECT_EQ(store.resumePosition(file), *c.stored);
    }
}

TEST_F(VideoPlaybackProgressStoreTest, AFileMatchesItsRecordWhenSizeAndDatesAgreeWithinAMillisecond) {
    struct Case {
        const char* name;
        std::int64_t sizeChange;
        double modifiedChange;
        double createdChange;
        bool matches;
    };
    const Case cases[] = {
        {"the same", 0, 0, 0, true},
        {"modified 0.5 ms apart", 0, 0.0005, 0, true},
        {"modified 2 ms apart", 0, 0.002, 0, false},
        {"modified 2 ms earlier", 0, -0.002, 0, false},
        {"created 0.5 ms apart", 0, 0, -0.0005, true},
        {"created 2 ms apart", 0, 0, 0.002, false},
        {"one byte longer", 1, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = open();
        store->recordPosition(identity("/media/clip.mov"), at(1), 40, 100);
        // Leaves the store clean, so that a dirty flag seen below can only come from the lookup.
        // The cases share one folder: a store destroyed with its removal still waiting leaves the
        // record in the file, and the next case loads it again.
        store->flush();
        const auto now =
            identity("/media/clip.mov", 1000 + c.sizeChange, 700'000'000 + c.modifiedChange, 690'000'000 + c.createdChange);
        // The lookup is not a pure read: a mismatch in size or dates also deletes the record and
        // schedules a write, so this call must come before the three checks that follow.
        EXPECT_EQ(store->resumePosition(now), c.matches ? std::optional<double>(40) : std::nullopt);
        // A file that changed loses its record, written after the debounce.
        EXPECT_EQ(store->records().size(), c.matches ? 1u : 0u);
        EXPECT_EQ(store->isDirty(), !c.matches);
        EXPECT_EQ(store->hasPendingWrite(), !c.matches);
    }
}

// Follows one file through two renames, each with a newly opened store, so the locator has to work
// from what was saved and not from memory.
TEST_F(VideoPlaybackProgressStoreTest, ARenamedOrMovedFileIsFoundThroughItsLocatorAndItsRecordFollowsIt) {
    const auto original = makeVideo("Clips/Talk.mov");
    {
        auto store = open();
        const auto file = Store::fileIdentity(original);
        // Without a bookmark nothing could link the old path to the new one, so the test stops
        // here if the file system gives none.
        ASSERT_TRUE(file && file->bookmark);
        store->recordPosition(*file, at(10), 812.5, 3600);
        store->flush();
    }
    const auto renamed = m_support.path() / "Clips" / "Talk (edited).mov";
    // A rename within one folder tree keeps size and modification date, so the record still agrees
    // with the file and only its path is out of date.
    ASSERT_EQ(::rename(original.c_str(), renamed.c_str()), 0);
    {
        auto store = open();
        const auto file = Store::fileIdentity(renamed);
        ASSERT_TRUE(file);
        // Finding the record through its locator also rewrites its path and bookmark to those of
        // the identity passed in. That counts as a change and schedules the write fired below.
        EXPECT_EQ(store->resumePosition(*file), 812.5);
        ASSERT_EQ(store->records().size(), 1u);
        EXPECT_EQ(store->records()[0].path, renamed.string());
        EXPECT_EQ(store->records()[0].bookmark, file->bookmark);
        fireTimer();
        EXPECT_EQ(store->durableWriteCount(), 1);
    }
    // Moved into a sub-folder of the old one.
    const auto moved = m_support.path() / "Clips" / "Archive" / "Talk.mov";
    fs::create_directories(moved.parent_path());
    ASSERT_EQ(::rename(renamed.c_str(), moved.c_str()), 0);
    auto store = open();
    ASSERT_EQ(store->records().size(), 1u);
    EXPECT_EQ(store->records()[0].path, renamed.string());  // what the file said
    // The old path now names nothing: no file, no identity, no record found for it.
    EXPECT_EQ(Store::fileIdentity(renamed), std::nullopt);
    // The lookup moves the record to the new path, so the path check on the next line depends on
    // this call having run.
    EXPECT_EQ(store->resumePosition(*Store::fileIdentity(moved)), 812.5);
    EXPECT_EQ(store->records()[0].path, moved.string());
    store->flush();
    // Slashes are escaped in the file, so the text to look for is Archive\/Talk.mov, with the
    // backslash.
    EXPECT_NE(readText(progressFile()).find("Archive\\/Talk.mov"), std::string::npos);
}

TEST_F(VideoPlaybackProgressStoreTest, AFileThatChangedLosesItsRecordAndTheFileIsRewrittenAfterTheDebounce) {
    const auto video = makeVideo("clip.mov");
    auto store = open();
    store->recordPosition(*Store::fileIdentity(video), at(10), 60, 600);
    store->flush();
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the next lookup. The size goes from 18 to 28 bytes, which gives a mismatch even if both
    // writes fell within the millisecond allowed for dates.
    std::ofstream(video, std::ios::app) << "more bytes";
    EXPECT_EQ(store->resumePosition(*Store::fileIdentity(video)), std::nullopt);
    EXPECT_TRUE(store->records().empty());
    EXPECT_EQ(m_timer->starts.back(), std::chrono::milliseconds(5000));
    EXPECT_NE(readText(progressFile()).find("positionSeconds"), std::string::npos);  // not yet written
    fireTimer();
    // Losing the last record leaves a valid file with an empty list; the file itself is not
    // deleted.
    EXPECT_EQ(readText(progressFile()), R"({"records":[],"schemaVersion":1})");
    EXPECT_EQ(store->durableWriteCount(), 2);
}

// One record with a missing path, a wrongly typed size or an undecodable bookmark condemns the
// whole file, as do an unknown or missing version, a wrong shape, cut-off text and bytes that are
// not text. Records that are well formed but hold impossible numbers are treated differently: they
// are dropped one by one.
TEST_F(VideoPlaybackProgressStoreTest, ADamagedFileIsMovedAsideUnderTheNextFreeNameAndTheStoreStartsEmpty) {
    const char* const damaged[] = {
        R"({"records":[],"schemaVersion":2})",
        R"({"records":[{"creationDate":1,"durationSeconds":100,"fileSize":3,"modificationDate":1,"positionSeconds":40,"updatedAt":1}],"schemaVersion":1})",
        R"({"records":[{"creationDate":1,"durationSeconds":100,"fileSize":"3","modificationDate":1,"path":"\/a.mov","positionSeconds":40,"updatedAt":1}],"schemaVersion":1})",
        R"({"records":[{"bookmark":"not base64!","creationDate":1,"durationSeconds":100,"fileSize":3,"modificationDate":1,"path":"\/a.mov","positionSeconds":40,"updatedAt":1}],"schemaVersion":1})",
        R"({"records":{},"schemaVersion":1})",
        R"({"records":[]})",
        R"([1,2,3])",
        R"({"records":[{"creationDate":1,"durat)",
        "\xff\xfe",
    };
    // Counts the files already moved aside. The first gets the plain name, the second the suffix
    // -1 and the ninth -8, and the earlier ones must keep their places.
    int number = 0;
    for (const char* bytes : damaged) {
        SCOPED_TRACE(bytes);
        writeText(progressFile(), bytes);
        auto store = open();
        EXPECT_TRUE(store->records().empty());
        // Starting empty is not a change to save: the store stays clean, and no new progress file
        // appears until a position is recorded.
        EXPECT_FALSE(store->isDirty());
        EXPECT_FALSE(fs::exists(progressFile()));
        const std::string name = number == 0 ? "video-playback-progress.corrupt.json"
                                             : "video-playback-progress.corrupt-" + std::to_string(number) + ".json";
        EXPECT_EQ(readText(aside(name)), bytes);
        ++number;
    }
    EXPECT_TRUE(m_reports.empty());

    // The next write starts a new file of version 1.
    auto store = open();
    store->recordPosition(identity("/media/a.mov"), at(5), 40, 100);
    store->flush();
    EXPECT_EQ(Store::decodeArchive(readText(progressFile())).size(), 1u);
}

TEST_F(VideoPlaybackProgressStoreTest, WithEveryAsideNameTakenOrTheMoveFailingTheDamagedFileStaysAndIsOverwrittenLater) {
    for (const char* name : {"video-playback-progress.corrupt.json"}) writeText(aside(name), "taken");
    // Together with the plain name this takes 100 names. The search ends at -99, so -100 must not
    // appear and the damaged file stays where it is.
    for (int k = 1; k <= 99; ++k) writeText(aside("video-playback-progress.corrupt-" + std::to_string(k) + ".json"), "taken");
    writeText(progressFile(), "damaged");
    {
        auto store = open();
        EXPECT_TRUE(store->records().empty());
        EXPECT_EQ(readText(progressFile()), "damaged");
        EXPECT_FALSE(fs::exists(aside("video-playback-progress.corrupt-100.json")));
    }
    // Frees one name, so that the refused rename is now the only thing that can keep the file in
    // place.
    fs::remove(aside("video-playback-progress.corrupt-7.json"));
    m_files->failing = StepFailingFiles::Step::rename;
    auto store = open();
    EXPECT_EQ(readText(progressFile()), "damaged");
    EXPECT_FALSE(fs::exists(aside("video-playback-progress.corrupt-7.json")));
    // Recording still works over a damaged file that could not be moved, and the next write
    // replaces it with a valid archive. The rename failure is still in force here and does not
    // hinder that write.
    store->recordPosition(identity("/media/a.mov"), at(5), 40, 100);
    store->flush();
    EXPECT_EQ(Store::decodeArchive(readText(progressFile())).size(), 1u);
    EXPECT_TRUE(m_reports.empty());
}

TEST_F(VideoPlaybackProgressStoreTest, UnknownKeysAndAMissingBookmarkAreReadAndInvalidRecordsAreDroppedAtLoad) {
    // Builds one record as text, so that a test can hold values and an extra key that the store's
    // own encoder might not produce. The bookmark is left out on purpose of the check below.
    auto record = [](const std::string& path, const std::string& position, double duration, std::int64_t size) {
        return R"({"creationDate":1.5,"durationSeconds":)" + json::encodeCompact(duration) + R"(,"fileSize":)" +
               std::to_string(size) + R"(,"futureKey":{"x":[1]},"modificationDate":2.25,"path":")" + path +
               R"(","positionSeconds":)" + position + R"(,"updatedAt":3})";
    };
    // Of the five records, those with duration 0, duration -1 and size -1 are dropped. An empty
    // file of size 0 is valid, so /a.mov and /b.mov remain, in file order.
    writeText(progressFile(), R"({"comment":"kept by a newer version","records":[)" + record("/a.mov", "40", 100, 3) + "," +
                                  record("/zero.mov", "40", 0, 3) + "," + record("/negative.mov", "40", -1, 3) + "," +
                                  record("/size.mov", "40", 100, -1) + "," +
                                  record("/b.mov", "40", 100, 0) + R"(],"schemaVersion":1})");
    const std::string before = readText(progressFile());
    auto store = open();
    const auto records = store->records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].path, "/a.mov");
    EXPECT_EQ(records[0].bookmark, std::nullopt);
    EXPECT_EQ(records[0].creationDate, at(1.5));
    EXPECT_EQ(records[0].modificationDate, at(2.25));
    EXPECT_EQ(records[1].path, "/b.mov");
    // Dropping records while loading does not make the store dirty, so opening a file never
    // rewrites it by itself and the unknown keys stay in it until a real change is written.
    EXPECT_FALSE(store->isDirty());
    EXPECT_EQ(readText(progressFile()), before);
}

TEST_F(VideoPlaybackProgressStoreTest, ALargeFileLoadsItsNewestRecordsAndKeepsItsBytesUntilTheNextWrite) {
    // 600 records in an order that is not by date; updatedAt i for record i, two of them sharing a date.
    Json records = Json::array();
    for (int i = 0; i < 600; ++i) {
        // 7 and 600 share no factor, so each number from 0 to 599 turns up exactly once, out of
        // order. Record 150 is given the date 151: number 151 comes at i = 193 and number 150 at i
        // = 450, which fixes their order in the file.
        const int updated = (i * 7) % 600;
        records.push_back(Store::encodeRecord({"/media/" + std::to_string(updated) + ".mov", std::nullopt, 40, 100, 3,
                                               at(1), at(1), at(updated == 150 ? 151 : updated)}));
    }
    writeText(progressFile(), json::encodeCompactEscapingSlashes({{"records", records}, {"schemaVersion", 1}}));
    const std::string before = readText(progressFile());
    auto store = open();
    const auto loaded = store->records();
    // At most 500 records are kept, newest first. Of 0 to 599 that leaves 599 down to 100.
    ASSERT_EQ(loaded.size(), 500u);
    EXPECT_EQ(loaded.front().path, "/media/599.mov");
    EXPECT_EQ(loaded.back().path, "/media/100.mov");
    for (std::size_t i = 1; i < loaded.size(); ++i) EXPECT_GE(loaded[i - 1].updatedAt, loaded[i].updatedAt);
    // Equal dates keep their order in the file, where 151 comes before 150.
    const auto position = [&](const std::string& path) {
        return std::find_if(loaded.begin(), loaded.end(), [&](const auto& r) { return r.path == path; }) - loaded.begin();
    };
    EXPECT_LT(position("/media/151.mov"), position("/media/150.mov"));
    EXPECT_FALSE(store->isDirty());
    // The store holds 500 records and the file 600, yet a flush of a clean store writes nothing,
    // so the older records are still on disk.
    store->flush();
    EXPECT_EQ(readText(progressFile()), before);

    // Newer than all the others, so it goes to the front and pushes out the oldest, number 100.
    // This is a real change, and the next flush cuts the file down to 500 records.
    store->recordPosition(identity("/media/new.mov"), at(1000), 40, 100);
    EXPECT_EQ(store->records().size(), 500u);
    EXPECT_EQ(store->records().front().path, "/media/new.mov");
    EXPECT_EQ(store->records().back().path, "/media/101.mov");
    store->flush();
    EXPECT_EQ(Store::decodeArchive(readText(progressFile())).size(), 500u);
}

TEST_F(VideoPlaybackProgressStoreTest, AStreamOfChangesIsWrittenOnceAfterTheDebounceAndFlushWritesAtOnce) {
    auto store = open();
    EXPECT_FALSE(fs::exists(progressFile()));
    store->flush();  // nothing to write: no file appears
    EXPECT_FALSE(fs::exists(progressFile()));

    store->recordPosition(identity("/media/a.mov"), at(1), 40, 100);
    store->recordPosition(identity("/media/a.mov"), at(2), 41, 100);
    store->recordPosition(identity("/media/b.mov"), at(3), 42, 100);
    // Three changes start one wait. Later changes do not restart it, so a steady stream of
    // positions cannot put off the write for ever.
    EXPECT_EQ(m_timer->starts, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(5000)});
    EXPECT_TRUE(store->hasPendingWrite());
    EXPECT_FALSE(fs::exists(progressFile()));
    fireTimer();
    EXPECT_EQ(store->durableWriteCount(), 1);
    EXPECT_FALSE(store->isDirty());
    EXPECT_FALSE(store->hasPendingWrite());
    EXPECT_EQ(Store::decodeArchive(readText(progressFile())).size(), 2u);

    // The same position again (within 1 ms) changes nothing and schedules nothing.
    store->recordPosition(identity("/media/b.mov"), at(9), 42.0004, 100.0004);
    EXPECT_EQ(m_timer->starts.size(), 1u);
    EXPECT_EQ(store->records().front().updatedAt, at(3));

    // A flush while a write waits writes now; that wait never writes, even when it fires after a new one began.
    store->recordPosition(identity("/media/a.mov"), at(4), 50, 100);
    // Keeps the callback of the wait that the flush is about to cancel, to play a timer that fires
    // too late.
    const auto cancelledWait = m_timer->lastFire;
    store->flush();
    EXPECT_EQ(store->durableWriteCount(), 2);
    EXPECT_FALSE(store->hasPendingWrite());
    EXPECT_FALSE(m_timer->waiting);
    store->recordPosition(identity("/media/a.mov"), at(5), 60, 100);
    // Fired while a newer wait is running. If the store took it for the current one, it would
    // write early: the count would be 3 and the store clean.
    cancelledWait();
    EXPECT_EQ(store->durableWriteCount(), 2);
    EXPECT_TRUE(store->isDirty());
    fireTimer();
    EXPECT_EQ(store->durableWriteCount(), 3);
}

// Destroying the store cancels the wait and does not flush. An owner that wants the last position
// kept has to call flush() first.
TEST_F(VideoPlaybackProgressStoreTest, AWaitingWriteIsDroppedWhenTheStoreIsDestroyed) {
    {
        auto store = open();
        store->recordPosition(identity("/media/a.mov"), at(1), 40, 100);
        EXPECT_TRUE(m_timer->waiting);
    }
    EXPECT_FALSE(m_timer->waiting);
    EXPECT_FALSE(fs::exists(progressFile()));
}

TEST_F(VideoPlaybackProgressStoreTest, EveryFailedWriteIsReportedOnceWhilePositionsKeepWorking) {
    for (const auto step : {StepFailingFiles::Step::createDirectories, StepFailingFiles::Step::writeAtomically}) {
        // Shows the step as a number in a failure message: 2 for createDirectories, 3 for
        // writeAtomically.
        SCOPED_TRACE(static_cast<int>(step));
        m_reports.clear();
        m_files->failing = step;
        auto store = open();
        store->recordPosition(identity("/media/a.mov"), at(1), 40, 100);
        fireTimer();
        // After the failed write the store is still dirty, so the flush tries again at once and
        // fails again. That makes two attempts and two reports.
        store->flush();
        ASSERT_EQ(m_reports.size(), 2u);
        const TovrinFailure& failure = m_reports[0];
        EXPECT_STREQ(rawValue(failure.code), "TVR-MED-0001");
        EXPECT_EQ(failure.operation, TovrinOperationID::mediaPlayback);
        EXPECT_EQ(failure.severity, TovrinFailureSeverity::warning);
        EXPECT_EQ(failure.settlement, TovrinFailureSettlement::unavailable);
        EXPECT_EQ(failure.recovery, TovrinRecoveryAction::retry);
        EXPECT_EQ(failure.presentation, (TovrinFailurePresentation{"Playback Position Could Not Be Saved",
                                                                   "Tovrin could not update local video progress.",
                                                                   "Check access to Tovrin\u2019s support folder."}));
        EXPECT_EQ(failure.diagnosticContext.stage(), TovrinDiagnosticStage::persist);
        EXPECT_EQ(failure.diagnosticContext.nativeErrorDomain(), "POSIX");
        EXPECT_EQ(failure.diagnosticContext.nativeErrorCode(), EACCES);
        // Each failed attempt gets its own ID, even when cause and text are the same.
        EXPECT_NE(m_reports[0].correlationID, m_reports[1].correlationID);
        EXPECT_TRUE(store->isDirty());
        EXPECT_EQ(store->durableWriteCount(), 0);
        // A failed write does not touch the records in memory, so playback can still resume during
        // this run.
        EXPECT_EQ(store->resumePosition(identity("/media/a.mov")), 40);

        // The next change waits again; once the folder takes writes they succeed.
        store->recordPosition(identity("/media/a.mov"), at(2), 45, 100);
        EXPECT_TRUE(store->hasPendingWrite());
        m_files->failing = StepFailingFiles::Step::none;
        fireTimer();
        EXPECT_EQ(store->durableWriteCount(), 1);
        EXPECT_EQ(m_reports.size(), 2u);
        // Both steps use the same folder. Without this the second round would start from the
        // record saved by the first.
        fs::remove(progressFile());
    }
}

TEST_F(VideoPlaybackProgressStoreTest, ASmallFileHasExactlyTheseBytesAndReadsBackTheSame) {
    // The fractions .125, .25 and .5 are exact in binary, so the records can be compared for
    // equality after the round trip. Both positions also lie within the range worth keeping;
    // otherwise recording them through the store would drop them.
    const std::vector<Store::Record> records{
        {"/Volumes/Media/Talks/Keynote.mov", Store::Bytes{0xfb, 0xff, 0x00, 0x3e}, 812.25, 3600.5, 1234567890,
         at(700'000'000.125), at(690'000'000), at(726'000'000.5)},
        {"/home/me/clip.mp4", std::nullopt, 40, 100, 0, at(-10.5), at(0), at(1)},
    };
    const std::string expected =
        R"({"records":[{"bookmark":"+\/8APg==","creationDate":690000000.0,"durationSeconds":3600.5,"fileSize":1234567890,)"
        R"("modificationDate":700000000.125,"path":"\/Volumes\/Media\/Talks\/Keynote.mov","positionSeconds":812.25,)"
        R"("updatedAt":726000000.5},{"creationDate":0.0,"durationSeconds":100.0,"fileSize":0,"modificationDate":-10.5,)"
        R"("path":"\/home\/me\/clip.mp4","positionSeconds":40.0,"updatedAt":1.0}],"schemaVersion":1})";
    // Pins the file format: keys in alphabetical order, no spaces, escaped slashes, seconds and
    // dates with a decimal point, sizes without one. A missing bookmark leaves out its key instead
    // of writing null. The four bookmark bytes become +/8APg== in base64, with the slash escaped
    // like those in paths.
    EXPECT_EQ(Store::encodeArchive(records), expected);
    // The same records written through the store, newest last.
    {
        auto store = open();
        // The store lists the newest record first, so feeding the older one first gives the order
        // of the expected text.
        for (auto record = records.rbegin(); record != records.rend(); ++record)
            store->recordPosition({record->path, record->bookmark, record->fileSize, record->modificationDate,
                                   record->creationDate},
                                  record->updatedAt, record->positionSeconds, record->durationSeconds);
        store->flush();
        EXPECT_EQ(readText(progressFile()), expected);
    }
    auto store = open();
    EXPECT_EQ(store->records(), records);
}

TEST_F(VideoPlaybackProgressStoreTest, PathsAreStandardisedComparedUnderCanonicalEquivalenceAndKeptByteForByte) {
    Store store;
    // The same visible name in two forms: one code point for the accented letter, or a plain e
    // followed by a combining accent. They differ as bytes but must find the same record.
    const std::string composed = "/media/Caf\u00e9.mov";
    const std::string decomposed = "/media/Cafe\u0301.mov";
    store.recordPosition(identity(decomposed), at(1), 40, 100);
    EXPECT_EQ(store.resumePosition(identity(composed)), 40);
    // Dot segments are resolved before comparing, so this path leads to the same record; the
    // doubled slash below does too.
    EXPECT_EQ(store.resumePosition(identity("/media/./x/../Cafe\u0301.mov")), 40);
    store.forget("/media//Caf\u00e9.mov");
    EXPECT_TRUE(store.records().empty());

    // A name that is not UTF-8 survives the file, beside its replaced text.
    auto file = open();
    const std::string raw = "/media/clip-\xff\xfe.mov";
    file->recordPosition(identity(raw), at(1), 40, 100);
    // Differs from the first name only in the order of its two invalid bytes. The positions 40 and
    // 50 come back to the right names only if the raw bytes are saved and compared, not just
    // readable text.
    file->recordPosition(identity("/media/clip-\xfe\xff.mov"), at(2), 50, 100);
    file->flush();
    const auto reread = open();
    EXPECT_EQ(reread->resumePosition(identity(raw)), 40);
    EXPECT_EQ(reread->resumePosition(identity("/media/clip-\xfe\xff.mov")), 50);
    EXPECT_NE(readText(progressFile()).find("\"pathBytes\""), std::string::npos);
}

TEST_F(VideoPlaybackProgressStoreTest, ForgettingRemovesEveryRecordOfThePathAndWritesOnlyWhenOneWent) {
    auto store = open();
    store->recordPosition(identity("/media/a.mov"), at(1), 40, 100);
    store->recordPosition(identity("/media/b.mov"), at(2), 40, 100);
    store->flush();
    // Forgetting a path without a record is no change: the store stays clean and no wait begins.
    store->forget("/media/missing.mov");
    EXPECT_FALSE(store->isDirty());
    EXPECT_FALSE(store->hasPendingWrite());
    store->forget("/media/a.mov");
    EXPECT_TRUE(store->hasPendingWrite());
    ASSERT_EQ(store->records().size(), 1u);
    EXPECT_EQ(store->records()[0].path, "/media/b.mov");
}

TEST_F(VideoPlaybackProgressStoreTest, AFileLessStoreAnswersFromMemoryAndNeverTouchesTheDisk) {
    Store::Services services;
    services.fileManager = m_files;
    services.report = [this](const TovrinFailure& failure) { m_reports.push_back(failure); };
    // No folder and no timer are given. Changes mark the store dirty, but no write is ever
    // scheduled, and the flush neither clears the flag nor reports a failure.
    Store store(std::nullopt, {}, std::move(services));
    store.recordPosition(identity("/media/a.mov"), at(1), 40, 100);
    EXPECT_EQ(store.resumePosition(identity("/media/a.mov")), 40);
    EXPECT_TRUE(store.isDirty());
    EXPECT_FALSE(store.hasPendingWrite());
    store.flush();
    EXPECT_TRUE(store.isDirty());
    EXPECT_EQ(store.durableWriteCount(), 0);
    // Covers the whole life of the store so far, its construction included, since every counted
    // operation adds to this number.
    EXPECT_EQ(m_files->calls, 0);
    EXPECT_TRUE(m_reports.empty());
}

TEST_F(VideoPlaybackProgressStoreTest, AnIdentityIsMadeOnlyForARegularFileAndFollowsAFinalLink) {
    const auto video = makeVideo("clip.mov", "12345");
    const auto link = m_support.path() / "link.mov";
    fs::create_symlink(video, link);
    // The "." is removed from the path, but the link is not replaced by its target: the identity
    // keeps the link's own path, while size and date come from the video behind it. The size is
    // thus 5, the length of "12345".
    const auto identity = Store::fileIdentity(m_support.path() / "." / "link.mov");
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->url, link.string());
    EXPECT_EQ(identity->fileSize, 5);
    EXPECT_EQ(identity->modificationDate, Store::fileIdentity(video)->modificationDate);
    // A folder, a missing file, an empty path and a link whose target is missing all give no
    // identity, so a caller has to check the result before using it.
    EXPECT_EQ(Store::fileIdentity(m_support.path()), std::nullopt);
    EXPECT_EQ(Store::fileIdentity(m_support.path() / "missing.mov"), std::nullopt);
    EXPECT_EQ(Store::fileIdentity(""), std::nullopt);
    fs::create_symlink(m_support.path() / "missing.mov", m_support.path() / "dangling.mov");
    EXPECT_EQ(Store::fileIdentity(m_support.path() / "dangling.mov"), std::nullopt);
}

}  // namespace
}  // namespace tovrin

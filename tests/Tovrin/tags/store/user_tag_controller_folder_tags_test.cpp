// The tag controller's folder work on a real tag database: the store opened
// once for quick first lookups, a folder's tag index and removing files' tags.
#include "Tovrin/tags/tag_controller/user_tag_controller.h"

#include "tests/Tovrin/tags/store/tag_store_fixture.h"

#include "tests/support/event_wait.h"

#include <QSignalSpy>
#include <QTest>

#include <atomic>

namespace tovrin {
namespace {

using test::TagStoreTest;

// Exercises the controller calls that answer through callbacks: looking up the store, building a
// folder's tag index and removing tags from files. SetUp puts two files in one folder, one with a
// whole-file tag and a tag on a time range, the other with a whole-file tag only. The index and
// removed helpers turn each callback into a blocking call by running the event loop until it has
// been called. Results are then checked against the index returned or against the assignment rows
// in the database.
class UserTagControllerFolderTagsTest : public TagStoreTest {
protected:
    TaskLauncher m_launcher{4};
    UserTag m_beach = seeded("Beach");
    UserTag m_sunset = seeded("Sunset");
    UserTagSource m_clip, m_other;
    // Declared after the launcher so that it is destroyed first, while the launcher it was given
    // still exists.
    std::unique_ptr<UserTagController> m_controller;

    void SetUp() override {
        TagStoreTest::SetUp();
        m_clip = tagged(observe(file("Clips/clip.mov")), {m_beach});
        // The range assignment is written straight to the database, so it leaves nothing to undo.
        // It needs the clip's id and so must follow the tagging above.
        m_store->write([&](Connection& db) {
            insertAssignment(db, {m_sunset.id, {m_clip.id, UserTagExtent::range(MomentInterval(1, 2))}, 700'000'100});
        });
        m_other = tagged(observe(file("Clips/other.mov", "other")), {m_beach});
        m_controller = std::make_unique<UserTagController>(m_launcher, m_store);
    }

    struct Indexed {
        std::optional<FolderTagIndex> index;
        std::exception_ptr error;
    };
    // The default token never asks to stop. If the callback does not come in time, the result has
    // neither an index nor an error.
    Indexed index(UserTagController& controller, const std::string& folder, std::stop_token stop = {}) {
        Indexed result;
        bool called = false;
        controller.folderTagIndex(folder, {}, &resolveTagSource, stop,
                                  [&](std::optional<FolderTagIndex> index, std::exception_ptr error) {
                                      called = true;
                                      result = {std::move(index), error};
                                  });
        // EXPECT is used because gtest's ASSERT macros can't be used in a function that returns a
        // value.
        EXPECT_TRUE(QTest::qWaitFor([&] { return called; }, test::eventWaitMs()));
        return result;
    }
    // True means only that the completion callback ran, not that a tag was removed, so callers
    // also check the rows or the message.
    bool removed(const std::vector<std::filesystem::path>& urls, bool withMoments) {
        bool done = false;
        m_controller->removeFileTags(urls, withMoments, [&] { done = true; });
        return QTest::qWaitFor([&] { return done; }, test::eventWaitMs());
    }
    // Lists the kinds of a source's assignments in a fixed order: the clip starts as "file,range"
    // and the other file as "file". group_concat gives NULL for no rows, which COALESCE turns into
    // an empty string.
    std::string assignments(const UserTagSource& source) const {
        return value("SELECT COALESCE(group_concat(target_kind, ','), '') FROM (SELECT target_kind FROM "
                     "user_tag_assignments WHERE source_id = '" + source.id.string() + "' ORDER BY target_kind)");
    }
};

TEST_F(UserTagControllerFolderTagsTest, QuickFirstLookupsOpenAndMigrateTheStoreOnce) {
    const fs::path fresh = m_dir / "fresh" / "user-tags.sqlite";
    fs::create_directories(fresh.parent_path());
    // Atomic, so the count holds whichever thread the factory runs on.
    std::atomic<int> opened{0};
    UserTagController lazy(m_launcher, nullptr, [&] {
        ++opened;
        return UserTagStore::open(fresh, m_volumes);
    });
    constexpr int kLookups = 6;
    std::vector<std::shared_ptr<UserTagStore>> stores;
    int failures = 0;
    // All six lookups are made before the event loop turns, so the later ones arrive while the
    // first open may still be under way and have to share it. Six answers with one open prove that
    // they do.
    for (int i = 0; i < kLookups; ++i)
        lazy.resolvedStore([&](std::shared_ptr<UserTagStore> store, std::exception_ptr error) {
            if (error || !store) ++failures;
            stores.push_back(store);
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return int(stores.size()) == kLookups; }, test::eventWaitMs()));
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(opened.load(), 1);
    for (const auto& store : stores) EXPECT_EQ(store, lazy.store());

    // Later lookups take the held store.
    bool again = false;
    lazy.resolvedStore([&](std::shared_ptr<UserTagStore> store, std::exception_ptr) { again = store == lazy.store(); });
    // This is checked without running the event loop: once the store is held, the callback runs
    // before resolvedStore returns.
    EXPECT_TRUE(again);
    EXPECT_EQ(opened.load(), 1);

    // A failing factory answers every waiter with its failure, and the next lookup tries again.
    std::atomic<int> attempts{0};
    UserTagController failing(m_launcher, nullptr, [&]() -> std::shared_ptr<UserTagStore> {
        ++attempts;
        throw DatabaseError(14, 14, "unable to open database file");
    });
    int errors = 0;
    for (int i = 0; i < 3; ++i)
        failing.resolvedStore([&](std::shared_ptr<UserTagStore> store, std::exception_ptr error) {
            if (error && !store) ++errors;
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return errors == 3; }, test::eventWaitMs()));
    // Three waiters share one failed attempt. The failure is not kept, so the lookup below calls
    // the factory again and brings the count to 2.
    EXPECT_EQ(attempts.load(), 1);
    failing.resolvedStore([&](std::shared_ptr<UserTagStore>, std::exception_ptr error) { errors += error ? 1 : 0; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return errors == 4; }, test::eventWaitMs()));
    EXPECT_EQ(attempts.load(), 2);
}

TEST_F(UserTagControllerFolderTagsTest, AFoldersIndexComesFromTheStoreAndCancellationOrNoStoreGiveNone) {
    const std::string folder = m_root + "/Clips";
    const Indexed built = index(*m_controller, folder);
    ASSERT_FALSE(built.error);
    ASSERT_TRUE(built.index);
    // The clip has Beach on the whole file and Sunset on one range, so its names fall in separate
    // lists, with a moment count of 1 and both ids.
    const std::map<std::string, FolderItemTags> items = {
        {m_clip.path, {{"Beach"}, {"Sunset"}, 1, {m_beach.id, m_sunset.id}}},
        {m_other.path, {{"Beach"}, {}, 0, {m_beach.id}}}};
    EXPECT_EQ(built.index->items, items);
    // Beach covers two files and no moments. Sunset counts one file and one moment, so a file
    // tagged only on a range still counts as a file.
    EXPECT_EQ(built.index->summaries,
              (std::vector<FolderTagSummary>{{m_beach.id, "Beach", 2, 0}, {m_sunset.id, "Sunset", 1, 1}}));

    // Another file now at the recorded path is not the tagged one.
    fs::remove(m_other.path);
    file("Clips/other.mov", "a different file");
    // The database row still names this path, but the file there no longer matches what was
    // recorded, so the index leaves it out.
    EXPECT_FALSE(index(*m_controller, folder).index->items.contains(m_other.path));

    std::stop_source stop;
    // Stop is requested before the call, yet the callback must still come, carrying
    // CancellationError, so a waiting caller is not left hanging.
    stop.request_stop();
    const Indexed cancelled = index(*m_controller, folder, stop.get_token());
    EXPECT_FALSE(cancelled.index);
    EXPECT_THROW(std::rethrow_exception(cancelled.error), CancellationError);

    UserTagController none(m_launcher);
    const Indexed unavailable = index(none, folder);
    EXPECT_FALSE(unavailable.index);
    EXPECT_TRUE(unavailable.error);
}

TEST_F(UserTagControllerFolderTagsTest, RemovingFileTagsTouchesOnlyTheVerifiedFilesAndTheChosenKind) {
    EXPECT_TRUE(removed({}, false));  // nothing to do, at once
    // An empty list still completes but records no change, so there is no empty undo step.
    EXPECT_FALSE(m_controller->canUndo());

    ASSERT_TRUE(removed({m_clip.path}, false));
    // Without moments, only the whole-file assignment goes: "file,range" becomes "range".
    EXPECT_EQ(assignments(m_clip), "range");
    EXPECT_EQ(assignments(m_other), "file");
    EXPECT_EQ(m_controller->undoActionName(), std::string(UserTagController::kRemoveFileTagsActionName));

    ASSERT_TRUE(removed({m_clip.path}, true));
    EXPECT_EQ(assignments(m_clip), "");
    EXPECT_EQ(assignments(m_other), "file");
    // Only a range was left to remove by now, yet the name mentions both kinds, as the call asked
    // for.
    EXPECT_EQ(m_controller->undoActionName(), std::string(UserTagController::kRemoveFileTagsAndMomentsActionName));
    EXPECT_EQ(m_controller->errorMessage(), std::nullopt);

    // A file that is not the tagged one any more, or is gone, changes nothing.
    fs::remove(m_other.path);
    file("Clips/other.mov", "a different file");
    // Neither path leads to a tagged file as recorded, so the old row stays, and the call still
    // completes.
    ASSERT_TRUE(removed({m_other.path, m_root + "/Clips/gone.mov"}, true));
    EXPECT_EQ(assignments(m_other), "file");

    UserTagController failing(m_launcher, nullptr, []() -> std::shared_ptr<UserTagStore> {
        throw DatabaseError(14, 14, "unable to open database file");
    });
    bool done = false;
    failing.removeFileTags({m_other.path}, false, [&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, test::eventWaitMs()));
    // Completion is reported even when the store can't be opened; the failure shows only in the
    // message, so a caller has to look there.
    EXPECT_EQ(failing.errorMessage(), std::string(UserTagController::kStorageUnreadableChangeMessage));
}

}  // namespace
}  // namespace tovrin

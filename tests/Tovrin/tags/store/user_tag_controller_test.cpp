/*
 * Runs the controller's availability check against a store and files made by the fixture, and
 * compares what it publishes with what it writes to the database. A check starts with
 * refreshAvailability() on the test's thread, works as a task on the launcher, and reports back
 * through changed and availabilityCheckEnded, so most tests need a running event loop. HeldVolumes
 * parks one check in the middle of its work so that a second can overtake it. Expected progress
 * lists hold the published values in order and finish with an absent value once a started check is
 * over.
 */
#include "Tovrin/tags/tag_controller/user_tag_controller.h"

#include "tests/Tovrin/tags/store/tag_store_fixture.h"
#include "tests/support/event_wait.h"
#include "tests/support/qt_test_environment.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <condition_variable>
#include <mutex>

TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_tagstore_tests")

namespace tovrin {
namespace {

using test::TagStoreTest;


// The volumes of another table whose list of mounts can be held back once,
// so that a check can be caught while it runs.
class HeldVolumes final : public VolumeFactsProvider {
public:
    explicit HeldVolumes(std::shared_ptr<const VolumeFactsProvider> inner) : m_inner(std::move(inner)) {}
    std::optional<VolumeFacts> factsForPath(const std::filesystem::path& path) const override {
        return m_inner->factsForPath(path);
    }
    // The hold works once: m_holdNext is cleared before waiting, so a second caller passes
    // straight through while the first is parked. wait() gives up the mutex meanwhile, which lets
    // that caller, waitUntilHeld() and release() take it. The members are mutable because the
    // interface makes this method const.
    std::vector<VolumeFacts> mountedVolumes() const override {
        std::unique_lock lock(m_mutex);
        if (m_holdNext) {
            m_holdNext = false;
            m_held = true;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return !m_held; });
        }
        return m_inner->mountedVolumes();
    }
    void holdNext() {
        std::lock_guard lock(m_mutex);
        m_holdNext = true;
    }
    // Returns false if no check reaches mountedVolumes() in time, so a broken test fails instead
    // of hanging. It shares one condition variable with the parked thread, and the separate
    // predicates keep their wake-ups apart.
    bool waitUntilHeld() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, test::eventWait(), [&] { return m_held; });
    }
    void release() {
        std::lock_guard lock(m_mutex);
        m_held = false;
        m_changed.notify_all();
    }

private:
    std::shared_ptr<const VolumeFactsProvider> m_inner;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable bool m_holdNext = false;  // guarded by m_mutex
    mutable bool m_held = false;      // guarded by m_mutex
};

class UserTagControllerTest : public TagStoreTest {
protected:
    TaskLauncher m_launcher{4};

    // Every value verificationProgress took, in order.
    static std::shared_ptr<std::vector<std::optional<std::int64_t>>> recordProgress(UserTagController& controller) {
        // The list is shared between the caller and the connected lambda, so it outlives this
        // function. With the controller as context object, the connection goes away together with
        // the controller that the lambda refers to.
        auto values = std::make_shared<std::vector<std::optional<std::int64_t>>>();
        QObject::connect(&controller, &ObservableObject::changed, &controller, [&controller, values](PropertyId id) {
            if (id == UserTagController::verificationProgressKey) values->push_back(controller.verificationProgress());
        });
        return values;
    }
    static bool runCheck(UserTagController& controller) {
        // The spy has to exist before the check starts. wait() sees a signal that arrives while it
        // runs the event loop, so this helper suits checks that end later, not those that end
        // inside refreshAvailability().
        QSignalSpy ended(&controller, &UserTagController::availabilityCheckEnded);
        controller.refreshAvailability();
        return ended.wait(test::eventWaitMs());
    }
};

TEST_F(UserTagControllerTest, ACheckPagesThroughEveryTaggedFileAndRecordsEachResult) {
    const UserTag sunset = tag("Sunset");
    for (int i = 0; i < 250; ++i) tagged(observe(file("Clips/f" + std::to_string(i) + ".mov"), false), {sunset});
    tagged(observe(file("untagged.mov")), {});
    UserTagController controller(m_launcher, m_store);
    const auto progress = recordProgress(controller);
    ASSERT_TRUE(runCheck(controller));
    using P = std::optional<std::int64_t>;
    // The 250 tagged files go in pages of 100: 0 at the start, then 100, 200 and, after the last
    // 50, 250. The untagged file would have made it 251.
    EXPECT_EQ(*progress, (std::vector<P>{0, 100, 200, 250, std::nullopt}));
    EXPECT_TRUE(controller.unavailableSources().empty());
    EXPECT_FALSE(controller.errorMessage());
    EXPECT_EQ(value("SELECT COUNT(*) FROM user_tag_sources WHERE status = 'current' AND verified_at IS NOT NULL"), "250");
    EXPECT_EQ(value("SELECT status FROM user_tag_sources WHERE path LIKE '%untagged.mov'"), "unverified");
}

TEST_F(UserTagControllerTest, UnavailableFilesAreListedWithTheirReason) {
    const UserTag sunset = tag("Sunset");
    const UserTagSource grown = tagged(observe(file("grown.mov")), {sunset});
    const UserTagSource gone = tagged(observe(file("gone.mov")), {sunset});
    const UserTagSource same = tagged(observe(file("same.mov")), {sunset});
    // The temporary stream is closed at the end of the statement, so the four extra bytes are on
    // disk before the check looks at the file.
    std::ofstream(grown.path, std::ios::app) << "more";
    fs::remove(gone.path);
    UserTagController controller(m_launcher, m_store);
    ASSERT_TRUE(runCheck(controller));
    // Keyed by id, so the comparison does not depend on the order of the published list. The
    // untouched file must be absent from it.
    std::map<Uuid, std::string> reasons;
    for (const auto& item : controller.unavailableSources()) reasons[item.id()] = item.reason;
    EXPECT_EQ(reasons, (std::map<Uuid, std::string>{{grown.id, "File changed since tagging"},
                                                    {gone.id, "Original file not found"}}));
    EXPECT_EQ(value("SELECT status FROM user_tag_sources WHERE id = '" + grown.id.string() + "'"), "changed");
    EXPECT_EQ(value("SELECT verified_path FROM user_tag_sources WHERE id = '" + grown.id.string() + "'"), grown.path);
    // IFNULL turns a missing path into '-', so "missing-" checks two things at once: the status,
    // and that no verified path was recorded. A changed file, by contrast, does get its path
    // recorded.
    EXPECT_EQ(value("SELECT status || IFNULL(verified_path, '-') FROM user_tag_sources WHERE id = '" +
                    gone.id.string() + "'"),
              "missing-");
    EXPECT_EQ(value("SELECT status FROM user_tag_sources WHERE id = '" + same.id.string() + "'"), "current");
}

TEST_F(UserTagControllerTest, ASecondCheckCancelsTheFirstSilently) {
    const UserTag sunset = tag("Sunset");
    const UserTagSource gone = tagged(observe(file("gone.mov")), {sunset});
    fs::remove(gone.path);
    const auto held = std::make_shared<HeldVolumes>(m_volumes);
    reopen(held);
    UserTagController controller(m_launcher, m_store);
    const auto progress = recordProgress(controller);
    QSignalSpy ended(&controller, &UserTagController::availabilityCheckEnded);

    held->holdNext();
    controller.refreshAvailability();
    // Taken before the second refresh, while the controller still refers to the first check.
    const TaskHandle first = controller.verificationTask();
    ASSERT_TRUE(held->waitUntilHeld());
    controller.refreshAvailability();
    ASSERT_TRUE(ended.wait(test::eventWaitMs()));
    // Released after the second check has ended, so the first is certain to resume too late and
    // has to notice its cancellation.
    held->release();
    first.wait();
    EXPECT_TRUE(first.wasCancelled());
    QCoreApplication::processEvents();  // anything the first one posted

    EXPECT_EQ(ended.count(), 1);
    using P = std::optional<std::int64_t>;
    // This is the progress of a single run over one tagged file. A 0 set twice in a row would show
    // once, because setting an equal value emits nothing.
    EXPECT_EQ(*progress, (std::vector<P>{0, 1, std::nullopt}));
    ASSERT_EQ(controller.unavailableSources().size(), 1u);
    EXPECT_FALSE(controller.errorMessage());
}

TEST_F(UserTagControllerTest, TheStoreIsMadeOnDemandOnceAndItsFailureEndsTheCheck) {
    int made = 0;
    // With no store given, the controller calls the factory when a check first needs one and keeps
    // the result, so two checks leave the counter at 1.
    UserTagController lazy(m_launcher, nullptr, [&] {
        ++made;
        return m_store;
    });
    ASSERT_TRUE(runCheck(lazy));
    EXPECT_EQ(lazy.store(), m_store);
    ASSERT_TRUE(runCheck(lazy));
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(lazy.errorMessage());

    // A factory that throws must still lead to availabilityCheckEnded, with the failure shown as a
    // message and store() left empty.
    UserTagController failing(m_launcher, nullptr, []() -> std::shared_ptr<UserTagStore> {
        throw DatabaseError(14, 14, "unable to open database file");
    });
    const auto progress = recordProgress(failing);
    ASSERT_TRUE(runCheck(failing));
    EXPECT_EQ(failing.errorMessage(), std::string(UserTagController::kAvailabilityFailureMessage));
    EXPECT_FALSE(failing.store());
    EXPECT_TRUE(progress->empty());  // never started, so never changed

    UserTagController none(m_launcher);
    // With neither a store nor a factory the check ends inside refreshAvailability(). The signal
    // is therefore counted directly, as waiting for it afterwards would time out.
    QSignalSpy ended(&none, &UserTagController::availabilityCheckEnded);
    none.refreshAvailability();
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(none.errorMessage(), std::string(UserTagController::kAvailabilityFailureMessage));
    std::exception_ptr error;
    // The callback has run by the time resolvedStore() returns here, which is why the error can be
    // tested on the next line.
    none.resolvedStore([&](std::shared_ptr<UserTagStore>, std::exception_ptr e) { error = e; });
    ASSERT_TRUE(error);
    try {
        std::rethrow_exception(error);
    } catch (const UserTagError& e) {
        EXPECT_EQ(e.kind(), UserTagError::Kind::invalidSource);
    }
}

TEST_F(UserTagControllerTest, AFailedRecordKeepsThePublishedListAndSetsTheMessage) {
    const UserTag sunset = tag("Sunset");
    for (int i = 0; i < 150; ++i) {
        const auto source = tagged(observe(file("f" + std::to_string(i) + ".mov")), {sunset});
        if (i < 3) fs::remove(source.path);
    }
    // Recording fails once the first page is done: the second page's rows are read-only.
    sql("CREATE TRIGGER refuse BEFORE UPDATE OF status ON user_tag_sources "
        "WHEN (SELECT COUNT(*) FROM user_tag_sources WHERE verified_at IS NOT NULL) >= 100 "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    UserTagController controller(m_launcher, m_store);
    const auto progress = recordProgress(controller);
    ASSERT_TRUE(runCheck(controller));
    using P = std::optional<std::int64_t>;
    EXPECT_EQ(*progress, (std::vector<P>{0, 100, std::nullopt}));
    EXPECT_EQ(controller.errorMessage(), std::string(UserTagController::kAvailabilityFailureMessage));
    EXPECT_EQ(value("SELECT COUNT(*) FROM user_tag_sources WHERE verified_at IS NOT NULL"), "100");
    // The first page's unavailable files stay published (they are among the first 100 ids, or not).
    std::size_t missingInFirstPage = 0;
    for (const auto& item : controller.unavailableSources()) missingInFirstPage += item.reason == "Original file not found";
    // Which of the three removed files fall in the first page depends on their ids, so the test
    // asks for agreement between list and database instead of a fixed count.
    EXPECT_EQ(missingInFirstPage, controller.unavailableSources().size());
    EXPECT_EQ(value("SELECT COUNT(*) FROM user_tag_sources WHERE status = 'missing'"),
              std::to_string(missingInFirstPage));
}

TEST_F(UserTagControllerTest, SettingAnEqualValueStaysQuiet) {
    UserTagController controller(m_launcher, m_store);
    QSignalSpy changed(&controller, &ObservableObject::changed);
    controller.setVerificationProgress(3);
    controller.setVerificationProgress(3);
    controller.setErrorMessage(std::string("x"));
    controller.setErrorMessage(std::string("x"));
    controller.setErrorMessage(std::nullopt);
    // Five calls, three changes: progress to 3, message to "x", message cleared.
    EXPECT_EQ(changed.count(), 3);
}

}  // namespace
}  // namespace tovrin

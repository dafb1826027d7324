// The tag controller's change path on a real tag database: state, the busy
// flag, undo and redo, the users' messages, backups through scripted file
// choices, relinking a missing file and a tag's folders.
#include "Tovrin/backups/backup_envelope.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"

#include "tests/Tovrin/tags/store/tag_controller_fixture.h"
#include "tests/support/event_wait.h"
#include "tests/support/scripted_tag_file_choices.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <condition_variable>
#include <mutex>

namespace tovrin {
namespace {

using test::hasTag;


// Runs tag changes through a UserTagController on a real store and compares what the controller
// publishes (state, busy flag, undo and redo names, message) with what the store's archive then
// holds. SetUp tags one clip with two tags and installs scripted file choices in place of dialogs.
// Results arrive through Qt's event loop, so a test starts an action and then waits for its signal
// or callback. The rename helper goes through change, and change through finish, which does the
// waiting. Where an action should do nothing there is no signal to wait for, so those tests
// process pending events and count signals instead.
class UserTagControllerChangesTest : public test::TagControllerTest {
protected:
    void SetUp() override {
        TagControllerTest::SetUp();
        // The clip is tagged straight in the store, before the controller exists, so this setup is
        // not on the controller's undo list and tests can start from canUndo() being false.
        m_clip = tagged(observe(file("Clips/clip.mov")), {m_beach, m_sunny});
        m_controller = std::make_unique<UserTagController>(m_launcher, m_store);
        m_controller->setFileChooser(m_choices);
    }

    // Runs one change (or undo, redo) and waits until it has ended.
    bool finish(const std::function<void()>& start) {
        // The spy must be connected before start() runs, or a signal emitted during the call would
        // be lost. The count is checked first because wait() reports only a further emission and
        // would time out on one already recorded. A timeout gives false, which callers turn into a
        // test failure.
        QSignalSpy finished(m_controller.get(), &UserTagController::changeFinished);
        start();
        return finished.count() > 0 || finished.wait(test::eventWaitMs());
    }
    bool change(UserTagController::Operation operation) {
        return finish([&] { m_controller->performChange(std::move(operation)); });
    }
    bool rename(const Uuid& id, const std::string& name) {
        // The id and name are captured by value because the operation runs later on another thread
        // and could outlive this call if finish times out.
        return change([id, name](UserTagStore& store) { return store.renameTag(id, name); });
    }
};

TEST_F(UserTagControllerChangesTest, ADeleteIsUndoneAndRedoneThroughTheStore) {
    std::vector<bool> busy;
    // The flag is read inside the notification, so the expected {true, false} proves two things:
    // it rises and falls once per change, and isBusy() already returns the new value when
    // observers are told.
    QObject::connect(m_controller.get(), &ObservableObject::changed, m_controller.get(), [&](PropertyId id) {
        if (id == UserTagController::isBusyKey) busy.push_back(m_controller->isBusy());
    });
    int reported = 0;
    m_controller->onChange = [&] { ++reported; };

    ASSERT_TRUE(change([id = m_beach.id](UserTagStore& store) { return store.deleteTag(id); }));
    EXPECT_FALSE(hasTag(m_controller->state(), "Beach"));
    EXPECT_TRUE(hasTag(m_controller->state(), "Sunny"));
    // The test passes no action name along with the operation, so the controller has to get it
    // from the change itself.
    EXPECT_EQ(m_controller->undoActionName(), "Delete Tag");
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));

    ASSERT_TRUE(finish([&] { m_controller->undo(); }));
    EXPECT_TRUE(hasTag(m_controller->state(), "Beach"));
    // The controller's state is a copy of its own, so the store's archive is checked as well to
    // show that the undo reached the database.
    EXPECT_TRUE(hasTag(m_store->archive(), "Beach"));
    // Bringing back the tag's name is not enough: its assignment to the clip has to return too, or
    // the count would be 0.
    EXPECT_EQ(m_store->summaries(std::nullopt).front().files, 1);  // back on its file
    EXPECT_FALSE(m_controller->canUndo());
    EXPECT_EQ(m_controller->redoActionName(), "Delete Tag");

    ASSERT_TRUE(finish([&] { m_controller->redo(); }));
    EXPECT_FALSE(hasTag(m_store->archive(), "Beach"));
    EXPECT_TRUE(m_controller->canUndo());
    EXPECT_FALSE(m_controller->canRedo());
    EXPECT_EQ(reported, 3);  // the change, its undo and its redo
    EXPECT_FALSE(m_controller->errorMessage());
}

TEST_F(UserTagControllerChangesTest, RefusedChangesShowTheirMessageAndChangeNothing) {
    // This also prepares the first two cases: the tag is now "Shore" with "beach" left as an
    // alias, so "SHORE" collides with a name in another case and "beach" collides with the alias.
    ASSERT_TRUE(rename(m_beach.id, "Shore"));  // something to keep on the undo list
    const UserTagArchive before = m_controller->state();
    // Some operations are refused by the store and others throw directly, to reach each branch of
    // the message choice. Certain UserTagError kinds have their own text, while a
    // std::runtime_error falls back to the general one. The 257-byte name is one byte over the
    // limit.
    const struct {
        const char* what;
        UserTagController::Operation operation;
        const char* message;
    } cases[] = {
        {"a name another tag has", [id = m_sunny.id](UserTagStore& s) { return s.renameTag(id, "SHORE"); },
         UserTagController::kNameInUseMessage},
        {"a name another tag left as an alias", [id = m_sunny.id](UserTagStore& s) { return s.renameTag(id, "beach"); },
         UserTagController::kNameInUseMessage},
        {"spaces only", [id = m_sunny.id](UserTagStore& s) { return s.renameTag(id, "   "); },
         UserTagController::kChangeFailedMessage},
        {"a name over 256 bytes", [id = m_sunny.id](UserTagStore& s) { return s.renameTag(id, std::string(257, 'x')); },
         UserTagController::kChangeFailedMessage},
        {"a tag that is gone", [](UserTagStore& s) { return s.renameTag(Uuid::random(), "Gone"); },
         UserTagController::kChangeFailedMessage},
        {"a bad range", [](UserTagStore&) -> UserTagChange { throw UserTagError(UserTagError::Kind::invalidRange); },
         UserTagController::kInvalidRangeMessage},
        {"a stale change", [](UserTagStore&) -> UserTagChange { throw UserTagError(UserTagError::Kind::staleChange); },
         UserTagController::kStaleChangeMessage},
        {"any other failure", [](UserTagStore&) -> UserTagChange { throw std::runtime_error("disk"); },
         UserTagController::kChangeFailedMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A refused change must still emit changeFinished, otherwise this would time out.
        ASSERT_TRUE(change(c.operation));
        EXPECT_EQ(m_controller->errorMessage(), std::string(c.message));
        EXPECT_EQ(m_controller->state(), before);
        // The earlier rename is still the newest undo entry, so a refusal neither adds an entry
        // nor drops the existing one.
        EXPECT_EQ(m_controller->undoActionName(), "Rename Tag");
        EXPECT_FALSE(m_controller->isBusy());
    }
    EXPECT_EQ(m_store->archive(), before);
    // The next change clears the message.
    ASSERT_TRUE(rename(m_beach.id, "shore"));  // a change of case is the same tag
    EXPECT_FALSE(m_controller->errorMessage());
    EXPECT_TRUE(hasTag(m_store->archive(), "shore"));
}

TEST_F(UserTagControllerChangesTest, AChangeWhileBusyIsIgnored) {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false, release = false;
    QSignalSpy finished(m_controller.get(), &UserTagController::changeFinished);
    // The operation blocks until the test releases it, which keeps the controller busy for as long
    // as the checks need. Waiting on the condition gives up the mutex, so the test thread can take
    // it to set release, and the predicate covers both spurious wakeups and a release set before
    // the wait begins.
    m_controller->performChange([&, id = m_beach.id](UserTagStore& store) {
        std::unique_lock lock(mutex);
        started = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        return store.deleteTag(id);
    });
    // The flag is already up when performChange returns, before any event is processed, so a
    // second call made straight afterwards is turned away.
    EXPECT_TRUE(m_controller->isBusy());
    {
        std::unique_lock lock(mutex);
        // Waiting for started makes sure the first operation is really running, not just queued.
        // The event loop does not turn during this wait, so the operation has to run on another
        // thread.
        ASSERT_TRUE(changed.wait_for(lock, test::eventWait(), [&] { return started; }));
    }
    bool secondRan = false;
    m_controller->performChange([&](UserTagStore& store) {
        secondRan = true;
        return store.deleteTag(m_sunny.id);
    });
    m_controller->undo();  // nothing to undo yet, and busy anyway
    {
        std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    }
    ASSERT_TRUE(finished.wait(test::eventWaitMs()));
    // If the second change or the undo had been queued instead of dropped, this gives it a chance
    // to show up before the signal count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(secondRan);
    EXPECT_FALSE(m_controller->isBusy());
    EXPECT_TRUE(hasTag(m_store->archive(), "Sunny"));
}

TEST_F(UserTagControllerChangesTest, TheUndoListKeepsTheNewestTwentyChanges) {
    // Twenty-one renames are one more than the list holds. Undoing renames 21 down to 2 takes the
    // name back to "Beach 1"; the step from "Beach 1" to "Beach" is no longer available.
    for (int i = 1; i <= 21; ++i) ASSERT_TRUE(rename(m_beach.id, "Beach " + std::to_string(i)));
    int undone = 0;
    while (m_controller->canUndo()) {
        ASSERT_TRUE(finish([&] { m_controller->undo(); }));
        // A failed undo ends the test here, so undone counts only steps that worked.
        ASSERT_FALSE(m_controller->errorMessage());
        ++undone;
    }
    EXPECT_EQ(undone, 20);
    EXPECT_TRUE(hasTag(m_store->archive(), "Beach 1"));  // the first rename fell off the list
}

TEST_F(UserTagControllerChangesTest, AStoreThatCannotBeOpenedIsTheUsersMessage) {
    // With a null store the controller calls the factory when it first needs one, so the failure
    // surfaces during the change and not in the constructor.
    UserTagController failing(m_launcher, nullptr, []() -> std::shared_ptr<UserTagStore> {
        throw DatabaseError(14, 14, "unable to open database file");
    });
    QSignalSpy finished(&failing, &UserTagController::changeFinished);
    // Deleting an unknown tag would fail on a working store too, but the message expected below is
    // the one for a store that cannot be opened, which tells the two apart.
    failing.performChange([](UserTagStore& s) { return s.deleteTag(Uuid::random()); });
    ASSERT_TRUE(finished.wait(test::eventWaitMs()));
    EXPECT_EQ(failing.errorMessage(), std::string(UserTagController::kStoreUnavailableMessage));
    EXPECT_FALSE(failing.isBusy());

    // With a factory that works the store is made and kept.
    UserTagController lazy(m_launcher, nullptr, [this] { return m_store; });
    QSignalSpy done(&lazy, &UserTagController::changeFinished);
    lazy.performChange([id = m_sunny.id](UserTagStore& s) { return s.deleteTag(id); });
    ASSERT_TRUE(done.wait(test::eventWaitMs()));
    // The factory hands out the fixture's own store, so equal pointers show that the controller
    // kept that object.
    EXPECT_EQ(lazy.store(), m_store);
    EXPECT_FALSE(hasTag(lazy.state(), "Sunny"));
}

TEST_F(UserTagControllerChangesTest, ABackupIsWrittenAndRestoredThroughTheChosenFiles) {
    const fs::path backup = m_dir / "Backups" / "Tovrin Tags.json";
    // The folder has to exist beforehand, since an export into a folder that does not exist fails.
    fs::create_directories(backup.parent_path());
    const UserTagArchive saved = m_store->archive();
    m_controller->setClock([] { return json::fromSecondsSince2001(800'000'000); });

    int continued = 0;
    QSignalSpy exported(m_controller.get(), &UserTagController::exportFinished);
    m_choices->destinations = {backup};
    m_controller->exportTagsBackup([&] { ++continued; });
    ASSERT_TRUE(exported.wait(test::eventWaitMs()));
    // The signal's first argument tells whether the export succeeded: the first front() picks the
    // emission, the second its argument.
    EXPECT_TRUE(exported.front().front().toBool());
    EXPECT_EQ(continued, 1);
    std::string bytes;
    // readFile returns an error, so false means the bytes were read.
    ASSERT_FALSE(readFile(backup, bytes));
    // Decoding the file directly checks the export by itself, so a mistake shared with the import
    // below could not hide.
    const auto read = decodeTagsBackup(bytes);
    ASSERT_TRUE(read.payload);
    EXPECT_EQ(*read.payload, saved);
    EXPECT_EQ(m_choices->asked.front(), "save Tovrin Tags.json");

    // Deleting a tag makes the store differ from the backup, so the restore has something to bring
    // back.
    ASSERT_TRUE(change([id = m_beach.id](UserTagStore& s) { return s.deleteTag(id); }));
    m_choices->backups = {backup};
    ASSERT_TRUE(finish([&] { m_controller->importTagsBackup(); }));
    EXPECT_EQ(m_store->archive(), saved);
    // A restore goes on the undo list as a change of its own, above the deletion.
    EXPECT_EQ(m_controller->undoActionName(), std::string(UserTagController::kRestoreActionName));
    EXPECT_TRUE(hasTag(m_controller->state(), "Beach"));
}

TEST_F(UserTagControllerChangesTest, FailedBackupsSetTheirMessageAndChangeNothing) {
    const UserTagArchive saved = m_store->archive();
    // Cancelled: nothing is written, the continuation never runs.
    int continued = 0;
    QSignalSpy exported(m_controller.get(), &UserTagController::exportFinished);
    // No destination or backup has been scripted yet, which the controller sees as the user
    // cancelling both dialogs.
    m_controller->exportTagsBackup([&] { ++continued; });
    m_controller->importTagsBackup();
    QCoreApplication::processEvents();
    EXPECT_EQ(exported.count(), 0);
    EXPECT_EQ(m_choices->asked, (std::vector<std::string>{"save Tovrin Tags.json", "open"}));

    // A folder that does not exist.
    m_choices->destinations = {m_dir / "missing" / "backup.json"};
    m_controller->exportTagsBackup([&] { ++continued; });
    ASSERT_TRUE(exported.wait(test::eventWaitMs()));
    // A failed export still emits its signal, with false, but skips the continuation. The count of
    // 0 below covers the cancelled export as well.
    EXPECT_FALSE(exported.back().front().toBool());
    EXPECT_EQ(continued, 0);
    EXPECT_EQ(m_controller->errorMessage(), std::string(UserTagController::kBackupSaveFailedMessage));

    const fs::path junk = m_dir / "junk.json";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // import reads it.
    std::ofstream(junk) << "{ not json";
    const fs::path watches = m_dir / "watches.json";
    // An empty list of watches still makes a well-formed backup, so the import can refuse it only
    // for its kind.
    std::ofstream(watches) << encodeMomentWatchBackup({}, json::fromSecondsSince2001(0));
    const struct {
        const char* what;
        fs::path file;
        std::string message;
    } cases[] = {
        {"no JSON", junk, UserTagController::kBackupUnreadableMessage},
        {"another kind of backup", watches, TovrinBackupError{TovrinBackupErrorCase::wrongKind, TovrinBackupKind::tags}.message()},
        {"a file that is gone", m_dir / "gone.json", UserTagController::kBackupUnreadableMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the message makes each case set its own; otherwise text left by the case before
        // could satisfy the check.
        m_controller->setErrorMessage(std::nullopt);
        // These imports fail while the file is being read, before a change starts, so the test
        // waits for restoreFileRead and not changeFinished. A new spy per case keeps front() on
        // the current result.
        QSignalSpy read(m_controller.get(), &UserTagController::restoreFileRead);
        m_choices->backups = {c.file};
        m_controller->importTagsBackup();
        ASSERT_TRUE(read.wait(test::eventWaitMs()));
        EXPECT_FALSE(read.front().front().toBool());
        EXPECT_EQ(m_controller->errorMessage(), c.message);
    }
    EXPECT_EQ(m_store->archive(), saved);
    EXPECT_FALSE(m_controller->canUndo());
}

TEST_F(UserTagControllerChangesTest, AMissingFileIsRelinkedOnlyToAFileOfTheSameSizeAndDate) {
    const fs::path copy = m_dir / "Elsewhere" / "clip.mov";
    fs::create_directories(copy.parent_path());
    fs::copy_file(m_clip.path, copy);
    // A copied file may get a new modification time, so the original's is set explicitly. This and
    // the copy must come before the original is removed, because both read from it.
    fs::last_write_time(copy, fs::last_write_time(m_clip.path));
    const fs::path other = m_dir / "Elsewhere" / "other.mov";
    std::ofstream(other) << "a different size";
    fs::remove(m_clip.path);

    m_choices->originals = {other};
    // The chosen file has another size, so the relink is refused. The refusal still ends as a
    // finished change, with the stale-change message.
    ASSERT_TRUE(finish([&] { m_controller->locateSource(m_clip); }));
    EXPECT_EQ(m_controller->errorMessage(), std::string(UserTagController::kStaleChangeMessage));
    EXPECT_EQ(m_choices->asked.back(),
              "original Choose the original file for \u201Cclip.mov\u201D. Its saved size and modification date must match.");

    m_choices->originals = {copy};
    ASSERT_TRUE(finish([&] { m_controller->locateSource(m_clip); }));
    EXPECT_FALSE(m_controller->errorMessage());
    EXPECT_EQ(m_controller->undoActionName(), "Locate Tagged File");
    const auto sources = m_store->archive().sources;
    ASSERT_EQ(sources.size(), 1u);
    // Relinking keeps the source's id and replaces its path, so assignments that refer to the id
    // stay valid. A single source shows that the entry was updated, not added beside the old one.
    EXPECT_EQ(sources.front().id, m_clip.id);
    // The recorded path has symbolic links resolved, so the expected one is made canonical; a
    // temporary folder reached through a link would otherwise not match.
    EXPECT_EQ(sources.front().path, fs::canonical(copy).string());

    // Cancelled: nothing runs.
    QSignalSpy finished(m_controller.get(), &UserTagController::changeFinished);
    // The one scripted original was used up by the call before, so this prompt gets no file.
    m_controller->locateSource(m_clip);
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 0);
}

TEST_F(UserTagControllerChangesTest, ATagsFoldersComeSortedAndAFailureIsPassedOn) {
    // Folder b is tagged before a, so the expected order can't simply be the order of insertion.
    tagged(observe(file("b/one.mov")), {m_beach});
    tagged(observe(file("a/two.mov")), {m_beach});
    std::vector<std::string> paths;
    bool called = false;
    m_controller->tagFolderPaths(m_beach.id, [&](std::vector<std::string> p, std::exception_ptr e) {
        called = true;
        EXPECT_FALSE(e);
        paths = std::move(p);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return called; }, test::eventWaitMs()));
    // The order is by character code, which puts the capital C of "Clips" ahead of "a". That
    // folder comes from the clip tagged in SetUp.
    EXPECT_EQ(paths, (std::vector<std::string>{m_root + "/Clips", m_root + "/a", m_root + "/b"}));

    // This controller has neither a store nor a factory, so the callback must get an error and an
    // empty list.
    UserTagController none(m_launcher);
    std::exception_ptr error;
    // Without this reset the wait below would return at once on the first call's result.
    called = false;
    none.tagFolderPaths(m_beach.id, [&](std::vector<std::string> p, std::exception_ptr e) {
        called = true;
        EXPECT_TRUE(p.empty());
        error = e;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return called; }, test::eventWaitMs()));
    EXPECT_TRUE(error);
}

}  // namespace
}  // namespace tovrin

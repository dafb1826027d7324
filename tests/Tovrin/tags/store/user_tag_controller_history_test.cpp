// The tag controller's pipeline order, its messages, undo and redo against
// writes made past it, the tag sheet's record with Done and Cancel, and the
// answer every user request gets while another change runs; on a real tag
// database. The only stand-ins wrap one store call: one throws a chosen
// error, one holds the call at a gate.
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/tag_controller/user_tag_editor.h"

#include "Tovrin/backups/backup_envelope.h"

#include "tests/Tovrin/tags/store/tag_controller_fixture.h"
#include "tests/support/event_wait.h"
#include "tests/support/scripted_tag_file_choices.h"
#include "tests/support/test_gate.h"

#include <QCoreApplication>

#include <atomic>
#include <fstream>

namespace tovrin {
namespace {

using test::hasTag;
using Operation = UserTagController::Operation;

// An operation that fails with the chosen error before touching the store.
Operation throwing(std::exception_ptr error) {
    // The body only throws, so a deduced return type would be void; naming UserTagChange lets the
    // lambda stand as an Operation. The exception pointer is captured by copy, so the error is
    // still there when the controller runs the operation later.
    return [error](UserTagStore&) -> UserTagChange { std::rethrow_exception(error); };
}

// The operation, its store call held at the gate while the gate is closed.
Operation heldAt(test::TestGate& gate, Operation operation) {
    // The gate is captured by reference and has to outlive every run of the operation, while the
    // wrapped operation is moved in and belongs to the closure. The gate comes first: while a
    // change is held, the store still has its old content.
    return [&gate, operation = std::move(operation)](UserTagStore& store) {
        gate.pass();
        return operation(store);
    };
}

// Every test starts with one clip that has the Beach and Sunny tags on the Moment 2 to 8, and a
// controller over the same m_store that the test can reach itself. Going through m_controller
// makes a recorded change; calling m_store directly makes one the controller's history knows
// nothing of.
class UserTagControllerHistoryTest : public test::TagControllerTest {
protected:
    int m_changes = 0;  // onChange calls
    int m_finished = 0;  // changeFinished signals
    // Shared by held store calls and the held store factory. A test closes it before starting the
    // call, waits for the arrival, looks at the controller, then opens it.
    test::TestGate m_gate;

    void SetUp() override {
        TagControllerTest::SetUp();
        // The tagging is written before the controller exists, so it is not in the history: the
        // first rename of a test is the first undo entry.
        m_clip = tagged(observe(file("Clips/clip.mov")), {m_beach, m_sunny}, MomentInterval(2, 8));
        m_controller = std::make_unique<UserTagController>(m_launcher, m_store);
        watch(*m_controller);
    }
    // A test that stops at a failed assertion may leave a store call waiting at the gate. Opening
    // it here, before the members are destroyed, lets that call end instead of blocking for good.
    void TearDown() override { m_gate.open(); }

    // Also used for controllers local to a test. They raise the same two counters as m_controller,
    // so a test that drives such a controller reads m_finished for its own runs.
    void watch(UserTagController& controller) {
        controller.setFileChooser(m_choices);
        controller.onChange = [this] { ++m_changes; };
        // The controller is also the context object of the connection, so the connection ends with
        // a controller that goes out of scope before the fixture does.
        QObject::connect(&controller, &UserTagController::changeFinished, &controller, [this] { ++m_finished; });
    }

    // Starts something on the controller and waits until a run it started has ended.
    bool settle(const std::function<void()>& start) {
        // The count is read before start(), so a run that ended earlier can't satisfy the wait. A
        // request that starts no run leaves the count as it is and the wait fails, which is why
        // steps expected to do nothing are called on the controller directly and not through here.
        const int before = m_finished;
        start();
        return test::runEventsUntil([&] { return m_finished > before && !m_controller->isBusy(); });
    }
    // The controller's own way to rename: it is recorded for undo and, with the sheet open, among
    // the sheet's changes. renameOutside() makes the same write without either record.
    bool rename(const Uuid& id, const std::string& name) {
        return settle([&] { m_controller->performChange(UserTagController::makeRenameTagChange(id, name)); });
    }
    bool undo() { return settle([&] { m_controller->undo(); }); }
    bool redo() { return settle([&] { m_controller->redo(); }); }
    // A write straight to the store, as another window would make it.
    void renameOutside(const Uuid& id, const std::string& name) { m_store->renameTag(id, name); }

    // Starts a change held at the gate, and waits until it has reached the store.
    void holdAChange() {
        // The gate has to be closed before the change starts, or the store call could pass before
        // the test looks. The change renames Sunny to "Held", a name the tests look for afterwards
        // to see that it was stored.
        m_gate.close();
        ASSERT_TRUE(m_controller->performChange(heldAt(m_gate, UserTagController::makeRenameTagChange(m_sunny.id, "Held"))));
        // Busy alone would not show how far the run has come. The arrival shows that the operation
        // has been entered and stands just before its write.
        ASSERT_TRUE(m_gate.waitForArrivals(1));
        ASSERT_TRUE(m_controller->isBusy());
    }
    void letTheHeldChangeEnd() {
        // Opening the gate only lets the store call go on. The controller stops being busy once
        // events have been run, so the helper runs them until then.
        m_gate.open();
        ASSERT_TRUE(test::runEventsUntil([&] { return !m_controller->isBusy(); }));
    }

    // Presenting starts a load of the sheet's own. Waiting for its end keeps that load from
    // overlapping the changes and expectations that follow.
    void presentClip() {
        m_controller->presentSheet({UserTagSelection{m_clip.path, UserTagExtent::wholeFile()}}, std::nullopt);
        ASSERT_TRUE(m_controller->isPresented());
        ASSERT_TRUE(test::runEventsUntil([&] { return !m_controller->sheet().isLoading(); }));
    }
};

// The controller gets no store, only a factory, so its first change has to open one. Holding the
// factory stops the pipeline at that point, and the recorded events then give the order of the
// whole run.
TEST_F(UserTagControllerHistoryTest, TheControllerIsBusyAndItsOldMessageGoneBeforeTheStoreIsOpened) {
    // A factory held at the gate: what stands while the store is being opened.
    std::atomic<int> opened{0};
    // The counter is atomic because the factory waits at the gate while the test goes on, so the
    // two are on different threads.
    UserTagController lazy(m_launcher, nullptr, [this, &opened] {
        ++opened;
        m_gate.pass();
        return m_store;
    });
    watch(lazy);
    // Set before the listener below is connected, so that the list of events starts with the
    // change itself and holds no "message" entry.
    lazy.setErrorMessage(std::string(UserTagController::kStaleChangeMessage));
    std::vector<std::string> events;
    // Each entry is read from the controller at the moment of the signal, so it records the value
    // a view would see then and not just that something changed.
    QObject::connect(&lazy, &ObservableObject::changed, &lazy, [&](PropertyId id) {
        if (id == UserTagController::isBusyKey) events.push_back(lazy.isBusy() ? "busy" : "idle");
        if (id == UserTagController::errorMessageKey) events.push_back(lazy.errorMessage() ? "message" : "no message");
        if (id == UserTagController::storeKey) events.push_back("store");
    });
    std::atomic<bool> ran{false};
    m_gate.close();
    ASSERT_TRUE(lazy.performChange([&ran, id = m_beach.id](UserTagStore& store) {
        ran = true;
        return store.renameTag(id, "Shore");
    }));
    // The arrival here is the factory's, not the operation's: ran is still false, yet the
    // controller is already busy and its old message is gone.
    ASSERT_TRUE(m_gate.waitForArrivals(1));
    EXPECT_TRUE(lazy.isBusy());
    EXPECT_FALSE(lazy.errorMessage()) << "an old message stood while the store was opened";
    EXPECT_FALSE(ran);
    // Another request meets the busy controller, opening store or not.
    EXPECT_FALSE(lazy.performChange(UserTagController::makeDeleteTagChange(m_beach.id)));
    m_gate.open();
    ASSERT_TRUE(test::runEventsUntil([&] { return !lazy.isBusy(); }));
    EXPECT_TRUE(ran);
    // Comparing the whole list also shows what did not happen: the refused delete added no event,
    // no message came back, and the store was announced once, before the controller became idle.
    EXPECT_EQ(events, (std::vector<std::string>{"busy", "no message", "store", "idle"}));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(hasTag(m_store->archive(), "Shore"));
}

// One successful rename comes first, so the history holds one entry. A failing change that added
// an entry, dropped one or replaced the state would show against it.
TEST_F(UserTagControllerHistoryTest, EachErrorOfAChangeShowsItsMessage) {
    ASSERT_TRUE(rename(m_beach.id, "Shore"));
    const UserTagArchive before = m_controller->state();
    using Kind = UserTagError::Kind;
    // A bad range, a name in use and a stale change have messages of their own. The other kinds,
    // and a database error, share kChangeFailedMessage.
    const struct {
        const char* what;
        std::exception_ptr error;
        const char* message;
    } cases[] = {
        {"invalidName", std::make_exception_ptr(UserTagError(Kind::invalidName)), UserTagController::kChangeFailedMessage},
        {"invalidRange", std::make_exception_ptr(UserTagError(Kind::invalidRange)), UserTagController::kInvalidRangeMessage},
        {"invalidSource", std::make_exception_ptr(UserTagError(Kind::invalidSource)),
         UserTagController::kChangeFailedMessage},
        {"missingTag", std::make_exception_ptr(UserTagError(Kind::missingTag)), UserTagController::kChangeFailedMessage},
        {"nameInUse", std::make_exception_ptr(UserTagError(Kind::nameInUse)), UserTagController::kNameInUseMessage},
        {"unsupportedSchema", std::make_exception_ptr(UserTagError(Kind::unsupportedSchema)),
         UserTagController::kChangeFailedMessage},
        {"staleChange", std::make_exception_ptr(UserTagError(Kind::staleChange)), UserTagController::kStaleChangeMessage},
        {"ambiguousIdentity", std::make_exception_ptr(UserTagError(Kind::ambiguousIdentity)),
         UserTagController::kChangeFailedMessage},
        {"a database error", std::make_exception_ptr(DatabaseError(10, 10, "disk I/O error")),
         UserTagController::kChangeFailedMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int changes = m_changes;
        // A failed change still ends with changeFinished, which is what settle() waits for, but it
        // doesn't call onChange: views are told the run is over and not that the tags changed.
        ASSERT_TRUE(settle([&] { m_controller->performChange(throwing(c.error)); }));
        EXPECT_EQ(m_controller->errorMessage(), std::string(c.message));
        EXPECT_EQ(m_controller->state(), before);
        EXPECT_EQ(m_controller->undoStack().size(), 1u);
        EXPECT_EQ(m_changes, changes);
    }
    EXPECT_EQ(m_store->archive(), before);
}

// Three changes against a factory that fails once: the first finds no store, the second opens it,
// and the third uses the one already there. That makes two factory calls in all.
TEST_F(UserTagControllerHistoryTest, AStoreThatFailedToOpenIsOpenedByTheNextChange) {
    int attempts = 0;
    UserTagController lazy(m_launcher, nullptr, [this, &attempts]() -> std::shared_ptr<UserTagStore> {
        if (++attempts == 1) throw DatabaseError(14, 14, "unable to open database file");
        return m_store;
    });
    watch(lazy);
    // settle() watches m_controller, so the local controller needs its own wait. The rule is the
    // same: one more finished run and no longer busy.
    const auto change = [&](Operation operation) {
        const int before = m_finished;
        lazy.performChange(std::move(operation));
        return test::runEventsUntil([&] { return m_finished > before && !lazy.isBusy(); });
    };
    ASSERT_TRUE(change(UserTagController::makeRenameTagChange(m_beach.id, "Shore")));
    EXPECT_EQ(lazy.errorMessage(), std::string(UserTagController::kStoreUnavailableMessage));
    // A failed opening leaves nothing behind: no store, no undo entry and no write. The next
    // change therefore starts from the same place and tries the factory again.
    EXPECT_FALSE(lazy.store());
    EXPECT_FALSE(lazy.canUndo());
    EXPECT_FALSE(hasTag(m_store->archive(), "Shore"));

    ASSERT_TRUE(change(UserTagController::makeRenameTagChange(m_beach.id, "Shore")));
    EXPECT_FALSE(lazy.errorMessage());
    EXPECT_EQ(lazy.store(), m_store);
    EXPECT_EQ(lazy.undoActionName(), std::string(UserTagController::kRenameTagActionName));
    EXPECT_TRUE(hasTag(m_store->archive(), "Shore"));
    ASSERT_TRUE(change(UserTagController::makeDeleteTagChange(m_sunny.id)));
    EXPECT_EQ(attempts, 2) << "the store, once made, is kept";
}

// m_changes is followed through the test: two changes make 2, two undos 4 and two redos 6, so each
// history step counts as one change of the tags.
TEST_F(UserTagControllerHistoryTest, UndoAndRedoAreInversesThatMoveOneEntryBetweenTheLists) {
    const UserTagArchive original = m_store->archive();
    ASSERT_TRUE(rename(m_beach.id, "Shore"));
    ASSERT_TRUE(settle([&] { m_controller->performChange(UserTagController::makeDeleteTagChange(m_sunny.id)); }));
    const UserTagArchive changed = m_store->archive();
    EXPECT_EQ(m_controller->undoActionName(), std::string(UserTagController::kDeleteTagActionName));
    EXPECT_EQ(m_changes, 2);

    ASSERT_TRUE(undo());
    ASSERT_TRUE(undo());
    EXPECT_EQ(m_store->archive(), original);
    EXPECT_EQ(m_controller->state(), original);
    EXPECT_FALSE(m_controller->undoActionName());
    // Undo goes from the newest entry back, the delete first and then the rename. The rename was
    // undone last, so it is the next one to redo.
    EXPECT_EQ(m_controller->redoActionName(), std::string(UserTagController::kRenameTagActionName));
    EXPECT_EQ(m_controller->redoStack().size(), 2u);
    // Nothing left: the step does nothing and says nothing.
    const int finished = m_finished;
    // Called directly because an empty step starts no run, and settle() would wait for one until
    // it timed out.
    m_controller->undo();
    EXPECT_FALSE(m_controller->isBusy());
    EXPECT_EQ(m_finished, finished);

    ASSERT_TRUE(redo());
    ASSERT_TRUE(redo());
    EXPECT_EQ(m_store->archive(), changed);
    EXPECT_EQ(m_controller->undoStack().size(), 2u);
    EXPECT_FALSE(m_controller->canRedo());
    EXPECT_EQ(m_changes, 6);
    EXPECT_FALSE(m_controller->errorMessage());

    // A new change after an undo empties the redo list.
    ASSERT_TRUE(undo());
    // The undo just before took back the delete and put it on the redo list. The rename to "Coast"
    // starts a new line of history, so that entry can no longer be redone.
    ASSERT_TRUE(rename(m_beach.id, "Coast"));
    EXPECT_FALSE(m_controller->canRedo());
    EXPECT_FALSE(m_controller->redoActionName());
}

// After two renames and one undo, the undo list holds Beach to "Shore" and the redo list Sunny to
// "Bright". The write from outside touches Beach only, yet the redo of Sunny is refused too: an
// entry needs the tags as it left them, not just its own tag.
TEST_F(UserTagControllerHistoryTest, AHistoryStepAfterAWritePastTheHistoryIsRefusedAndKept) {
    ASSERT_TRUE(rename(m_beach.id, "Shore"));
    ASSERT_TRUE(rename(m_sunny.id, "Bright"));
    ASSERT_TRUE(undo());  // one entry on each list
    const auto undoBefore = m_controller->undoStack();
    const auto redoBefore = m_controller->redoStack();
    const UserTagArchive state = m_controller->state();

    // The change is kept so that the test can revert it later and bring back the exact tags the
    // entries expect.
    const UserTagChange elsewhere = m_store->renameTag(m_beach.id, "Elsewhere");  // another window
    const UserTagArchive outside = m_store->archive();
    const int changes = m_changes;
    QSignalSpy refused(m_controller.get(), &UserTagController::historyStepRefused);
    // Undo is tried again after the refused redo, to show that a refusal uses up no entry and does
    // not change what the next step answers.
    for (const bool redoing : {false, true, false}) {
        SCOPED_TRACE(redoing ? "redo" : "undo");
        refused.clear();
        ASSERT_TRUE(settle([&] { m_controller->applyHistoryStep(redoing); }));
        EXPECT_EQ(m_controller->errorMessage(), std::string(UserTagController::kHistoryStaleMessage));
        ASSERT_EQ(refused.count(), 1) << "the view the user acted in hears of it";
        EXPECT_EQ(refused.at(0).at(0).toBool(), redoing);
        EXPECT_EQ(m_controller->undoStack(), undoBefore);
        EXPECT_EQ(m_controller->redoStack(), redoBefore);
        // The controller goes on showing the archive it had before the outside write; a refused
        // step doesn't load the newer one.
        EXPECT_EQ(m_controller->state(), state);
        EXPECT_EQ(m_changes, changes);
        EXPECT_EQ(m_store->archive(), outside) << "nothing is overwritten";
    }

    // Once the tags are back as the entry left them, it applies again.
    m_store->revert(elsewhere);
    refused.clear();
    ASSERT_TRUE(undo());
    EXPECT_FALSE(m_controller->errorMessage());
    EXPECT_EQ(refused.count(), 0);
    EXPECT_TRUE(hasTag(m_store->archive(), "Beach"));
    // The redo list now holds both renames: "Bright" from before the outside write and "Shore"
    // from the undo that has just succeeded.
    EXPECT_EQ(m_controller->redoStack().size(), 2u);
}

// sheetChanges() also tells whether a record is being kept: an empty list just after opening, no
// value at all once the sheet is closed.
TEST_F(UserTagControllerHistoryTest, ChangesInTheSheetAreRecordedAndDoneKeepsThem) {
    ASSERT_TRUE(rename(m_beach.id, "Shore"));
    presentClip();
    EXPECT_EQ(m_controller->sheet().selection(),
              (std::vector<UserTagSelection>{{m_clip.path, UserTagExtent::wholeFile()}}));
    EXPECT_NE(&m_controller->sheet(), &m_controller->inspector());
    ASSERT_TRUE(m_controller->sheetChanges());
    EXPECT_TRUE(m_controller->sheetChanges()->empty());
    EXPECT_EQ(m_controller->historyBeforeSheet().first, m_controller->undoStack()) << "the same entries, shared";
    EXPECT_EQ(m_controller->historyBeforeSheet().first.size(), 1u);

    ASSERT_TRUE(rename(m_sunny.id, "Bright"));
    ASSERT_TRUE(settle([&] { m_controller->performChange(UserTagController::makeDeleteTagChange(m_sunny.id)); }));
    // A change that changes nothing is not recorded: the clip has Moments only.
    ASSERT_TRUE(settle([&] {
        m_controller->performChange([id = m_clip.id](UserTagStore& store) {
            return store.remove(UserTagRemovalScope::wholeFileTags({id}));
        });
    }));
    // Three changes ran, but only the rename and the delete altered the tags. Counting the rename
    // made before the sheet, the undo list has three entries.
    ASSERT_EQ(m_controller->sheetChanges()->size(), 2u);
    EXPECT_EQ(m_controller->sheetChanges()->back()->actionName, UserTagController::kDeleteTagActionName);
    EXPECT_EQ(m_controller->undoStack().size(), 3u);

    const UserTagArchive kept = m_store->archive();
    // Done writes nothing, so there is no run to wait for: the sheet is closed and its record
    // dropped as soon as the call returns.
    m_controller->finishSheet();
    EXPECT_FALSE(m_controller->isPresented());
    EXPECT_FALSE(m_controller->sheetChanges());
    EXPECT_EQ(m_controller->undoStack().size(), 3u);
    EXPECT_EQ(m_store->archive(), kept);

    // Closed by a binding, the sheet keeps its changes too.
    presentClip();
    ASSERT_TRUE(rename(m_beach.id, "Coast"));
    // Only cancelSheet() takes changes back. Any other way of closing has to count as Done, or a
    // sheet closed by its view would lose the user's edits.
    m_controller->setPresented(false);
    EXPECT_FALSE(m_controller->sheetChanges());
    EXPECT_TRUE(hasTag(m_store->archive(), "Coast"));
}

// Cancel has to restore more than the tags. The rename to "Coast" empties the redo list, so
// getting "Bright" back there depends on the history kept when the sheet opened.
TEST_F(UserTagControllerHistoryTest, CancelTakesTheSheetsChangesBackAndRestoresTheHistory) {
    // Before the sheet: one entry on each list.
    ASSERT_TRUE(rename(m_beach.id, "Shore"));
    ASSERT_TRUE(rename(m_sunny.id, "Bright"));
    ASSERT_TRUE(undo());
    const auto undoBefore = m_controller->undoStack();
    const auto redoBefore = m_controller->redoStack();
    const UserTagArchive atOpening = m_store->archive();

    presentClip();
    ASSERT_TRUE(rename(m_beach.id, "Coast"));
    ASSERT_TRUE(settle([&] { m_controller->performChange(UserTagController::makeDeleteTagChange(m_sunny.id)); }));
    ASSERT_TRUE(undo());  // the undo's inverse is one of the sheet's changes too
    // The rename, the delete and the undo of the delete make three. If the undo were left out of
    // the record, Cancel would try to revert a delete that no longer stands.
    ASSERT_EQ(m_controller->sheetChanges()->size(), 3u);

    const int changes = m_changes;
    ASSERT_TRUE(settle([&] { m_controller->cancelSheet(); }));
    EXPECT_EQ(m_store->archive(), atOpening);
    EXPECT_EQ(m_controller->state(), atOpening);
    EXPECT_EQ(m_controller->undoStack(), undoBefore);
    EXPECT_EQ(m_controller->redoStack(), redoBefore);
    EXPECT_EQ(m_controller->undoActionName(), std::string(UserTagController::kRenameTagActionName));
    EXPECT_EQ(m_controller->redoActionName(), std::string(UserTagController::kRenameTagActionName));
    EXPECT_FALSE(m_controller->isPresented());
    EXPECT_FALSE(m_controller->sheetChanges());
    // Three changes are taken back, but onChange is called once, after the whole cancel.
    EXPECT_EQ(m_changes, changes + 1);
    EXPECT_FALSE(m_controller->errorMessage());
    EXPECT_FALSE(m_controller->sheet().errorMessage());

    // With nothing changed, Cancel only closes, at once.
    presentClip();
    // With an empty record there is nothing to write, so Cancel starts no run and the test checks
    // the result without waiting.
    m_controller->cancelSheet();
    EXPECT_FALSE(m_controller->isPresented());
    EXPECT_FALSE(m_controller->isBusy());
    EXPECT_EQ(m_controller->undoStack(), undoBefore);
}

// Cancel works from the newest change to the oldest. "Bright" goes back to "Elsewhere", which it
// had replaced; then the rename to "Shore" no longer finds the tags as it left them, and Cancel
// stops there.
TEST_F(UserTagControllerHistoryTest, ACancelStoppedByAWriteElsewhereKeepsTheSheetOpenWithWhatIsLeft) {
    presentClip();
    ASSERT_TRUE(rename(m_beach.id, "Shore"));    // made stale by the write below
    renameOutside(m_sunny.id, "Elsewhere");       // another window
    ASSERT_TRUE(rename(m_sunny.id, "Bright"));   // still matches: taken back
    const auto undoBefore = m_controller->undoStack();
    ASSERT_EQ(m_controller->sheetChanges()->size(), 2u);
    // The oldest change of the sheet is at the front of the list. It is the one that can't be
    // taken back and must be the only one left in the record.
    const UserTagController::HistoryEntry stale = m_controller->sheetChanges()->front();

    const int changes = m_changes;
    ASSERT_TRUE(settle([&] { m_controller->cancelSheet(); }));
    EXPECT_TRUE(m_controller->isPresented()) << "the sheet stays open";
    ASSERT_TRUE(m_controller->sheetChanges());
    EXPECT_EQ(*m_controller->sheetChanges(), std::vector<UserTagController::HistoryEntry>{stale});
    EXPECT_EQ(m_controller->sheet().errorMessage(), std::string(UserTagController::kSheetRevertStoppedMessage));
    EXPECT_FALSE(m_controller->errorMessage()) << "the message is the sheet's";
    EXPECT_EQ(m_controller->undoStack(), undoBefore) << "the history keeps what it held";
    // A cancel that stops halfway has still changed the tags, so onChange is called and, as
    // checked below, the controller's state matches the store, outside write included.
    EXPECT_EQ(m_changes, changes + 1);
    EXPECT_TRUE(hasTag(m_store->archive(), "Elsewhere")) << "only the newer change went back";
    EXPECT_TRUE(hasTag(m_store->archive(), "Shore"));
    EXPECT_EQ(m_controller->state(), m_store->archive());

    // A second Cancel stops at the same change; Done closes.
    ASSERT_TRUE(settle([&] { m_controller->cancelSheet(); }));
    EXPECT_TRUE(m_controller->isPresented());
    EXPECT_EQ(m_controller->sheetChanges()->size(), 1u);
    m_controller->finishSheet();
    EXPECT_FALSE(m_controller->isPresented());
    EXPECT_TRUE(hasTag(m_store->archive(), "Shore"));
}

// One change is held at the gate while each kind of request is made. A request the user made must
// be answered with a message and not be dropped silently, and none of them may be carried out
// later.
TEST_F(UserTagControllerHistoryTest, EveryUserRequestMetByABusyControllerIsAnsweredWithTheBusyMessage) {
    const fs::path backup = m_dir / "Tovrin Tags.json";
    // The temporary stream is closed at the end of the statement, so the backup is fully written
    // before anything reads it.
    std::ofstream(backup) << encodeTagsBackup(m_store->archive(), json::fromSecondsSince2001(800'000'000));
    const fs::path copy = m_dir / "Elsewhere" / "clip.mov";
    fs::create_directories(copy.parent_path());
    fs::copy_file(m_clip.path, copy);
    // A copied file gets a new modification time. Setting it back gives the copy the clip's date
    // as well as its content.
    fs::last_write_time(copy, fs::last_write_time(m_clip.path));
    const UserTagArchive before = m_store->archive();

    holdAChange();
    const MomentInterval moment(2, 8);
    // The requests answer in different ways: by return value, by callback or by a signal. Each
    // entry turns its own way into one call of answered(), so the loop below can treat them alike.
    struct Request {
        const char* what;
        // Starts the request; answered() holds once it has answered.
        std::function<void(std::function<void()> answered)> start;
    };
    // Turns answered() into the callback the Moment edits take, and checks on the way that the
    // edit reported no change.
    const auto edited = [](std::function<void()> answered) {
        return [answered](bool changed) {
            EXPECT_FALSE(changed);
            answered();
        };
    };
    const Request requests[] = {
        {"a change the user asked for",
         [&](auto answered) {
             EXPECT_FALSE(m_controller->requestChange(UserTagController::makeDeleteTagChange(m_beach.id)));
             answered();
         }},
        {"removing Moments", [&](auto answered) {
             m_controller->removeMoments(m_clip.path, {{m_beach.id, moment}}, edited(answered));
         }},
        {"trimming a Moment", [&](auto answered) {
             // The playhead at 4 lies well inside the Moment 2 to 8, so the range rules would
             // allow this trim and only the busy controller can refuse it.
             m_controller->trimMomentStart(m_clip.path, {m_beach.id}, moment, 4, edited(answered));
         }},
        {"removing a file's tags", [&](auto answered) {
             m_controller->removeFileTags({m_clip.path}, true, [answered] { answered(); });
         }},
        {"restoring a backup", [&](auto answered) {
             m_choices->backups = {backup};
             // The slot has to disconnect itself, so it shares ownership of the connection it is
             // stored under. Without that, a later signal would call answered() after the loop's
             // local flag is gone.
             auto connection = std::make_shared<QMetaObject::Connection>();
             *connection = QObject::connect(m_controller.get(), &UserTagController::restoreFileRead,
                                            m_controller.get(), [connection, answered](bool valid) {
                                                // The backup is still read and found valid while the
                                                // controller is busy; it is the restore that is
                                                // refused.
                                                EXPECT_TRUE(valid);
                                                QObject::disconnect(*connection);
                                                answered();
                                            });
             m_controller->importTagsBackup();
         }},
        {"locating a file", [&](auto answered) {
             // This request has no callback, so its message has to stand by the time the call
             // returns.
             m_choices->originals = {copy};
             m_controller->locateSource(m_clip);
             answered();
         }},
    };
    for (const Request& request : requests) {
        SCOPED_TRACE(request.what);
        // Cleared before each request, so the message found afterwards comes from this request and
        // not from the one before.
        m_controller->setErrorMessage(std::nullopt);
        bool answered = false;
        request.start([&answered] { answered = true; });
        ASSERT_TRUE(test::runEventsUntil([&] { return answered; }));
        EXPECT_EQ(m_controller->errorMessage(), std::string(UserTagController::kBusyChangeMessage));
        EXPECT_TRUE(m_controller->isBusy());
    }

    // Presenting the sheet, Cancel, undo and redo stay silent.
    m_controller->setErrorMessage(std::nullopt);
    m_controller->presentSheet({UserTagSelection{m_clip.path, UserTagExtent::wholeFile()}}, std::nullopt);
    m_controller->cancelSheet();
    m_controller->undo();
    m_controller->redo();
    // performChange() refuses by returning false and says nothing, while requestChange() above
    // also sets the busy message. Callers choose between them by whether a user is waiting for an
    // answer.
    EXPECT_FALSE(m_controller->performChange(UserTagController::makeDeleteTagChange(m_beach.id)));
    EXPECT_FALSE(m_controller->errorMessage());
    EXPECT_FALSE(m_controller->isPresented());

    // The held change ends: the busy message goes with it, nothing else ran.
    m_controller->setErrorMessage(std::string(UserTagController::kBusyChangeMessage));
    letTheHeldChangeEnd();
    EXPECT_FALSE(m_controller->errorMessage());
    // The single entry is the held rename. None of the refused requests was queued: Beach is still
    // there, and the sources and assignments are as they were before.
    EXPECT_EQ(m_controller->undoStack().size(), 1u);
    EXPECT_TRUE(hasTag(m_store->archive(), "Held"));
    EXPECT_TRUE(hasTag(m_store->archive(), "Beach"));
    EXPECT_EQ(m_store->archive().sources, before.sources);
    EXPECT_EQ(m_store->archive().assignments, before.assignments);
}

// A Cancel that meets a busy controller is ignored, not remembered: the sheet stays open with its
// record after the held change ends, and Cancel has to be asked for again.
TEST_F(UserTagControllerHistoryTest, APresentedSheetCancelledWhileBusyStaysAndIsTakenBackAfter) {
    presentClip();
    ASSERT_TRUE(rename(m_beach.id, "Shore"));
    holdAChange();
    m_controller->cancelSheet();
    EXPECT_TRUE(m_controller->isPresented());
    EXPECT_FALSE(m_controller->errorMessage());
    letTheHeldChangeEnd();
    ASSERT_EQ(m_controller->sheetChanges()->size(), 2u) << "the held change was made in the sheet";
    ASSERT_TRUE(settle([&] { m_controller->cancelSheet(); }));
    EXPECT_FALSE(m_controller->isPresented());
    EXPECT_TRUE(hasTag(m_store->archive(), "Beach"));
    EXPECT_TRUE(hasTag(m_store->archive(), "Sunny"));
    // The sheet was opened with an empty history, so once its two changes are taken back there is
    // nothing to undo.
    EXPECT_FALSE(m_controller->canUndo());
}

}  // namespace
}  // namespace tovrin

// The tag sheet as a real dialog on the offscreen platform over a seeded tag
// database: Done keeps what was changed in it, Cancel and Escape take it all
// back or, while a change runs, do nothing; a Cancel stopped by a change
// made elsewhere leaves the sheet open with its message.
#include "Tovrin/tags/tags_ui/user_tag_sheet.h"

#include "Tovrin/tags/tag_controller/user_tag_editor.h"
#include "Tovrin/tags/tags_ui/user_tag_editor_view.h"

#include "tests/Tovrin/tags/tags_ui/manage_tags_fixture.h"
#include "tests/support/event_wait.h"
#include "tests/support/test_gate.h"
#include "tests/support/widget_harness.h"

#include "Tovrin/uikit/automation.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <memory>

namespace tovrin {
namespace {

// Runs the dialog over the controller's sheet editor and compares what it shows with what the
// store and the undo history hold afterwards. open() has the controller present a selection, then
// builds the dialog and waits for its load, and rename() makes a change through the controller and
// waits until it is idle. The dialog is held by a QPointer, so closed() is true whether it was
// hidden or deleted. Tests that need a change or a duration read to be under way hold it at
// m_gate.
class UserTagSheetTest : public test::ManageTagsFixture {
protected:
    QPointer<UserTagSheet> m_sheet;
    test::TestGate m_gate;

    void SetUp() override {
        ManageTagsFixture::SetUp();
        test::useFixedFontAndLocale();
    }
    void TearDown() override {
        // Lets go of anything still held at the gate, then deletes the dialog before the base
        // fixture tears down, since it was built on tags(). If the dialog is already gone the
        // pointer is null and the delete does nothing.
        m_gate.open();
        delete m_sheet.data();
        ManageTagsFixture::TearDown();
    }

    void open() {
        // The controller is put into its presented state before the dialog is built. Tests about
        // the loading phase repeat these steps by hand, because this method returns only after the
        // load is over.
        tags().presentSheet({UserTagSelection{m_first.path, UserTagExtent::wholeFile()}}, std::nullopt);
        ASSERT_TRUE(tags().isPresented());
        m_sheet = new UserTagSheet(tags());
        m_sheet->open();
        ASSERT_TRUE(test::runEventsUntil([&] { return m_sheet->isVisible() && !m_sheet->editor().isLoading(); }));
        EXPECT_EQ(&m_sheet->editor(), &tags().sheet());
    }
    bool rename(const Uuid& id, const std::string& name) {
        // False when the controller does not accept the change or does not become idle in time.
        // True says only that the change has ended, so the tests look at its effect separately.
        const bool started = tags().performChange(UserTagController::makeRenameTagChange(id, name));
        return started && test::runEventsUntil([&] { return !tags().isBusy(); });
    }
    bool closed() const { return m_sheet.isNull() || !m_sheet->isVisible(); }
    // Only visible labels count, so a message that is present but hidden is not taken as shown.
    bool shows(const QString& text) const {
        for (const QLabel* label : m_sheet->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == text) return true;
        return false;
    }
};

TEST_F(UserTagSheetTest, DoneKeepsTheChangesMadeInTheSheet) {
    open();
    EXPECT_EQ(m_sheet->size(), QSize(UserTagSheet::kWidth, UserTagSheet::kHeight));
    EXPECT_EQ(m_sheet->titleLabel()->text(), "Tags") << "a whole file";
    EXPECT_TRUE(m_sheet->doneButton()->isDefault());
    EXPECT_EQ(findByIdentifier(m_sheet, QString::fromUtf8(InteractionID::Tags::done)), m_sheet->doneButton());
    ASSERT_TRUE(rename(m_beach.id, "Shore"));
    m_sheet->doneButton()->click();
    ASSERT_TRUE(test::runEventsUntil([&] { return closed(); }));
    EXPECT_FALSE(tags().isPresented());
    // Done leaves the undo history alone: the rename made in the sheet can still be undone after
    // it closes.
    EXPECT_EQ(tags().undoActionName(), std::string(UserTagController::kRenameTagActionName));
    EXPECT_TRUE(test::hasTag(m_store->archive(), "Shore"));
}

TEST_F(UserTagSheetTest, CancelAndEscapeTakeTheSheetsChangesBack) {
    ASSERT_TRUE(rename(m_old.id, "Older"));  // the history from before the sheet
    // Taken after the first rename, so Cancel has to return to exactly this state: "Older" must
    // survive while the sheet's own changes go.
    const UserTagArchive atOpening = m_store->archive();
    const struct {
        const char* what;
        std::function<void(UserTagSheet&)> cancel;
    } cases[] = {
        {"Cancel", [](UserTagSheet& sheet) { sheet.cancelButton()->click(); }},
        {"Escape", [](UserTagSheet& sheet) { QTest::keyClick(&sheet, Qt::Key_Escape); }},
        {"the window's close", [](UserTagSheet& sheet) { sheet.close(); }},
    };
    // The ways of cancelling run one after another on the same store. Each must restore the
    // archive completely, because the next starts from what it leaves and is compared with the
    // same atOpening.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open();
        EXPECT_EQ(findByIdentifier(m_sheet, QString::fromUtf8(InteractionID::Tags::cancel)), m_sheet->cancelButton());
        EXPECT_EQ(m_sheet->cancelButton()->toolTip(), QString::fromUtf8(UserTagSheet::kCancelHelp));
        ASSERT_TRUE(rename(m_beach.id, "Shore"));
        // A second change, so that taking back only the latest one would not pass.
        ASSERT_TRUE(rename(m_sunny.id, "Bright"));
        c.cancel(*m_sheet);
        ASSERT_TRUE(test::runEventsUntil([&] { return closed() && !tags().isBusy(); }));
        EXPECT_FALSE(tags().isPresented());
        EXPECT_EQ(m_store->archive(), atOpening);
        // Only the rename from before the sheet is left: the two made in it are gone, and taking
        // them back added no entries of its own.
        EXPECT_EQ(tags().undoStack().size(), 1u);
        EXPECT_EQ(tags().undoActionName(), std::string(UserTagController::kRenameTagActionName));
    }
}

TEST_F(UserTagSheetTest, WhileAChangeRunsCancelIsOffAndEscapeLeavesTheSheetOpen) {
    open();
    m_gate.close();
    ASSERT_TRUE(tags().performChange([this](UserTagStore& store) {
        m_gate.pass();
        return store.renameTag(m_beach.id, "Shore");
    }));
    // From here until the gate opens the change is certainly running, so the buttons are checked
    // in a state that cannot end by itself.
    ASSERT_TRUE(m_gate.waitForArrivals(1));
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_sheet->cancelButton()->isEnabled());
    EXPECT_TRUE(m_sheet->doneButton()->isEnabled());
    QTest::keyClick(m_sheet, Qt::Key_Escape);
    m_sheet->close();
    // Gives a close that was let through the chance to take effect before the sheet is checked to
    // be still open.
    QCoreApplication::processEvents();
    EXPECT_FALSE(closed());
    EXPECT_TRUE(tags().isPresented());

    m_gate.open();
    ASSERT_TRUE(test::runEventsUntil([&] { return !tags().isBusy() && m_sheet->cancelButton()->isEnabled(); }));
    // The change was made while the sheet was open: Cancel takes it back.
    m_sheet->cancelButton()->click();
    ASSERT_TRUE(test::runEventsUntil([&] { return closed() && !tags().isBusy(); }));
    EXPECT_TRUE(test::hasTag(m_store->archive(), "Beach"));
}

TEST_F(UserTagSheetTest, ACancelStoppedByAChangeElsewhereKeepsTheSheetOpenWithItsMessage) {
    open();
    ASSERT_TRUE(rename(m_beach.id, "Shore"));
    // Goes to the store directly, past the controller. The tag no longer has the name "Shore" that
    // the sheet's change gave it, and that is what stops the Cancel.
    m_store->renameTag(m_beach.id, "Elsewhere");  // another window
    m_sheet->cancelButton()->click();
    ASSERT_TRUE(test::runEventsUntil([&] { return !tags().isBusy(); }));
    ASSERT_TRUE(test::runEventsUntil(
        [&] { return shows(QString::fromUtf8(UserTagController::kSheetRevertStoppedMessage)); }));
    EXPECT_FALSE(closed());
    EXPECT_TRUE(tags().isPresented());
    // After a stopped Cancel the sheet can still be left with Done, which ends the presentation as
    // usual.
    m_sheet->doneButton()->click();
    ASSERT_TRUE(test::runEventsUntil([&] { return closed(); }));
    EXPECT_FALSE(tags().isPresented());
}

TEST_F(UserTagSheetTest, TheTitleTurnsToTagAMomentWhenTheDurationArrives) {
    // The duration of the Moment's video is read while the sheet shows.
    m_gate.close();
    // The loader stays set on the editor after the test body ends, so it shares ownership of the
    // counter instead of referring to a local. The counter is atomic because the loader waits at
    // the gate on another thread while this one reads it.
    auto reads = std::make_shared<std::atomic<int>>(0);
    tags().sheet().setDurationLoader([this, reads](const std::filesystem::path&) {
        ++*reads;
        m_gate.pass();
        return std::optional<double>(60.0);
    });
    tags().presentSheet({UserTagSelection{m_second.path, UserTagExtent::range(MomentInterval(1, 2))}}, std::nullopt);
    m_sheet = new UserTagSheet(tags());
    m_sheet->open();
    // An error ends the wait too, so a load that fails before it reads the duration is reported
    // with its message and not just as a timeout.
    ASSERT_TRUE(test::runEventsUntil([&] { return *reads > 0 || m_sheet->editor().errorMessage(); }))
        << "the load ended without reading the duration";
    ASSERT_FALSE(m_sheet->editor().errorMessage().has_value()) << *m_sheet->editor().errorMessage();
    QCoreApplication::processEvents();
    // The loader is held at the gate and has returned no duration yet, so the title is still the
    // one used for a whole file.
    EXPECT_EQ(m_sheet->titleLabel()->text(), "Tags");
    m_gate.open();
    ASSERT_TRUE(test::runEventsUntil([&] { return m_sheet->titleLabel()->text() == "Tag a Moment"; }));
    EXPECT_TRUE(m_sheet->editor().isEditingMoment());
}

TEST_F(UserTagSheetTest, ARenameMadeElsewhereShowsWithoutReopening) {
    open();
    // A token's identifier contains the key of the tag's name, so a rename gives it a new one. The
    // test waits for the old identifier first, which makes its absence at the end mean something.
    const QString before = QString::fromStdString(InteractionID::Tags::token(m_beach.name.key(), false));
    ASSERT_TRUE(test::runEventsUntil([&] { return findByIdentifier(m_sheet, before) != nullptr; }));
    // Another window renames the tag through the same controller.
    ASSERT_TRUE(rename(m_beach.id, "Shore"));
    const QString after = QString::fromStdString(InteractionID::Tags::token("shore", false));
    ASSERT_TRUE(test::runEventsUntil([&] { return findByIdentifier(m_sheet, after) != nullptr; }));
    EXPECT_EQ(findByIdentifier(m_sheet, before), nullptr);
    EXPECT_FALSE(closed());
}

TEST_F(UserTagSheetTest, TheProgressIndicatorAndTheStateProbeShowWhileTheSheetLoadsAndAChangeRuns) {
    tags().presentSheet({UserTagSelection{m_first.path, UserTagExtent::wholeFile()}}, std::nullopt);
    m_sheet = new UserTagSheet(tags());
    // No events have been processed since the selection was presented, so the load cannot have
    // been published yet. open() would have waited past this state.
    ASSERT_TRUE(m_sheet->editor().isLoading());
    EXPECT_EQ(m_sheet->stateProbe()->identifier(), "tags.sheet.state");
    EXPECT_EQ(m_sheet->stateProbe()->text(), "loading");
    delete m_sheet.data();
    // The dialog was deleted, not closed by a button, so the controller is told by hand that
    // nothing is presented before open() presents again.
    tags().setPresented(false);

    open();
    EXPECT_EQ(m_sheet->stateProbe()->text(), "ready");
    EXPECT_FALSE(m_sheet->progress()->isVisible());
    m_gate.close();
    ASSERT_TRUE(tags().performChange([this](UserTagStore& store) {
        m_gate.pass();
        return store.renameTag(m_old.id, "Older");
    }));
    ASSERT_TRUE(m_gate.waitForArrivals(1));
    ASSERT_TRUE(test::runEventsUntil([&] { return m_sheet->progress()->isVisible(); }));
    EXPECT_FALSE(m_sheet->editorView()->stack()->isEnabled());
    // The probe has a word for each state: "loading" while the editor loads, "busy" while a change
    // runs and "ready" when neither does.
    EXPECT_EQ(m_sheet->stateProbe()->text(), "busy");
    m_gate.open();
    ASSERT_TRUE(test::runEventsUntil([&] { return !m_sheet->progress()->isVisible() && !tags().isBusy(); }));
    EXPECT_EQ(m_sheet->stateProbe()->text(), "ready");
}

}  // namespace
}  // namespace tovrin

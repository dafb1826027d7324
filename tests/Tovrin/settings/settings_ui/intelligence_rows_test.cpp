// The Intelligence panel's folder rows, capability sheet and recent activity
// offscreen over the real stores: a switch flip acts once and the switch
// waits for a newer row; Visual Search goes through the state, then a
// refresh; disabled controls call nothing; the menu's shape; the sheet never
// enables with two false values; the recent block and its hint; the issues
// with Retry All Failed, its confirmation acting once, Escape, and a failed
// file queued again over the real coordinator.
#include "Tovrin/appstate/search/search_state.h"
#include "tests/Tovrin/settings/settings_ui/settings_ui_fixture.h"

#include "Tovrin/settings/settings_ui/directory_row.h"
#include "Tovrin/settings/settings_ui/folder_intelligence_selection_sheet.h"
#include "Tovrin/settings/settings_ui/recent_activity_section.h"
#include "Tovrin/settings/settings_ui/settings_confirmation_alert.h"
#include "Tovrin/uikit/switch_toggle.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <fstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Model = TranscriptionAdminModel;
using A = LibraryDirectoryAvailability;

// Builds folder rows, the capability sheet and the recent activity block, works their controls,
// and reads the outcome from the model, the state and the coordinator. readyModel has to run
// first, because makeRow and makeSection dereference the model it creates. Rows are mostly made by
// hand with adminRow and change when a test calls setRow, which separates what a switch asks for
// from what it shows. The recent activity tests instead push statuses into the coordinator and
// watch the section follow.
class IntelligenceRowsTest : public test::SettingsUiFixture {
protected:
    // Waits for the first refresh to finish, so a refreshGeneration read afterwards is a baseline
    // from which a test can count its own refreshes.
    Model& readyModel() {
        makeReadyState();
        m_model = std::make_unique<Model>(m_state.get(), environment());
        finish(m_model->refresh());
        return *m_model;
    }
    // Fills in the path, the two capabilities and the availability; other fields keep their
    // defaults. The row is not entered in the model, so model.directories() does not list it
    // because of this call.
    IntelligenceDirectoryAdminRow adminRow(const fs::path& path, bool transcription, bool visualSearch,
                                           std::optional<A> availability = A::available) {
        IntelligenceDirectoryAdminRow row;
        row.path = path.string();
        row.transcriptionEnabled = transcription;
        row.visualSearchEnabled = visualSearch;
        row.availability = availability;
        return row;
    }
    // Replaces m_window, which destroys the earlier window and its children, so a pointer from a
    // previous makeRow or makeSection must not be used after this. The row gets a reference to
    // *m_model, so the model has to outlive it.
    DirectoryRow* makeRow(IntelligenceDirectoryAdminRow row, DirectoryRowActions actions = {}) {
        m_window = std::make_unique<QWidget>();
        auto* made = new DirectoryRow(m_state.get(), *m_model, std::move(row), std::move(actions), m_window.get());
        m_window->show();
        return made;
    }
    RecentActivitySection* makeSection() {
        m_window = std::make_unique<QWidget>();
        m_window->setWindowTitle("Settings");
        auto* section = new RecentActivitySection(m_state->services().transcription(), *m_model, m_window.get());
        m_window->show();
        return section;
    }
    // A derived destructor runs before the base's members are destroyed, so the widgets go while
    // the model and state they refer to still exist.
    ~IntelligenceRowsTest() override { m_window.reset(); }

    std::unique_ptr<QWidget> m_window;
};

// The menu as it opens: titles in order, "-" for a divider.
QStringList menuShape(DirectoryRow* row) {
    // Runs whatever the row does when its menu opens, without a popup on screen. Read without
    // this, the actions could be those of an earlier row value.
    emit row->actionsMenu()->aboutToShow();
    QStringList out;
    // actions() also returns hidden actions, so an entry missing from the result is really not in
    // the menu, not merely invisible.
    for (QAction* action : row->actionsMenu()->actions()) out << (action->isSeparator() ? "-" : action->text());
    return out;
}

TEST_F(IntelligenceRowsTest, TranscriptionFlipCallsTheModelOnceAndTheSwitchWaitsForANewerRow) {
    Model& model = readyModel();
    const fs::path path = folder("Interviews");
    DirectoryRow* row = makeRow(adminRow(path, false, false));
    // Taken after the row is built and before the click, so the difference below belongs to the
    // flip alone.
    const std::int64_t generation = model.refreshGeneration();

    row->transcriptionToggle()->click();
    EXPECT_FALSE(row->transcriptionToggle()->isChecked()) << "the switch shows the row, not the flip";
    // Waiting for the newer generation alone could stop between two refreshes. With none scheduled
    // either, a surplus refresh would show in the +1 check below.
    ASSERT_TRUE(test::runEventsUntil([&] { return model.refreshGeneration() > generation && !model.isRefreshScheduled(); }));
    EXPECT_TRUE(m_state->transcription().enabledDirectories().contains(path.string()));
    EXPECT_EQ(model.refreshGeneration(), generation + 1) << "one call, one refresh";
    // Transcription is now on in the coordinator, yet the switch still shows the row it was given:
    // a model refresh does not reach this handmade row.
    EXPECT_FALSE(row->transcriptionToggle()->isChecked());

    row->setRow(adminRow(path, true, false));
    EXPECT_TRUE(row->transcriptionToggle()->isChecked());
    // The tooltip names what the next press does, so an enabled folder offers to turn it off.
    EXPECT_EQ(row->transcriptionToggle()->toolTip(), "Turn Transcription off for this folder");
}

TEST_F(IntelligenceRowsTest, VisualSearchFlipGoesThroughTheStateThenRefreshes) {
    Model& model = readyModel();
    const fs::path path = folder("Stills");
    DirectoryRow* row = makeRow(adminRow(path, false, false));
    const std::int64_t generation = model.refreshGeneration();
    row->visualSearchToggle()->click();
    EXPECT_FALSE(row->visualSearchToggle()->isChecked());
    // The state changes first and the refresh follows, so once the generation has moved the
    // enabled set can be read without a further wait.
    ASSERT_TRUE(test::runEventsUntil([&] { return model.refreshGeneration() > generation; }));
    EXPECT_TRUE(m_state->search().visualSearchEnabledDirectories().contains(path.string()));
}

TEST_F(IntelligenceRowsTest, DisabledControlsCallNothing) {
    readyModel();
    int opened = 0, revealed = 0, rescans = 0, deletions = 0, forgets = 0;
    DirectoryRowActions actions;
    actions.onOpenInTovrin = [&] { ++opened; };
    actions.onOpenInFileManager = [&] { ++revealed; };
    actions.onRescan = [&] { ++rescans; };
    actions.onDeleteTranscripts = [&] { ++deletions; };
    actions.onForgetLibraryData = [&] { ++forgets; };
    DirectoryRow* row = makeRow(adminRow(folder("Offline"), true, false, A::offline), actions);
    EXPECT_FALSE(row->openButton()->isEnabled());
    EXPECT_FALSE(row->fileManagerButton()->isEnabled());
    EXPECT_EQ(row->openButton()->toolTip(), "This folder is not currently available");
    row->openButton()->click();
    row->fileManagerButton()->click();
    // click() on a disabled button returns early, so a real mouse event is sent as well to cover
    // the path a user's press takes.
    QTest::mouseClick(row->openButton(), Qt::LeftButton);
    row->rescanAction()->trigger();
    row->deleteTranscriptsAction()->trigger();
    // Four controls were pressed while offline, one of them twice, and the sum must stay 0.
    // forgets is left out because its action is not triggered until the folder is available.
    EXPECT_EQ(opened + revealed + rescans + deletions, 0);
    EXPECT_TRUE(row->transcriptionToggle()->isEnabled()) << "switches stay usable";
    // isVisibleTo asks whether the warning would show if the row did, so the answer does not
    // depend on the window's own visibility.
    EXPECT_TRUE(row->identityWarning()->isVisibleTo(row));

    // Available: the same controls call once per press.
    row->setRow(adminRow(fs::path(row->row().path), true, false, A::available));
    row->openButton()->click();
    row->fileManagerButton()->click();
    row->rescanAction()->trigger();
    row->forgetAction()->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(revealed, 1);
    EXPECT_EQ(rescans, 1);
    EXPECT_EQ(forgets, 1);
    EXPECT_FALSE(row->identityWarning()->isVisibleTo(row));
}

TEST_F(IntelligenceRowsTest, MenuShapeFollowsReconnectionAndCapabilities) {
    readyModel();
    const fs::path path = folder("Drive");
    DirectoryRow* row = makeRow(adminRow(path, true, false, A::offline));
    // Offline puts Reconnect and a divider on top. Rescan stays listed although it is disabled in
    // this state, so the menu keeps its shape and the entry just does nothing.
    EXPECT_EQ(menuShape(row), (QStringList{"Reconnect Folder…", "-", "Rescan Folder", "-",
                                           "Turn Off and Delete Transcripts", "-", "Forget Library Data…"}));
    row->setRow(adminRow(path, true, false, A::available));
    EXPECT_EQ(menuShape(row),
              (QStringList{"Rescan Folder", "-", "Turn Off and Delete Transcripts", "-", "Forget Library Data…"}));
    row->setRow(adminRow(path, false, false, A::available));
    // Remove From List joins the delete group once both capabilities are off; with transcription
    // on, as in the two shapes above, it is absent.
    EXPECT_EQ(menuShape(row), (QStringList{"Rescan Folder", "-", "Turn Off and Delete Transcripts", "Remove From List",
                                           "-", "Forget Library Data…"}));
    EXPECT_EQ(row->actionsButton()->accessibleName(), "Folder Actions");
    // The name ends in the folder's last path component, so .../Drive gives
    // "directory-menu.Drive".
    EXPECT_EQ(row->actionsButton()->objectName(), "settings.transcription.directory-menu.Drive");
}

TEST_F(IntelligenceRowsTest, RemoveFromListForgetsTheFolderItself) {
    Model& model = readyModel();
    const fs::path path = folder("Old");
    finish(model.setTranscriptionEnabled(path.string(), true));
    // On and then off leaves the folder listed with both capabilities off, the state in which it
    // can be removed.
    finish(model.setTranscriptionEnabled(path.string(), false));
    // Has to stop the test on failure, because front() on an empty vector is undefined.
    ASSERT_EQ(model.directories().size(), 1u);
    // No actions are passed, so the removal cannot come from a callback: the row itself has to
    // carry it out.
    DirectoryRow* row = makeRow(model.directories().front());
    ASSERT_TRUE(row->removeAction()->isEnabled());
    const std::int64_t generation = model.refreshGeneration();
    row->removeAction()->trigger();
    // The removal ends with a refresh; a removal that did nothing would not.
    ASSERT_TRUE(test::runEventsUntil([&] { return model.refreshGeneration() > generation; }));
    for (const auto& listed : model.directories()) EXPECT_FALSE(listed.transcriptionEnabled || listed.visualSearchEnabled);
}

TEST_F(IntelligenceRowsTest, EnableIntelligenceNeverPassesTwoFalseValues) {
    struct Case {
        bool transcription, visualSearch;
    } cases[] = {{true, false}, {false, true}, {true, true}, {false, false}};
    for (const auto& c : cases) {
        // A fresh list and a fresh sheet for each case, so calls from one case cannot count in the
        // next.
        std::vector<std::pair<bool, bool>> calls;
        FolderIntelligenceSelectionSheet sheet("/", [&](bool t, bool v) { calls.emplace_back(t, v); }, [] {});
        EXPECT_FALSE(sheet.enableButton()->isEnabled());
        // On and off again, then to the case's positions.
        sheet.transcriptionToggle()->click();
        // The second click brings the switch back to off. Enable has to turn off again with it; a
        // sheet that merely noted that something was touched would let the next click through.
        sheet.transcriptionToggle()->click();
        sheet.enableButton()->click();
        EXPECT_TRUE(calls.empty());
        // Both switches are off here, so a single click gives a true value and no click leaves a
        // false one. For {false, true} just the Visual Search switch is pressed.
        if (c.transcription) sheet.transcriptionToggle()->click();
        if (c.visualSearch) sheet.visualSearchToggle()->click();
        EXPECT_EQ(sheet.enableButton()->isEnabled(), c.transcription || c.visualSearch);
        sheet.enableButton()->click();
        // {true, false} must give exactly one call with (true, false), in that order; {false,
        // false} must give none even though Enable is pressed.
        if (c.transcription || c.visualSearch) EXPECT_EQ(calls, (std::vector<std::pair<bool, bool>>{{c.transcription, c.visualSearch}}));
        else EXPECT_TRUE(calls.empty());
        EXPECT_EQ(sheet.width(), 520);
        // The last component of "/" is empty, so a title built from it alone would read “”. The
        // labels are searched for “/” in curly quotes, whichever of them carries the name.
        bool namesRoot = false;
        for (QLabel* label : sheet.findChildren<QLabel*>())
            namesRoot |= label->text().contains(QString::fromUtf8("\u201C/\u201D"));
        EXPECT_TRUE(namesRoot) << "the root folder is named \"/\"";
    }
}

TEST_F(IntelligenceRowsTest, HintHidesWhileAFileIsActiveOrARequestIsEnrolling) {
    readyModel();
    RecentActivitySection* section = makeSection();
    TranscriptionCoordinator& coordinator = m_state->transcription();
    EXPECT_EQ(section->shownBlock(), RecentActivityBlock::hint);
    EXPECT_TRUE(section->hintLabel()->isVisibleTo(section));

    // Nothing is opened at this path; the setter alone moves the section. The checks follow
    // without a run of the event loop, so the hint has to change within the call.
    coordinator.setActivePath("/media/a.mov");
    EXPECT_FALSE(section->hintLabel()->isVisibleTo(section));
    coordinator.setActivePath(std::nullopt);
    EXPECT_TRUE(section->hintLabel()->isVisibleTo(section));

    TranscriptionCoordinator::PendingRequestContext context;
    context.path = "/media/b.mov";
    // No file is active at this point, so a pending request is enough by itself to hide the hint.
    coordinator.setPendingRequestContexts({{"asset", context}});
    EXPECT_FALSE(section->hintLabel()->isVisibleTo(section));
    // The setter replaces the whole map, so an empty one withdraws the request and the hint
    // returns.
    coordinator.setPendingRequestContexts({});
    EXPECT_TRUE(section->hintLabel()->isVisibleTo(section));
    // Neither an active path nor a pending request is an issue, so the block stays hidden after
    // both.
    EXPECT_FALSE(section->issuesBlock()->isVisibleTo(section));
}

TEST_F(IntelligenceRowsTest, IssuesListInPathOrderAndRetryShowsOnlyForRetryableFailures) {
    readyModel();
    RecentActivitySection* section = makeSection();
    TranscriptionCoordinator& coordinator = m_state->transcription();
    // A file without audio is listed as an issue but cannot be retried, so the block appears
    // without its button.
    coordinator.setStatusByPath({{"/z/a-silent.mov", TranscriptStatus::noAudio()}});
    ASSERT_TRUE(section->issuesBlock()->isVisibleTo(section));
    EXPECT_FALSE(section->retryButton()->isVisibleTo(section)) << "only no-audio issues";

    // The silent file is given again because the setter replaces all statuses; with the failure
    // alone it would drop out of the list.
    coordinator.setStatusByPath({{"/z/a-silent.mov", TranscriptStatus::noAudio()},
                                 {"/a/zz-broken.mov", TranscriptStatus::failed("Speech recognition failed.")}});
    EXPECT_TRUE(section->retryButton()->isVisibleTo(section));
    QStringList order;
    for (QWidget* row : section->issueRows()) order << row->objectName();
    // With these paths the two orders differ: by file name a-silent.mov would come before
    // zz-broken.mov, by full path /a comes before /z.
    EXPECT_EQ(order, (QStringList{"/a/zz-broken.mov", "/z/a-silent.mov"})) << "by full path, not by name";
}

TEST_F(IntelligenceRowsTest, RetryConfirmationActsOnceAndEscapeClearsIt) {
    readyModel();
    RecentActivitySection* section = makeSection();
    TranscriptionCoordinator& coordinator = m_state->transcription();
    // A failed file that is gone: the retry drops it.
    coordinator.setStatusByPath({{(m_root.path() / "gone.mov").string(), TranscriptStatus::failed("x")}});
    SettingsConfirmationAlert* alert = section->retryAlert();

    section->retryButton()->click();
    // The pending action is set within the click, while the alert may appear later, hence the
    // separate wait before its text is read.
    ASSERT_EQ(section->pendingBulkAction(), BulkTranscriptionAction::retryFailures);
    ASSERT_TRUE(test::runEventsUntil([&] { return alert->isVisible(); }));
    EXPECT_EQ(alert->text(), "Retry 1 failed file?");
    QTest::keyClick(alert, Qt::Key_Escape);
    ASSERT_TRUE(test::runEventsUntil([&] { return !alert->isVisible(); }));
    // Closing the alert has to clear the pending action too.
    EXPECT_FALSE(section->pendingBulkAction().has_value());
    EXPECT_EQ(coordinator.statusByPath().size(), 1u) << "Escape retries nothing";

    section->retryButton()->click();
    ASSERT_TRUE(test::runEventsUntil([&] { return alert->isVisible(); }));
    // Attached after the Escape round, so it counts the confirmations of the second round alone.
    QSignalSpy confirmations(alert, &SettingsConfirmationAlert::confirmed);
    alert->confirmButton()->click();
    // The first press has already been accepted, so this one must emit nothing; otherwise the
    // retry would be asked for twice.
    alert->confirmButton()->click();
    EXPECT_EQ(confirmations.count(), 1);
    EXPECT_FALSE(section->pendingBulkAction().has_value());
    // The file does not exist, so the retry removes its entry instead of queueing it. With the map
    // empty, the issues block hides as well.
    ASSERT_TRUE(test::runEventsUntil([&] { return coordinator.statusByPath().empty(); }));
    EXPECT_FALSE(section->issuesBlock()->isVisibleTo(section));
}

TEST_F(IntelligenceRowsTest, ConfirmedRetryQueuesAFailedFileOfAnEnabledFolder) {
    Model& model = readyModel();
    const fs::path path = folder("Interviews");
    const fs::path media = path / "clip.wav";
    // The file has to exist, or the retry would drop it as in the test above. Its content is plain
    // text, so no successful transcript is expected of it.
    std::ofstream(media) << "not really audio";
    finish(model.setTranscriptionEnabled(path.string(), true));
    TranscriptionCoordinator& coordinator = m_state->transcription();
    // The failed status goes in once no manual rescan is running, so that a rescan's own work on
    // this folder does not mix with it.
    ASSERT_TRUE(test::runEventsUntil([&] { return !coordinator.isManualRescanRunning(); }));
    coordinator.setStatusByPath({{media.string(), TranscriptStatus::failed("Speech recognition failed.")}});
    RecentActivitySection* section = makeSection();
    ASSERT_EQ(section->issueRows().size(), 1u);

    section->retryButton()->click();
    ASSERT_TRUE(test::runEventsUntil([&] { return section->retryAlert()->isVisible(); }));
    section->retryAlert()->confirmButton()->click();
    // Either outcome shows that the retry took hold: the entry is gone, or it has a kind other
    // than failed. Waiting for one of them alone could miss the other.
    ASSERT_TRUE(test::runEventsUntil([&] {
        const auto found = coordinator.statusByPath().find(media.string());
        return found == coordinator.statusByPath().end() ||
               found->second.kind() != TranscriptStatus::Kind::failed;
    }));
    // No events run between the wait and this line, so the rows must have been updated together
    // with the status map.
    EXPECT_TRUE(section->issueRows().empty());
}

}  // namespace
}  // namespace tovrin

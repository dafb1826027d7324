// The Support panel offscreen over an application state's journal, with a
// save dialog and a file manager the test answers.
#include "tests/Tovrin/settings/settings_ui/settings_ui_fixture.h"

#include "Tovrin/design/design_widgets.h"
#include "Tovrin/design/symbol_label.h"
#include "Tovrin/settings/settings_ui/settings_confirmation_alert.h"
#include "Tovrin/settings/settings_ui/support_issue_row.h"
#include "Tovrin/settings/settings_ui/support_settings_panel.h"

#include "tests/support/event_wait.h"
#include "tests/support/recording_workspace.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

#include <fstream>

namespace tovrin::test {
namespace {

using namespace std::chrono_literals;

// Takes the place of a save dialog by keeping the callback until the test calls answer(), so a
// test can look at the panel while the question is still open.
class HeldReportDestination final : public SupportReportDestinationChoosing {
public:
    void chooseReportDestination(const QString& suggestedName,
                                 std::function<void(std::optional<fs::path>)> answer) override {
        suggested.push_back(suggestedName);
        // One question is held at a time; asking again before an answer replaces the earlier
        // callback.
        pending = std::move(answer);
    }
    void answer(std::optional<fs::path> chosen) {
        // The callback is taken out before it is called. If it asks for a destination again, the
        // new callback stays in place, and a second answer to the same question fails the
        // assertion.
        auto call = std::exchange(pending, nullptr);
        ASSERT_TRUE(call);
        call(std::move(chosen));
    }
    std::vector<QString> suggested;
    std::function<void(std::optional<fs::path>)> pending;
};

// The panel is declared last and so destroyed first, while the clock, the crash folder and the
// helpers its environment refers to are still there.
class SupportSettingsPanelTest : public SettingsUiFixture {
protected:
    // The time is read once and then stands still, so the age of an event and the suggested file
    // name do not shift during a test.
    SupportSettingsPanelTest() { m_now = std::chrono::system_clock::now(); }

    DiagnosticJournal& journal() { return *m_services->inputs.diagnosticJournal; }
    // Finds the event again by the failure's correlation id, since the caller needs the journal's
    // own entry and its id. The snapshot is taken at the event's time, so an entry dated days back
    // is looked up as of its own day.
    DiagnosticEvent record(TovrinErrorCode code, TovrinOperationID operation, SystemTime at,
                           TovrinFailureSeverity severity = TovrinFailureSeverity::warning) {
        const TovrinFailure failure(code, operation, {"T", "M", std::nullopt}, {}, {.severity = severity});
        journal().record(failure, at);
        for (const auto& event : journal().snapshot(at).events)
            if (event.correlationID == failure.correlationID) return event;
        ADD_FAILURE() << "not recorded";
        return {};
    }
    SupportSettingsPanel& makePanel() {
        // The state is made here unless the test already has one. A journal put into the inputs
        // must therefore be in place before this call.
        AppState& state = m_state ? *m_state : makeReadyState();
        SupportSettingsPanel::Environment environment;
        environment.destinations = m_destinations;
        environment.workspace = m_workspace;
        // Folder and time are asked for through the fixture at each use, so a test can create the
        // folder after the panel exists.
        environment.crashReportsFolder = [this] { return m_crashFolder; };
        environment.clock = [this] { return m_now; };
        // Fixed values, so that the texts the panel builds from them can be compared word for word
        // on any machine.
        environment.system = SupportSystemSummary{"1.2", "45", "12.0.0", "x86_64", std::string("abc1234"), {"debian", "12"}};
        environment.operatingSystemName = "Debian GNU/Linux 12 (bookworm)";
        m_panel = std::make_unique<SupportSettingsPanel>(state.services().defaults(), state.services().diagnosticJournal(),
                                                         state.services().backgroundActivities(), environment);
        m_panel->resize(720, 900);
        return *m_panel;
    }
    void showLoaded() {
        m_panel->show();
        ASSERT_TRUE(runEventsUntil([&] { return !m_panel->model().isLoading(); }));
    }
    // setCurrentIndex() does not send activated(), which Qt keeps for a choice by the user, so the
    // signal is sent by hand. A text that is not in the list gives -1 and fails.
    void choose(QComboBox* picker, const QString& text) {
        const int index = picker->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        picker->setCurrentIndex(index);
        emit picker->activated(index);
    }

    SystemTime m_now;
    // Only a path: the folder does not exist until a test creates it.
    fs::path m_crashFolder = m_root / "state" / "Tovrin" / "CrashReports";
    std::shared_ptr<HeldReportDestination> m_destinations = std::make_shared<HeldReportDestination>();
    std::shared_ptr<RecordingWorkspace> m_workspace = std::make_shared<RecordingWorkspace>();
    std::unique_ptr<SupportSettingsPanel> m_panel;
};

TEST_F(SupportSettingsPanelTest, ShowsLoadingRightAfterCreationThenTheRowsWithDividersBetween) {
    record(TovrinErrorCode::renameFailed, TovrinOperationID::fileRename, m_now - 3min);
    record(TovrinErrorCode::playbackFailed, TovrinOperationID::mediaPlayback, m_now - 2min,
           TovrinFailureSeverity::fault);
    const auto newest = record(TovrinErrorCode::reportExportFailed, TovrinOperationID::diagnosticReport, m_now - 1min);
    auto& panel = makePanel();
    // Loading starts with the panel's creation, before it is shown, so a first showing has the
    // loading view and never a flash of the empty one.
    EXPECT_TRUE(panel.model().isLoading());
    EXPECT_FALSE(panel.loadingView()->isHidden());
    EXPECT_TRUE(panel.emptyView()->isHidden());
    showLoaded();
    EXPECT_TRUE(panel.loadingView()->isHidden());
    const auto rows = panel.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(panel.dividerCount(), 2);
    // Newest first: the events of 3, 2 and 1 minutes ago come out as report, playback and rename,
    // so row 0 is the one recorded last.
    EXPECT_EQ(rows[0]->event().id, newest.id);
    EXPECT_EQ(automationIdentifier(rows[0]), SupportIssueRow::identifier(newest.id));
    EXPECT_EQ(automationIdentifier(rows[0]),
              QStringLiteral("settings.support.issue.") + QString::fromStdString(newest.id.lowercase()));
    EXPECT_EQ(automationIdentifier(rows[0]->copyButton()), automationIdentifier(rows[0]) + ".copy");
    EXPECT_EQ(rows[0]->titleLabel()->text(), "Report");
    EXPECT_EQ(rows[0]->codeLabel()->text(), QString::fromUtf8("TVR-SUP-0003 \u00B7 Failed"));
    EXPECT_EQ(rows[0]->recoveryLabel()->text(), "Suggested recovery: Choose the item or destination again");
    // The severity chooses symbol and colour: the playback event was recorded as a fault and gets
    // the error role, while the rename has the default, warning.
    EXPECT_EQ(rows[1]->symbol()->symbolName(), "bolt.trianglebadge.exclamationmark");
    EXPECT_EQ(rows[1]->symbol()->role(), TovrinColorRole::error);
    EXPECT_EQ(rows[2]->symbol()->role(), TovrinColorRole::warning);
    EXPECT_EQ(panel.productValue()->text(), QString::fromUtf8("1.2 (45 \u00B7 abc1234)"));

    // Of the three events only the report belongs to this area, as its code TVR-SUP-0003 shows, so
    // one row remains and no divider.
    choose(panel.areaPicker(), "Support");
    EXPECT_EQ(panel.model().area(), TovrinErrorArea::support);
    ASSERT_EQ(panel.rows().size(), 1u);
    EXPECT_EQ(panel.dividerCount(), 0);
    EXPECT_EQ(panel.rows()[0], rows[0]);  // the same row, kept by its event
    choose(panel.areaPicker(), "All Areas");
    EXPECT_FALSE(panel.model().area());
    EXPECT_EQ(panel.rows().size(), 3u);
}

TEST_F(SupportSettingsPanelTest, FiltersThatHideEveryEventShowTheEmptyStateWithClearStillEnabled) {
    // Eight days old, which lies outside the range the panel opens with but inside All History.
    record(TovrinErrorCode::renameFailed, TovrinOperationID::fileRename, m_now - 8 * 24h);
    auto& panel = makePanel();
    showLoaded();
    EXPECT_FALSE(panel.emptyView()->isHidden());
    EXPECT_TRUE(panel.rows().empty());
    // Clear goes by the events loaded and not by the rows left after filtering, so history that is
    // filtered out can still be cleared.
    EXPECT_TRUE(panel.clearButton()->isEnabled());
    choose(panel.rangePicker(), "All History");
    EXPECT_EQ(panel.model().range(), SupportIssueRange::all);
    EXPECT_EQ(panel.rows().size(), 1u);
    choose(panel.areaPicker(), "Files");
    EXPECT_EQ(panel.model().area(), TovrinErrorArea::file);
    EXPECT_EQ(panel.rows().size(), 1u);
}

TEST_F(SupportSettingsPanelTest, ClearIsDisabledWithNoEventsAndNoJournalMessageAndClearsAfterTheConfirmation) {
    auto& panel = makePanel();
    showLoaded();
    EXPECT_FALSE(panel.clearButton()->isEnabled());
    // Recorded after the load has ended. The panel does not show it until it is hidden and shown
    // again.
    record(TovrinErrorCode::renameFailed, TovrinOperationID::fileRename, m_now);
    panel.hide();
    panel.show();  // every showing reloads
    ASSERT_TRUE(runEventsUntil([&] { return panel.rows().size() == 1; }));
    ASSERT_TRUE(panel.clearButton()->isEnabled());
    // The click only opens the question; the journal is cleared after its confirm button, and the
    // message marks the end of that.
    panel.clearButton()->click();
    ASSERT_TRUE(panel.clearAlert()->isVisible());
    EXPECT_EQ(panel.clearAlert()->text(), "Clear diagnostic history?");
    panel.clearAlert()->confirmButton()->click();
    ASSERT_TRUE(runEventsUntil([&] { return panel.model().operationMessage().has_value(); }));
    EXPECT_EQ(panel.operationMessageLabel()->text(), "Diagnostic history cleared.");
    EXPECT_TRUE(panel.model().events().empty());
    EXPECT_FALSE(panel.clearButton()->isEnabled());
}

TEST_F(SupportSettingsPanelTest, AnUnreadableJournalShowsItsMessageAndKeepsClearEnabled) {
    const fs::path file = DiagnosticJournal::fileIn(m_root / "journal");
    fs::create_directories(file.parent_path());
    // Content the journal cannot read. It is written before the journal is made over the file, and
    // the journal goes into the inputs before the state is made.
    std::ofstream(file) << "[[[";
    m_services->inputs.diagnosticJournal = std::make_shared<DiagnosticJournal>(file);
    auto& panel = makePanel();
    showLoaded();
    ASSERT_FALSE(panel.journalMessageLabel()->isHidden());
    EXPECT_EQ(panel.journalMessageLabel()->titleLabel()->text(),
              "Tovrin could not access its local diagnostic history.\n\nCode: TVR-SUP-0001");
    EXPECT_TRUE(panel.model().events().empty());
    // No events are loaded here either, but the journal's message keeps Clear enabled; without
    // events and without a message it is disabled, as in the test before.
    EXPECT_TRUE(panel.clearButton()->isEnabled());
}

TEST_F(SupportSettingsPanelTest, CopyPutsExactlyTheDetailsOnTheClipboard) {
    const auto event = record(TovrinErrorCode::trashFailed, TovrinOperationID::moveToTrash, m_now - 5s);
    auto& panel = makePanel();
    showLoaded();
    // A known text goes in first, so the comparison cannot pass on something already lying on the
    // clipboard.
    QGuiApplication::clipboard()->setText("before");
    ASSERT_EQ(panel.rows().size(), 1u);
    panel.rows()[0]->copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), SupportSettingsModel::issueDetails(event));
    EXPECT_EQ(panel.model().operationMessage(), "Issue details copied.");
    EXPECT_FALSE(panel.operationMessageLabel()->isHidden());
}

TEST_F(SupportSettingsPanelTest, ACancelledSaveWritesNothingAndAnAcceptedOneExports) {
    auto& panel = makePanel();
    showLoaded();
    // Serves as a marker: a cancelled save must leave the earlier message standing.
    panel.model().setOperationMessage("Issue details copied.");
    panel.exportButton()->click();
    ASSERT_EQ(m_destinations->suggested.size(), 1u);
    EXPECT_EQ(m_destinations->suggested[0].toStdString(), DiagnosticReportExporter::defaultFileName(m_now));
    m_destinations->answer(std::nullopt);
    // Gives an export started by mistake the chance to run and change the message before it is
    // checked.
    awaitEvents();
    EXPECT_EQ(panel.model().operationMessage(), "Issue details copied.");

    panel.exportButton()->click();
    // The chosen path has no extension, and the report is expected at chosen.zip.
    m_destinations->answer(m_root / "chosen");
    ASSERT_TRUE(runEventsUntil([&] { return panel.model().operationMessage() == "Diagnostic report exported."; }));
    EXPECT_TRUE(fs::is_regular_file(m_root / "chosen.zip"));
}

TEST_F(SupportSettingsPanelTest, CrashReportsOpenOnlyWhenTheFolderExistsAndARefusedOpenShowsItsError) {
    auto& panel = makePanel();
    showLoaded();
    panel.crashReportsButton()->click();
    EXPECT_EQ(panel.model().operationMessage(),
              "No local Crash Reports folder exists yet. If systemd-coredump is installed, coredumpctl lists crashes "
              "too.");
    // With no folder the file manager is not even asked, so the message comes from the panel's own
    // check.
    EXPECT_TRUE(m_workspace->opened.empty());

    // The folder is looked for at each click, so creating it now is enough, with no reload of the
    // panel.
    fs::create_directories(m_crashFolder);
    panel.crashReportsButton()->click();
    EXPECT_EQ(panel.model().operationMessage(), "Crash Reports opened in the file manager.");
    ASSERT_EQ(m_workspace->opened.size(), 1u);
    EXPECT_EQ(m_workspace->opened[0].toLocalFile().toStdString(), m_crashFolder.string());

    // The folder still exists, so the panel does ask, and this time the workspace refuses to open
    // it.
    m_workspace->opens = false;
    panel.crashReportsButton()->click();
    EXPECT_EQ(panel.model().operationMessage(),
              "The file manager could not open \u201cCrashReports\u201d. Check that the location is available and you "
              "have access.");
    EXPECT_EQ(panel.operationMessageLabel()->text().toStdString(), *panel.model().operationMessage());
}

}  // namespace
}  // namespace tovrin::test

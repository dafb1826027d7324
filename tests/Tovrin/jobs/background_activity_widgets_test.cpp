// The Jobs button, panel and rows as real widgets on the offscreen platform,
// driven by clicks on controls found by their objectName.
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/design/design.h"
#include "Tovrin/jobsui/jobs_ui.h"

#include "tests/Tovrin/jobs/jobs_ui_test_support.h"
#include "tests/support/event_wait.h"
#include "tests/support/temp_folder.h"

#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

#include <fstream>
#include <utility>

namespace tovrin {
namespace {

using testing::buttonWithAccessibleName;
using testing::date;
using testing::labelsWithText;
using testing::settle;
using testing::visibleNamed;
using testing::visibleOne;

// Puts a real jobs button in a toolbar and wires it to an AppState whose job centre belongs to the
// test. A test changes the centre, calls settle() so that pending events reach the widgets, and
// then reads the widgets; clicks travel the other way and are checked in the centre's records. The
// members depend on one another, so their declaration order matters.
class JobsWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_window.resize(900, 600);
        m_window.setCentralWidget(new QWidget);
        auto* toolbar = m_window.addToolBar("Main");
        BackgroundActivityButton::Options options;
        // Reads m_now at each call, so the button and the centre share one test-controlled time.
        options.now = [this] { return m_now; };
        // The window owns the button through the toolbar, so the fixture holds a plain pointer and
        // doesn't delete it.
        m_button = new BackgroundActivityButton(models(), &m_window, std::move(options));
        toolbar->addWidget(m_button);
        m_window.show();
        settle();
    }

    // Hands out the parts of the application state that a button works on. The debounce test calls
    // it again to build a second button on the same centre.
    BackgroundActivityModels models() {
        return {m_state.services().backgroundActivities(), m_state.desktop(), m_state.window(),
                m_state.locationsNavigation()};
    }

    // Sets the presented flag instead of clicking, since a click toggles and would close a panel
    // that is already open. The check is an EXPECT because the fatal ASSERT macros can't be used
    // in a function that returns a value.
    QWidget* openPanel() {
        m_button->setPresented(true);
        settle();
        EXPECT_TRUE(m_button->popover() && m_button->popover()->isVisible());
        return m_button->popover();
    }

    // Starts a job at 1000, before the fixture's current time of 1200, with the phase "Working".
    // The handlers are what the row's controls end up calling, so tests pass counters in them and
    // leave out those they don't need.
    Uuid startJob(BackgroundActivityKind kind, std::string title, std::optional<std::string> magnitude,
                  BackgroundActivityHandlers handlers) {
        const Uuid id = Uuid::random();
        m_center.start(id, kind, std::move(title), std::move(magnitude), "Working", date(1000), std::move(handlers));
        return id;
    }

    // Takes a job through start and finish, 100 seconds apart, because the centre is driven here
    // by the same calls as real work and no record is planted directly.
    Uuid settledJob(BackgroundActivityState state, std::vector<BackgroundActivityOutput> outputs = {}) {
        const Uuid id = startJob(BackgroundActivityKind::clipExport, "Export", std::nullopt, {});
        m_center.finish(id, state, "Finished", std::nullopt, std::nullopt, std::move(outputs), date(1100));
        return id;
    }

    // The confirmation is a window of its own, so it is searched for among the top-level widgets.
    // Visibility is tested as well because a closed box may still exist for a while. Gives null
    // when none is shown, which some tests expect.
    QMessageBox* shownConfirmation() {
        settle();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
        return nullptr;
    }

    // Qt ignores click() on a disabled button, so without the second check a blocked control would
    // go unnoticed. A failed ASSERT leaves this helper only; the calling test carries on. The
    // settle() at the end means that queued work has run by the time this returns.
    void click(QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        button->click();
        settle();
    }

    // Declared first so that it is destroyed last: the services below keep their support and
    // config folders inside it.
    test::TempFolder m_folder;
    SystemTime m_now = date(1200);
    // The centre takes its time from m_now, which therefore has to be declared before it.
    // Ownership is shared with the services below, so the m_center reference stays valid as long
    // as the fixture does.
    std::shared_ptr<BackgroundActivityCenter> m_centerOwner =
        std::make_shared<BackgroundActivityCenter>(std::nullopt, 50, date(900), [this] { return m_now; }, 0);
    BackgroundActivityCenter& m_center = *m_centerOwner;
    test::AppStateServices m_services{m_folder / "support", m_folder / "config",
                                      {.withVisualSearch = false, .takesLease = false, .jobsCenter = m_centerOwner}};
    AppState m_state{m_services.inputs};
    // Declared after the state so that it is destroyed before it, taking along the button, which
    // works on that state.
    QMainWindow m_window;
    BackgroundActivityButton* m_button = nullptr;
};

TEST_F(JobsWidgetTest, RowControlsMoveTheCentresRecordsAndTheRowFollows) {
    int pauses = 0, resumes = 0, cancels = 0;
    // The counters separate two things the test checks: that a click reached the job's handler,
    // and that the centre changed the record.
    const Uuid id = startJob(BackgroundActivityKind::clipExport, "Export", std::nullopt,
                             {.cancel = [&] { ++cancels; }, .pause = [&] { ++pauses; }, .resume = [&] { ++resumes; }});
    QWidget* popover = openPanel();
    BackgroundActivityRow* row = m_button->panel()->row(id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->objectName().toStdString(), "background-activity-" + id.string());
    EXPECT_EQ(row->accessibleName(), "Export, Running, Working");
    EXPECT_EQ(visibleOne<QLabel>(row, "jobs.active-phase")->text(), "Working");
    EXPECT_EQ(visibleOne(row, "jobs.state.running")->accessibleName(), "Running job");

    click(visibleOne<QPushButton>(popover, "jobs.activity.pause"));
    EXPECT_EQ(pauses, 1);
    // A click is just a request. The record waits in pausing until confirmPause below reports that
    // the work has stopped, and Pause is withdrawn meanwhile.
    EXPECT_EQ(m_center.records().front().state, BackgroundActivityState::pausing);
    EXPECT_TRUE(visibleNamed(popover, "jobs.activity.pause").empty());
    EXPECT_EQ(labelsWithText(row, "Pausing…").size(), 2U);  // the phase and the controls line

    m_center.confirmPause(id, "Paused by you");
    settle();
    EXPECT_EQ(m_button->panel()->row(id), row);  // the same row widget across refreshes
    click(visibleOne<QPushButton>(popover, "jobs.activity.resume"));
    EXPECT_EQ(resumes, 1);
    // Resuming needs no such confirmation: the record is running again at once and can be paused
    // again.
    EXPECT_EQ(m_center.records().front().state, BackgroundActivityState::running);
    ASSERT_TRUE(m_center.records().front().capabilities.canPause);

    // "Cancel" on anything but transcription cancels at once.
    click(visibleOne<QPushButton>(popover, "jobs.cancel"));
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(shownConfirmation(), nullptr);
    EXPECT_EQ(m_center.records().front().state, BackgroundActivityState::cancelling);
    EXPECT_EQ(visibleOne<QLabel>(row, "jobs.active-phase")->text(), "Cancelling…");
    EXPECT_TRUE(visibleNamed(popover, "jobs.cancel").empty());
    EXPECT_NE(visibleOne(popover, "jobs.activity.pause"), nullptr);  // Pause still offered takes the place
    // Takes the record from cancelling back to running, so that the pause request on the next line
    // starts from a running job. That request goes straight to the centre, which shows that the
    // row follows changes it did not cause.
    m_center.returnToRunning(id, "Stop failed");
    m_center.requestPause(id);  // pausing with Pause withdrawn: the status text
    settle();
    EXPECT_EQ(labelsWithText(row, "Pausing…").size(), 2U);

    m_center.finish(id, BackgroundActivityState::cancelled, std::nullopt, std::nullopt, std::nullopt, {}, date(1150));
    settle();
    // Finishing a job as cancelled is a report from the work and must not call its cancel handler
    // a second time.
    EXPECT_EQ(cancels, 1);
    click(buttonWithAccessibleName(row, "Remove from History"));
    EXPECT_TRUE(m_center.records().empty());
    // Removing the last record brings back the text of the empty panel.
    EXPECT_EQ(labelsWithText(popover, "No Jobs Yet").size(), 1U);
}

TEST_F(JobsWidgetTest, StopAndSkipAskFirstWithTheRecordsTextsAndClosingThemCallsNothing) {
    int cancels = 0, skips = 0;
    const Uuid batch = startJob(BackgroundActivityKind::transcription, "Interviews", "One-time transcription",
                                {.cancel = [&] { ++cancels; }, .skipCurrent = [&] { ++skips; }});
    // Makes skipping available for this batch; the second half of the test needs the button.
    m_center.setSkipCurrentAvailable(batch, true);
    QWidget* popover = openPanel();
    BackgroundActivityRow* row = m_button->panel()->row(batch);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(visibleOne<QPushButton>(popover, "jobs.transcription.stop")->text(), "Cancel Remaining");

    click(visibleOne<QPushButton>(popover, "jobs.transcription.stop"));
    QMessageBox* stop = shownConfirmation();
    ASSERT_NE(stop, nullptr);
    EXPECT_TRUE(popover->isVisible());  // the alert opens over the panel
    // Window modality blocks the window the box belongs to and its parents, not the whole
    // application.
    EXPECT_EQ(stop->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(row->isStopConfirmationPresented());
    EXPECT_EQ(stop->text(), "Cancel the remaining transcriptions?");
    EXPECT_EQ(stop->informativeText(),
              "This stops the active file and removes the remaining files from this one-time batch. Completed "
              "transcript sidecars are kept. Folder automation settings do not change.");
    auto* confirm = stop->findChild<QPushButton*>("jobs.confirmation.confirm");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->text(), "Cancel Remaining");
    EXPECT_EQ(stop->buttonRole(confirm), QMessageBox::DestructiveRole);
    // The roles matter beyond looks: with a single button in the reject role, Qt uses it as the
    // escape button, so Escape ends on the harmless choice.
    EXPECT_EQ(stop->buttonRole(stop->findChild<QPushButton*>("jobs.confirmation.cancel")), QMessageBox::RejectRole);
    click(stop->findChild<QPushButton*>("jobs.confirmation.cancel"));
    EXPECT_FALSE(row->isStopConfirmationPresented());
    EXPECT_EQ(cancels, 0);

    // Escape closes it too, again without acting.
    click(visibleOne<QPushButton>(popover, "jobs.transcription.stop"));
    ASSERT_NE(shownConfirmation(), nullptr);
    // QDialog answers Escape by calling reject(), so this takes the same path without a key event.
    // The box is looked up afresh because the earlier pointer belongs to a box that has been
    // closed.
    shownConfirmation()->reject();
    settle();
    EXPECT_FALSE(row->isStopConfirmationPresented());
    EXPECT_EQ(cancels, 0);

    click(visibleOne<QPushButton>(popover, "jobs.transcription.skip"));
    QMessageBox* skip = shownConfirmation();
    ASSERT_NE(skip, nullptr);
    EXPECT_TRUE(row->isSkipConfirmationPresented());
    EXPECT_EQ(skip->text(), "Skip the current file?");
    // Both counters must survive a refusal: the stop dialog was refused twice above, and here the
    // skip dialog is.
    click(skip->findChild<QPushButton*>("jobs.confirmation.cancel"));
    EXPECT_EQ(skips, 0);
    EXPECT_FALSE(row->isSkipConfirmationPresented());

    click(visibleOne<QPushButton>(popover, "jobs.transcription.skip"));
    click(shownConfirmation()->findChild<QPushButton*>("jobs.confirmation.confirm"));
    EXPECT_EQ(skips, 1);
    // After the skip is confirmed the phase says so and the button disappears, so the same file
    // can't be skipped twice from the row.
    EXPECT_EQ(m_center.records().front().phase, "Skipping current file…");
    EXPECT_TRUE(visibleNamed(popover, "jobs.transcription.skip").empty());

    // Stop stays available while a skip is under way.
    click(visibleOne<QPushButton>(popover, "jobs.transcription.stop"));
    click(shownConfirmation()->findChild<QPushButton*>("jobs.confirmation.confirm"));
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(m_center.records().front().state, BackgroundActivityState::cancelling);
}

TEST_F(JobsWidgetTest, AFolderTranscriptionAsksToTurnTranscriptionOff) {
    int cancels = 0;
    // The kind is the same as for the one-time batch; the title, the magnitude and the handlers
    // differ. The row must offer to turn transcription off rather than to cancel the remaining
    // files.
    startJob(BackgroundActivityKind::transcription, "“Photos”", "12 files", {.cancel = [&] { ++cancels; }});
    QWidget* popover = openPanel();
    auto* stop = visibleOne<QPushButton>(popover, "jobs.transcription.stop");
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->text(), "Turn Off");
    click(stop);
    QMessageBox* box = shownConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Turn off transcription for this folder?");
    EXPECT_EQ(box->findChild<QPushButton*>("jobs.confirmation.confirm")->text(), "Turn Off Transcription");
    // Ends the dialog without a click on either button. Just the confirm button may act, so a
    // result arriving this way must leave the counter at 0.
    box->done(QMessageBox::Cancel);  // closed some other way
    settle();
    EXPECT_EQ(cancels, 0);
}

TEST_F(JobsWidgetTest, ClearKeepsActiveAndDeferredJobs) {
    QWidget* popover = openPanel();
    auto* clear = visibleOne<QPushButton>(popover, "jobs.clear-settled");
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_EQ(labelsWithText(popover, "No Jobs Yet").size(), 1U);

    const Uuid running = startJob(BackgroundActivityKind::rescan, "Rescan", std::nullopt, {});
    const Uuid deferred = Uuid::random();
    // A deferred job is recorded in one call, without having been started. Its state counts as
    // settled, yet Clear has to leave it in place.
    m_center.recordDeferred(deferred, BackgroundActivityKind::intelligence, "Visual Search", std::nullopt, date(1000),
                            date(1001), "Deferred because the battery is low");
    settle();
    EXPECT_FALSE(clear->isEnabled());  // only active and deferred jobs
    // The deferred job is not counted here, so two records give "1 active".
    EXPECT_EQ(labelsWithText(popover, "1 active").size(), 1U);
    // These are the settled states that Clear does remove. With them the centre holds six records,
    // of which the running and the deferred one must remain.
    for (auto state : {BackgroundActivityState::succeeded, BackgroundActivityState::failed,
                       BackgroundActivityState::cancelled, BackgroundActivityState::interrupted})
        settledJob(state);
    settle();
    EXPECT_EQ(labelsWithText(popover, "Active").size(), 1U);
    EXPECT_EQ(labelsWithText(popover, "Recent").size(), 1U);
    click(clear);
    ASSERT_EQ(m_center.records().size(), 2U);
    EXPECT_EQ(m_center.records()[0].id, running);
    EXPECT_EQ(m_center.records()[1].id, deferred);
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_TRUE(m_button->isPresented());  // "Clear" leaves the popover open
}

TEST_F(JobsWidgetTest, APresentationRequestOpensThePopoverAndAClickTogglesIt) {
    EXPECT_FALSE(m_button->isPresented());
    EXPECT_EQ(m_button->objectName(), "jobs.button");
    EXPECT_EQ(m_button->accessibleDescription(), "Idle");
    EXPECT_EQ(m_button->toolTip(), "Show recent jobs and created files");
    // The request goes through the window state, not the button, as it would when another part of
    // the application wants the jobs shown.
    m_state.window().requestJobsPresentation();
    settle();
    ASSERT_TRUE(m_button->isPresented());
    ASSERT_TRUE(m_button->popover()->isVisible());
    EXPECT_EQ(m_button->popover()->size(), QSize(440, 520));
    // Both sides are global coordinates: the top of the popover must lie at or below the button's
    // bottom edge.
    EXPECT_GE(m_button->popover()->pos().y(), m_button->mapToGlobal(QPoint(0, m_button->height())).y());
    m_state.window().requestJobsPresentation();  // while open: stays open
    settle();
    EXPECT_TRUE(m_button->isPresented());
    m_button->click();
    settle();
    EXPECT_FALSE(m_button->isPresented());
    EXPECT_FALSE(m_button->popover()->isVisible());
    m_button->click();
    settle();
    EXPECT_TRUE(m_button->isPresented());
    // A click outside closes it and clears the flag; so does Escape.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The event goes straight to a widget outside the popover. The press is enough to close it; no
    // release follows.
    QApplication::sendEvent(m_window.centralWidget() ? m_window.centralWidget() : &m_window, &press);
    settle();
    EXPECT_FALSE(m_button->isPresented());
    EXPECT_FALSE(m_button->popover()->isVisible());
    m_button->click();
    settle();
    ASSERT_TRUE(m_button->isPresented());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent to the popover itself, so the result doesn't depend on which widget has the focus.
    QApplication::sendEvent(m_button->popover(), &escape);
    settle();
    EXPECT_FALSE(m_button->isPresented());
}

TEST_F(JobsWidgetTest, OpeningACreatedFileClosesThePopoverAndAsksSettingsToCloseFirst) {
    const auto path = m_folder / "Clip 1.mp4";
    // The file must exist, because the button of a missing output is disabled. The temporary
    // stream closes at the end of the statement, so the content is written before the job is
    // recorded.
    std::ofstream(path) << "x";
    const auto id = settledJob(BackgroundActivityState::succeeded, {BackgroundActivityOutput::fromPath(path.string())});
    // Each folder load started, with the dismissal count at its start.
    std::vector<std::pair<std::filesystem::path, std::int64_t>> navigations;
    QObject::connect(&m_state.browser(), &ObservableObject::changed, &m_state, [&](PropertyId id) {
        // The property also changes when it is emptied, so only a change that leaves a folder
        // pending counts as the start of a load.
        if (id == BrowserProperty::pendingFolderURL && m_state.browserListing().pendingFolderURL())
            navigations.emplace_back(*m_state.browserListing().pendingFolderURL(),
                                     m_state.window().settingsDismissRequest());
    });
    // Settings must be open for the request to close them to mean something.
    m_state.window().setSettingsPresented(true);
    QWidget* popover = openPanel();
    auto* open = visibleOne<QPushButton>(popover, "jobs.output.Clip 1.mp4");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->toolTip(), "Open in Tovrin");
    ASSERT_NE(buttonWithAccessibleName(m_button->panel()->row(id), "Show in File Manager"), nullptr);
    // Calls the button directly instead of the click() helper, whose settle() would run the queued
    // navigation and spoil the check below that none has happened yet.
    open->click();
    EXPECT_FALSE(m_button->isPresented());
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(m_state.window().settingsDismissRequest(), 1);
    EXPECT_TRUE(navigations.empty());  // navigation runs from the event loop
    // The file's folder is shown with the file selected.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !navigations.empty() && !m_state.browserListing().isLoadingFolder(); },
                                test::eventWaitMs()));
    ASSERT_EQ(navigations.size(), 1U);
    EXPECT_EQ(navigations[0].first, m_folder.path());
    // The dismissal count was already 1 when the load started, which proves the order: Settings is
    // asked to close first, then the folder is opened.
    EXPECT_EQ(navigations[0].second, 1);
    EXPECT_EQ(m_state.browserSelection().selectedItemID(), path);
}

TEST_F(JobsWidgetTest, FinishedRowsShowDetailsOutcomesAndMissingFiles) {
    const Uuid id = startJob(BackgroundActivityKind::transcription, "Interviews", "One-time transcription", {});
    const auto present = m_folder / "a.mov";
    // One outcome's file is created and the next one's is not, so the row has both a present and a
    // missing file to tell apart.
    std::ofstream(present) << "x";
    std::vector<TranscriptionItemOutcome> outcomes{
        {Uuid::random(), "a.mov", QUrl::fromLocalFile(QString::fromStdString(present.string())), 60.0, 5.0,
         TranscriptionItemOutcomeState::succeeded, std::nullopt},
        {Uuid::random(), "b.mov", QUrl::fromLocalFile(QString::fromStdString((m_folder / "b.mov").string())),
         std::nullopt, std::nullopt, TranscriptionItemOutcomeState::failed, "No audio track"},
        {Uuid::random(), "c.mov", std::nullopt, std::nullopt, std::nullopt, TranscriptionItemOutcomeState::skipped,
         std::nullopt}};
    // The total is passed separately and exceeds the three outcomes given. The label must show
    // this total, 250, and not the length of the list.
    m_center.setTranscriptionOutcomes(id, outcomes, 250);
    BackgroundActivityFailure failure{TovrinErrorCode::recognitionFailed, TovrinOperationID::transcription,
                                      TovrinFailureSeverity::error, TovrinFailureSettlement::failed, std::nullopt, {},
                                      *Uuid::parse("00000000-0000-4000-8000-000000000001")};
    m_center.finish(id, BackgroundActivityState::failed, "One file failed.\n\nCode: TVR-TRN-0003", "Check the file",
                    failure,
                    {BackgroundActivityOutput::fromPath((m_folder / "gone.srt").string()),
                     BackgroundActivityOutput::fromPath(present.string())},
                    date(1100));
    QWidget* popover = openPanel();
    BackgroundActivityRow* row = m_button->panel()->row(id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(visibleOne<QLabel>(row, "jobs.status-message")->text(), "One file failed.");
    EXPECT_TRUE(visibleNamed(row, "jobs.failure-details").empty());  // a failed file outcome moves the failure
    auto* outcomesToggle = visibleOne<QAbstractButton>(row, "jobs.transcription.details");
    ASSERT_NE(outcomesToggle, nullptr);
    EXPECT_EQ(outcomesToggle->text(), "250 File Details");
    EXPECT_EQ(outcomesToggle->accessibleDescription(), "Collapsed");
    // The outcomes start collapsed, so the reason can't be found until the toggle is clicked.
    EXPECT_TRUE(visibleNamed(row, "jobs.transcription.failure.b.mov").empty());
    click(outcomesToggle);
    EXPECT_TRUE(row->areTranscriptionOutcomesExpanded());
    EXPECT_EQ(visibleOne<QAbstractButton>(row, "jobs.transcription.details")->accessibleDescription(), "Expanded");
    auto* reason = visibleOne<QLabel>(row, "jobs.transcription.failure.b.mov");
    ASSERT_NE(reason, nullptr);
    EXPECT_EQ(reason->text(), "Reason: No audio track");
    // The accessible name is fuller than the visible text, since it is heard without the
    // surrounding row.
    EXPECT_EQ(reason->accessibleName(), "Failure reason: No audio track");
    EXPECT_EQ(labelsWithText(row, "File Missing").size(), 1U);  // b.mov; c.mov has no file to test
    EXPECT_EQ(labelsWithText(row, "Next: Check the file").size(), 1U);
    // The outcomes end with the failure lines, without the code.
    auto* technical = visibleOne(row, "jobs.failure-technical-details");
    ASSERT_NE(technical, nullptr);
    // In this place the detail lines come without the code; the clip export test below expects it
    // as the first line.
    EXPECT_EQ(labelsWithText(technical, "Code: TVR-TRN-0003").size(), 0U);
    EXPECT_EQ(labelsWithText(technical, "Support reference: 00000000-0000-4000-8000-000000000001").size(), 1U);

    // Two created files: a closed group; the missing one cannot be opened.
    auto* group = buttonWithAccessibleName(row, "2 Created Files");
    ASSERT_NE(group, nullptr);
    // Looked up before the group is opened: a single output has its own button straight away, as
    // the "Clip 1.mp4" test shows, but two are hidden behind the group.
    EXPECT_TRUE(visibleNamed(row, "jobs.output.gone.srt").empty());
    click(group);
    auto* gone = visibleOne<QPushButton>(row, "jobs.output.gone.srt");
    ASSERT_NE(gone, nullptr);
    EXPECT_FALSE(gone->isEnabled());
    EXPECT_EQ(gone->toolTip(), "This created file is no longer at its saved location");
    EXPECT_TRUE(visibleOne<QPushButton>(row, "jobs.output.a.mov")->isEnabled());

    // View states survive the centre's next change.
    m_center.setTranscriptionOutcomes(id, outcomes, 251);
    settle();
    EXPECT_EQ(m_button->panel()->row(id), row);
    EXPECT_TRUE(row->areTranscriptionOutcomesExpanded());
    EXPECT_EQ(visibleOne<QAbstractButton>(row, "jobs.transcription.details")->text(), "251 File Details");
    EXPECT_NE(visibleOne(row, "jobs.output.gone.srt"), nullptr);
    EXPECT_TRUE(popover->isVisible());
}

TEST_F(JobsWidgetTest, ErrorDetailsOfAnyOtherFailedJobIncludeTheCode) {
    BackgroundActivityFailure failure{TovrinErrorCode::clipExportFailed, TovrinOperationID::clipExport,
                                      TovrinFailureSeverity::error, TovrinFailureSettlement::failed, std::nullopt, {},
                                      Uuid::random()};
    // The retry handler does nothing, so whatever happens to the record after the click is the
    // centre's own doing.
    const Uuid id = startJob(BackgroundActivityKind::clipExport, "Export", std::nullopt, {.retry = [] {}});
    m_center.finish(id, BackgroundActivityState::failed, "Export failed.", "Free some space", failure, {}, date(1100));
    QWidget* popover = openPanel();
    BackgroundActivityRow* row = m_button->panel()->row(id);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(labelsWithText(row, "Next: Free some space").empty());  // only inside the details
    auto* details = visibleOne<QAbstractButton>(row, "jobs.failure-details");
    ASSERT_NE(details, nullptr);
    click(details);
    auto* technical = visibleOne(row, "jobs.failure-technical-details");
    ASSERT_NE(technical, nullptr);
    const auto lines = technical->findChildren<QLabel*>();
    // Even with an empty context there are three lines: code, operation and support reference. The
    // check also protects the front() call that follows.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.front()->text().toStdString(), std::string("Code: ") + rawValue(TovrinErrorCode::clipExportFailed));
    // Selectable text lets a user copy the code into a report.
    EXPECT_TRUE(lines.front()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(labelsWithText(row, "Next: Free some space").size(), 1U);
    auto* retry = buttonWithAccessibleName(row, "Retry Export");
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->toolTip(), "Start this operation again");
    click(retry);
    // Retrying removes the old record. The empty handler starts no new job, so the list ends up
    // empty while the panel stays open.
    EXPECT_TRUE(m_center.records().empty());
    EXPECT_TRUE(popover->isVisible());
}

TEST_F(JobsWidgetTest, DisclosuresAnimateOpenUnlessMotionIsReduced) {
    BackgroundActivityFailure failure{TovrinErrorCode::clipExportFailed, TovrinOperationID::clipExport,
                                      TovrinFailureSeverity::error, TovrinFailureSettlement::failed, std::nullopt, {},
                                      Uuid::random()};
    const Uuid id = startJob(BackgroundActivityKind::clipExport, "Export", std::nullopt, {});
    m_center.finish(id, BackgroundActivityState::failed, "Export failed.", std::nullopt, failure, {}, date(1100));
    TovrinFixedAppearanceSource appearance;
    // The root takes the window as its parent but reads a local appearance source, and the window
    // outlives this test body. That is why it is deleted by hand at the end.
    auto* root = new TovrinDesignRootModifier(&m_window, &appearance, {}, false);
    openPanel();
    BackgroundActivityRow* row = m_button->panel()->row(id);
    ASSERT_NE(row, nullptr);
    click(visibleOne<QAbstractButton>(row, "jobs.failure-details"));
    // The height limit that the animation moves sits two levels above the technical details, so
    // the test climbs to that widget.
    QWidget* body = visibleOne(row, "jobs.failure-technical-details")->parentWidget()->parentWidget();
    // click() has already settled, yet the limit is still below the full height, which shows that
    // an animation is running and the body did not just appear.
    EXPECT_LT(body->maximumHeight(), body->sizeHint().height());  // growing from nothing
    click(visibleOne<QAbstractButton>(row, "jobs.failure-details"));  // closes at once
    EXPECT_TRUE(visibleNamed(row, "jobs.failure-technical-details").empty());

    root->setReduceMotionOverride(true);
    click(visibleOne<QAbstractButton>(row, "jobs.failure-details"));
    body = visibleOne(row, "jobs.failure-technical-details")->parentWidget()->parentWidget();
    // QWIDGETSIZE_MAX is Qt's default and means no limit, so the body isn't held to any animated
    // height.
    EXPECT_EQ(body->maximumHeight(), QWIDGETSIZE_MAX);  // shown whole, no animation
    delete root;
}

// The wait of the button's debounce, ended by the test.
class SteppedTimer final : public ProcessingIndicatorDebouncer::Timer {
public:
    // The function pointed to belongs to the test and must outlive the timer, which writes through
    // the pointer.
    explicit SteppedTimer(std::function<void()>* pending) : m_pending(pending) {}
    // The requested duration is ignored; the callback is merely stored, and a new start replaces
    // the one before. A non-empty function therefore means that a wait is under way, which the
    // test asserts before ending it.
    void start(std::chrono::nanoseconds, std::function<void()> fired) override { *m_pending = std::move(fired); }
    void cancel() override { *m_pending = nullptr; }

private:
    std::function<void()>* m_pending;
};

TEST_F(JobsWidgetTest, TheButtonSpinsOnlyAfterTheDebounceAndKeepsItsSize) {
    double clock = 10;
    std::function<void()> pending;
    BackgroundActivityButton::Options options;
    // Captured by reference, so moving the local variable moves the button's time. The timer
    // doesn't advance it, so the test must set both in step.
    options.clock = [&] { return clock; };
    options.timer = std::make_unique<SteppedTimer>(&pending);
    auto* button = new BackgroundActivityButton(models(), &m_window, std::move(options));
    m_window.addToolBar("Second")->addWidget(button);
    settle();
    // Measured while idle, to be compared once the spinner is showing.
    const QSize idle = button->sizeHint();
    EXPECT_EQ(button->symbolOpacity(), 1.0);
    EXPECT_EQ(button->spinnerOpacity(), 0.0);

    const Uuid id = startJob(BackgroundActivityKind::rescan, "Rescan", std::nullopt, {});
    // Checked without settle(): the raw activity follows the centre at once, while the visible
    // state holds back until the wait ends.
    EXPECT_TRUE(button->compactPresentation().rawActivityIsActive);
    EXPECT_FALSE(button->compactPresentation().showsProcessing);
    ASSERT_TRUE(pending);
    clock = 10.6;
    // Empties the stored function before calling it. A wait started from inside the callback is
    // thus kept, and the later assertion on pending can't be met by this old one.
    std::exchange(pending, nullptr)();
    EXPECT_TRUE(button->compactPresentation().showsProcessing);
    EXPECT_EQ(button->symbolOpacity(), 0.0);
    EXPECT_EQ(button->spinnerOpacity(), 1.0);
    EXPECT_EQ(button->accessibleDescription(), "Processing");
    EXPECT_EQ(button->toolTip(), "Show active processing, controls, and created files");
    // The symbol and the spinner trade places through opacity, and the hint stays the same, so the
    // neighbouring toolbar items don't move.
    EXPECT_EQ(button->sizeHint(), idle);

    m_center.finish(id, BackgroundActivityState::succeeded, std::nullopt, std::nullopt, std::nullopt, {}, date(1100));
    // The end of the job starts a wait of its own. The spinner goes when that wait is ended at
    // 12.1, which is 1.5 after the spinner came up at 10.6.
    ASSERT_TRUE(pending);
    clock = 12.1;
    std::exchange(pending, nullptr)();
    EXPECT_FALSE(button->compactPresentation().showsProcessing);
    EXPECT_EQ(button->accessibleDescription(), "Idle");
    delete button;  // before the clock and the wait it uses go away
}

}  // namespace
}  // namespace tovrin

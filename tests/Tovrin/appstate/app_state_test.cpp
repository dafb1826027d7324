/*
 * Builds a whole AppState over services in a temporary folder and checks how its areas answer
 * requests: counters and messages that notify observers, files dropped for a move or copy, and
 * source media opened with a way back. Anything a test replaces in the inputs has to be in place
 * before the state is constructed from them. The drop tests use a recording file service that can
 * hold its answers, so a transfer can be looked at while it runs, cancelled, or finished after its
 * state has gone. Progress and results come back through the event loop, which the tests run
 * before they check.
 */
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_navigation.h"
#include "Tovrin/appstate/ui_test_drag_event_recorder.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/viewers/viewers_values.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/jobs/jobs.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include "tests/Tovrin/appstate/private_session_bus.h"
#include "tests/support/app_state_changes.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_file_actions.h"
#include "tests/support/temp_folder.h"

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

namespace tovrin {
namespace {

// A state over the landed services in a temporary folder, with a jobs centre of the test's.
struct StateInFolder {
    // The order of the members matters: services is initialised from both folder and center, and
    // is destroyed before them.
    test::TempFolder folder;
    std::shared_ptr<BackgroundActivityCenter> center = std::make_shared<BackgroundActivityCenter>(
        std::nullopt, 50, std::chrono::system_clock::now(), [] { return std::chrono::system_clock::now(); }, 2.0);
    test::AppStateServices services{folder / "support", folder / "config",
                                    {.withVisualSearch = false, .takesLease = false, .jobsCenter = center}};
};

// The counters carry no meaning beyond being different from before: observers react to the change,
// so each request must change the value.
TEST(AppStateRequests, CountersNotifyEveryRequestAndDismissalNeedsAShownSettingsWindow) {
    StateInFolder made;
    AppState state(made.services.inputs);
    EXPECT_EQ(&state.backgroundActivities(), made.center.get());
    EXPECT_EQ(state.window().jobsPresentationRequest(), 0);
    int jobs = 0;
    QObject::connect(&state.window(), &WindowState::changed,
                     [&](PropertyId id) { jobs += id == WindowProperty::jobsPresentationRequest; });
    state.window().requestJobsPresentation();
    state.window().requestJobsPresentation();
    EXPECT_EQ(jobs, 2);
    EXPECT_EQ(state.window().jobsPresentationRequest(), 2);
    // At the largest value the next request has to wrap round to the smallest. A clamped counter
    // would not change, so nobody would be notified, and plain signed overflow is undefined in
    // C++.
    state.window().setJobsPresentationRequest(std::numeric_limits<std::int64_t>::max());
    state.window().requestJobsPresentation();
    EXPECT_EQ(state.window().jobsPresentationRequest(), std::numeric_limits<std::int64_t>::min());

    int dismiss = 0;
    QObject::connect(&state.window(), &WindowState::changed,
                     [&](PropertyId id) { dismiss += id == WindowProperty::settingsDismissRequest; });
    // With no settings window shown, the request neither notifies nor counts, which is why the
    // counter ends at 2 after three requests.
    state.window().requestSettingsDismissal();
    EXPECT_EQ(dismiss, 0);
    state.window().setSettingsPresented(true);
    state.window().requestSettingsDismissal();
    state.window().requestSettingsDismissal();
    EXPECT_EQ(dismiss, 2);
    EXPECT_EQ(state.window().settingsDismissRequest(), 2);

    // Navigating to a file shows its folder with the file selected.
    const auto clip = made.folder / "a.mov";
    // The temporary stream is closed at the end of the statement, so the file is complete on disk
    // before the navigation looks at it.
    std::ofstream(clip) << "x";
    const QFuture<void> navigation =
        state.locationsNavigation().navigateToLocation(QUrl::fromLocalFile(QString::fromStdString(clip.string())));
    ASSERT_TRUE(test::waitUntil([&] { return navigation.isFinished(); }));
    EXPECT_EQ(state.locationsDestination().currentFolder(), made.folder.path());
    EXPECT_EQ(state.browserSelection().selectedItemID(), clip);
}

// Seven calls give three notifications. The repeated "a", the empty message, the false and the 0
// equal what is already stored, and a setter given an equal value announces nothing.
TEST(AppStateRequests, MessagesFollowTheSetterRuleAndAnnounceTheirId) {
    StateInFolder made;
    AppState state(made.services.inputs);
    std::vector<PropertyId> changes;
    QObject context;
    // Gathers the changes of the separate areas in one list, so their order across areas can be
    // compared too.
    test::onStateChanges(state, &context, [&](PropertyId id) { changes.push_back(id); });
    state.desktop().setFileManagerActionErrorMessage(std::nullopt);  // equal: quiet
    state.fileActions().setMoveErrorMessage("a");
    state.fileActions().setMoveErrorMessage("a");
    state.desktop().setFileManagerActionErrorMessage("b");
    state.window().setSettingsPresented(false);
    state.window().setSettingsPresented(true);
    state.window().setJobsPresentationRequest(0);
    EXPECT_EQ(changes, (std::vector<PropertyId>{FileActionsProperty::moveErrorMessage,
                                                DesktopProperty::fileManagerActionErrorMessage,
                                                WindowProperty::isSettingsPresented}));
}

// Returns the file's bytes unchanged. A file that cannot be opened gives an empty string, so a log
// that was never written fails the comparison rather than throwing.
std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

using Phase = FileTransferPresentation::Phase;

// The drop hand-off, with the drag log installed in a confined root and the
// file actions recorded.
class AppStateDropTest : public ::testing::Test {
protected:
    // m_state is a member and already exists when this runs, so the recorder is installed behind
    // its back. The log test passes only because the shared recorder is looked up at the time of
    // the drop.
    void SetUp() override {
        m_recorder = std::make_shared<UITestDragEventRecorder>(m_root / "confined");
        UITestDragEventRecorder::setShared(m_recorder);
    }
    // The shared recorder is global to the process; left in place, it would go on logging for the
    // tests that follow, one of which expects no log.
    void TearDown() override { UITestDragEventRecorder::setShared(nullptr); }

    // Starts a drop; its answer lands in m_answers.
    void drop(const std::vector<std::filesystem::path>& urls, LibraryDropOperation operation) {
        // The callback holds its own reference to the answers list, so a late answer writes to a
        // live object even after the fixture has gone.
        m_state.fileActions().transferDroppedItems(urls, "/media/Clips", operation,
                                     [answers = m_answers](bool ok) { answers->push_back(ok); });
    }
    // Waits for the answer of the latest drop.
    std::optional<bool> answer(std::size_t count) {
        // count is the total of answers expected so far, starting at 1, so answer(2) waits for two
        // and returns the second. A timeout gives nullopt, which differs from an answer of false.
        if (!test::waitUntil([&] { return m_answers->size() >= count; })) return std::nullopt;
        return m_answers->at(count - 1);
    }
    // Throws when there is no presentation, so a test that expects a phase fails instead of
    // reading an empty optional.
    Phase phase() const { return m_state.fileActions().fileTransferPresentation().value().phase; }
    std::string log() const { return fileText(m_recorder->fileURL()); }

    // Puts the recording service into the inputs before AppState takes them. It is static because
    // it runs inside the initialiser of m_state, while the fixture is still being built.
    static AppState::Inputs withFiles(test::AppStateServices& services,
                                      const std::shared_ptr<test::RecordingFileActions>& files) {
        services.inputs.fileActionService = files;
        return services.inputs;
    }

    test::TempFolder m_root;
    std::shared_ptr<UITestDragEventRecorder> m_recorder;
    std::shared_ptr<test::RecordingFileActions> m_files = std::make_shared<test::RecordingFileActions>();
    test::AppStateServices m_services{m_root / "support", m_root / "config",
                                      {.withVisualSearch = false, .takesLease = false}};
    // Declared after the files and services it is made from. Moving it above them would hand it
    // members that are not constructed yet.
    AppState m_state{withFiles(m_services, m_files)};
    std::shared_ptr<std::vector<bool>> m_answers = std::make_shared<std::vector<bool>>();
};

TEST_F(AppStateDropTest, MovesOrCopiesThroughTheFileActionsAndLogsEveryRequestFirst) {
    // An empty drop is refused at once, and still logged.
    drop({}, LibraryDropOperation::move);
    // The answer is already there without running the event loop: an empty drop does not reach the
    // file service and shows no transfer.
    EXPECT_EQ(*m_answers, std::vector<bool>{false});
    EXPECT_TRUE(m_files->calls.empty());
    EXPECT_FALSE(m_state.fileActions().fileTransferPresentation().has_value());

    drop({"/a/x.mov", "/a/y.mov"}, LibraryDropOperation::move);
    ASSERT_EQ(m_files->calls.size(), 1);
    EXPECT_EQ(m_files->calls[0].kind, "move");
    EXPECT_EQ(m_files->calls[0].items, (std::vector<std::string>{"/a/x.mov", "/a/y.mov"}));
    EXPECT_EQ(m_files->calls[0].destination, "/media/Clips");
    // The second answer, since the refused empty drop gave the first.
    EXPECT_EQ(answer(2), true);
    EXPECT_EQ(phase(), Phase::completed);
    EXPECT_EQ(m_state.fileActions().fileTransferPresentation()->completedItems, 2);
    EXPECT_EQ(m_state.fileActions().fileTransferPresentation()->currentItemName, std::nullopt);
    EXPECT_FALSE(m_state.fileActions().isFileTransferInProgress());
    EXPECT_FALSE(m_state.fileActions().moveErrorMessage().has_value());

    // A failure is reported once and its text kept for the alert.
    m_files->failure = std::make_exception_ptr(std::runtime_error("disk full"));
    // Starts just before the failing drop, so records of the earlier transfers are not counted.
    test::LogCapture capture;
    drop({"/a/z.mov"}, LibraryDropOperation::copy);
    EXPECT_EQ(m_files->calls.at(1).kind, "copy");
    EXPECT_EQ(answer(3), false);
    EXPECT_EQ(phase(), Phase::failed);
    EXPECT_EQ(m_state.fileActions().moveErrorMessage(),
              "The dropped files or folders could not be copied safely.\n\nCode: TVR-FIL-0004");
    int reported = 0;
    // Counts a record only if its line begins with the code. The blank after the code keeps a
    // longer code with the same beginning from matching.
    for (const auto& record : capture.records())
        reported += record.category == "Files" && record.line.find("Failure code=TVR-FIL-0004 ") == 0;
    EXPECT_EQ(reported, 1);

    // Three requests, three lines, in the order they were made. The refused and the failed drop
    // are there too, because the line is written before the outcome is known.
    EXPECT_EQ(log(),
              "app-state operation=move urls=0\n"
              "app-state operation=move urls=2\n"
              "app-state operation=copy urls=1\n");
}

// Holds one copy open and sends it, in turn, a competing drop, a progress report from another
// thread, a cancel, a late report and at last its end.
TEST_F(AppStateDropTest, ARunningTransferRefusesDropsTakesItsOwnReportsAndCancelsQuietly) {
    m_files->holdAnswers = true;
    drop({"/a/x.mov"}, LibraryDropOperation::copy);
    EXPECT_TRUE(m_state.fileActions().isFileTransferInProgress());
    EXPECT_EQ(phase(), Phase::preparing);
    EXPECT_EQ(m_state.fileActions().fileTransferPresentation()->currentItemName, "x.mov");
    drop({"/a/y.mov"}, LibraryDropOperation::move);  // refused while the copy runs
    // The competing drop is answered with false at once, and the running copy keeps its
    // presentation. The single recorded call shows that the move never reached the service.
    EXPECT_EQ(*m_answers, std::vector<bool>{false});
    ASSERT_EQ(m_files->calls.size(), 1);

    // Reports come from the transfer's thread and are applied on the main one.
    const auto& call = m_files->calls[0];
    // The thread is joined before the wait, so the report has been handed over in full by then;
    // the phase follows once the main thread's event loop has run.
    std::thread([&] {
        call.progress({FileTransferOperation::copy, "/media/Clips", 1, 0, 1000, 250, std::string("x.mov")});
    }).join();
    EXPECT_TRUE(test::waitUntil([&] { return phase() == Phase::transferring; }));
    EXPECT_EQ(m_state.fileActions().fileTransferPresentation()->completedBytes, 250);

    // Cancelling marks the phase and the token straight away, but the transfer is not over until
    // the service answers. Until then the phase is cancelling, not cancelled.
    m_state.fileActions().cancelFileTransfer();
    EXPECT_EQ(phase(), Phase::cancelling);
    EXPECT_TRUE(call.cancellation->isCancelled());
    call.progress({FileTransferOperation::copy, "/media/Clips", 1, 0, 1000, 500, std::string("x.mov")});
    // Gives the late report its chance to be applied; without this the check below would pass
    // simply because nothing had been delivered.
    QCoreApplication::processEvents();
    EXPECT_EQ(phase(), Phase::cancelling);  // a late report does not bring the copy back

    // The service ends with CancellationError, which is told apart from other errors: the drop is
    // still answered with false, but the phase becomes cancelled rather than failed.
    test::RecordingFileActions::finish(*m_files->held.at(0), {}, std::make_exception_ptr(CancellationError()));
    EXPECT_EQ(answer(2), false);
    EXPECT_EQ(phase(), Phase::cancelled);
    EXPECT_FALSE(m_state.fileActions().moveErrorMessage().has_value());  // no alert for a cancel
    // A finished transfer stays on show until it is dismissed, and only then is the presentation
    // empty.
    m_state.fileActions().dismissFileTransfer();
    EXPECT_FALSE(m_state.fileActions().fileTransferPresentation().has_value());
}

// The title depends on both operation and count ("This Item" for 1, "These Items" for 2), while
// the message depends on the operation alone. Error code and operation id are the move's, even for
// a copy.
TEST(AppStateDrop, FailureTextsFollowTheOperationAndTheCount) {
    struct Case {
        LibraryDropOperation operation;
        std::size_t count;
        const char* title;
        const char* message;
    };
    const Case cases[] = {
        {LibraryDropOperation::copy, 1, "Couldn\u2019t Copy This Item",
         "The dropped files or folders could not be copied safely."},
        {LibraryDropOperation::move, 2, "Couldn\u2019t Move These Items",
         "The dropped files or folders could not be moved safely."},
    };
    for (const auto& c : cases) {
        const TovrinFailure failure = FileActionsState::droppedItemsFailure(c.operation, c.count, {});
        EXPECT_EQ(failure.presentation.title, c.title);
        EXPECT_EQ(failure.presentation.message, c.message);
        EXPECT_EQ(failure.recoverySuggestion(), "Review the source and destination, then try the drop again.");
        EXPECT_EQ(failure.code, TovrinErrorCode::moveFailed);
        EXPECT_EQ(failure.operation, TovrinOperationID::fileMove);
    }
}

TEST(AppStateDrop, NothingIsLoggedWithoutTheRecorder) {
    test::TempFolder root;
    // Only constructed, not installed as the shared one. It serves to name the file that must not
    // appear.
    const UITestDragEventRecorder recorder(root.path());
    StateInFolder made;
    AppState state(made.services.inputs);
    state.fileActions().transferDroppedItems({"/a/x.mov"}, "/b", LibraryDropOperation::copy);
    EXPECT_FALSE(std::filesystem::exists(recorder.fileURL()));
}

TEST(AppStateDrop, ATransferThatEndsAfterTheStateIsGoneChangesNothing) {
    StateInFolder made;
    auto files = std::make_shared<test::RecordingFileActions>();
    files->holdAnswers = true;
    // Must come before the state is made, or the drop would go to the real file service.
    made.services.inputs.fileActionService = files;
    auto state = std::make_unique<AppState>(made.services.inputs);
    int answers = 0;
    state->fileActions().transferDroppedItems({"/a/x.mov"}, "/b", LibraryDropOperation::copy, [&](bool) { ++answers; });
    // Proves that the transfer was really under way when the state is destroyed.
    ASSERT_EQ(files->held.size(), 1u);
    state.reset();
    test::RecordingFileActions::finish(*files->held.at(0), {"/b/x.mov"});
    // Runs whatever the finished transfer has queued, so a callback that wrongly outlived the
    // state would show up here.
    QCoreApplication::processEvents();
    // The caller gets no answer at all, not even false; code that waits for the callback must
    // allow for the state going first.
    EXPECT_EQ(answers, 0);
}

// A return point is kept only if the clip named as the origin is the file playing at that moment.
// The three openings try no viewer, another file, and the clip reached through a link.
TEST(AppStateSourceMedia, OpeningASourceFromThePlayingClipKeepsAWayBack) {
    test::TempFolder root;
    const auto clip = root / "clip.mov";
    const auto source = root / "source.mov";
    std::ofstream(clip) << "clip";
    std::ofstream(source) << "source";
    // A second name for the same file: comparing path strings would miss it, so the match has to
    // be made on the file itself.
    std::filesystem::create_symlink(clip, root / "linked clip.mov");
    StateInFolder made;
    AppState state(made.services.inputs);
    using Entry = ViewersState::ViewerReturnEntry;
    int announced = 0;
    QObject::connect(&state.viewers(), &ViewersState::sourceMediaRequested, [&] {
        // The return point is in place before the source opens.
        EXPECT_TRUE(state.viewers().preservesViewerReturns());
        ++announced;
    });
    // Waits until the opening has finished, so each scenario starts from a settled viewer. The
    // flag that preserves the return points must be lowered again by then, or it would also cover
    // openings that should not keep them.
    const auto open = [&](std::optional<double> seconds) {
        QFuture<void> opened = state.viewers().openSourceWithViewerReturn(source.string(), seconds, clip.string());
        EXPECT_TRUE(QTest::qWaitFor([&] { return opened.isFinished(); }, test::eventWaitMs()));
        EXPECT_FALSE(state.viewers().preservesViewerReturns());
    };

    // No viewer in front: the source opens without a return point.
    open(12.5);
    EXPECT_EQ(state.viewers().lastSourceMediaRequest(), (SourceMediaRequest{source.string(), 12.5, clip.string()}));
    EXPECT_TRUE(state.viewers().viewerReturnStack().empty());
    EXPECT_EQ(state.browserPresentation().viewerMode(), ViewerMode::video);
    EXPECT_EQ(state.viewers().detachedViewerItem()->url, source);

    // Another file playing in front: still none.
    VideoViewerState& video = *state.viewers().videoViewerState();
    // The detached item is the source opened just before, so that is what plays, while the call
    // still names the clip as its origin.
    video.load(state.viewers().detachedViewerItem());
    open(1);
    EXPECT_TRUE(state.viewers().viewerReturnStack().empty());

    // The clip playing under another name of the same file: its time is kept.
    state.viewers().openDirectViewer(root / "linked clip.mov", std::nullopt, true, false);
    video.load(state.viewers().detachedViewerItem());
    // This is the time that must come back with the return point; the 40 passed next is the
    // position in the source and must not be mixed up with it.
    video.seek(7.25);
    open(40);
    // The entry holds the clip's path as the caller gave it, not the name of the link that was
    // playing.
    EXPECT_EQ(state.viewers().viewerReturnStack(), (std::vector<Entry>{{clip.string(), 7.25}}));
    // The source is shown at once: the video took up its seek and loaded it.
    EXPECT_EQ(state.viewers().videoViewerState()->loadedURL(), source);
    EXPECT_EQ(state.viewers().videoViewerState()->pendingSeek(), std::nullopt);
    // One announcement for each opening, with or without a return point.
    EXPECT_EQ(announced, 3);

    EXPECT_EQ(state.viewers().popViewerReturn(), (Entry{clip.string(), 7.25}));
    // The first call took the only entry off the stack, and an empty stack answers with nullopt.
    EXPECT_EQ(state.viewers().popViewerReturn(), std::nullopt);
}

}  // namespace
}  // namespace tovrin

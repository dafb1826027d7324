// "Save Snapshot" from the viewer with the application's own video model
// and output destinations on a clip made with ffmpeg: where the frame goes
// for each destination and choice, the failure of a destination that
// cannot be prepared, and revealing the file afterwards.
#include "Tovrin/videoviewer/videoviewer_control/video_snapshot_flow.h"
#include "Tovrin/appstate/desktop/desktop_state.h"

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/fileops/file_manager_action_service.h"
#include "Tovrin/mediaviewers/video_viewer_state.h"
#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/qt_test_environment.h"
#include "tests/support/recording_workspace.h"
#include "tests/support/temp_folder.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

// The waits below turn the Qt event loop, which needs an application object. No test here makes a
// widget, so a QCoreApplication is enough.
TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_videoviewer_control_tests")

namespace tovrin {
namespace {

namespace fs = std::filesystem;

using test::RecordingWorkspace;

// Answers with a file, or cancels; remembers what it proposed.
class ScriptedChooser final : public SaveDestinationChooser {
public:
    // No value, the default, plays the cancelled dialog.
    std::optional<fs::path> answer;
    // One entry for each call, folder first and proposed name second. Entries pile up until a test
    // clears them.
    std::vector<std::pair<fs::path, std::string>> asked;
    std::optional<fs::path> chooseSaveFile(const fs::path& folder, const std::string& proposedName) override {
        asked.emplace_back(folder, proposedName);
        return answer;
    }
};

// Each test works on its own copy of one clip that is made once for the suite. Members initialise
// in declaration order and build on each other: the source path and the services need m_folder,
// and the constructor body needs m_workspace. Keep that order when adding members.
class VideoSnapshotFlowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_media = new test::TempFolder;
        // Two seconds at 10 frames a second give 20 small frames. The quotes let the shell take a
        // temporary path with spaces as one argument, and -nostdin keeps ffmpeg from reading the
        // terminal of the test run.
        const std::string command =
            "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc2=size=160x90:rate=10:duration=2 "
            "-c:v libx264 -preset ultrafast -pix_fmt yuv420p '" + (s_media->path() / "Holiday.mov").string() + "'";
        // Zero means that the shell found ffmpeg and that it wrote the clip, so the suite needs an
        // ffmpeg with libx264 on the search path.
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void TearDownTestSuite() {
        delete s_media;
        s_media = nullptr;
    }

    // The order counts. The action service has to be in the inputs before makeState() builds the
    // state from them, and the copy has to exist before the model loads it.
    VideoSnapshotFlowTest() {
        m_services.inputs.fileManagerActionService = std::make_shared<FileManagerActionService>(m_workspace);
        m_state = m_services.makeState();
        // A copy for each test, because snapshots may land beside the source: a still left by one
        // test would change the file name the next one gets.
        fs::copy_file(s_media->path() / "Holiday.mov", m_source);
        video().load(FileItem::placeholder(m_source, "Holiday.mov", false, MediaKind::video, false, std::nullopt));
    }

    VideoViewerState& video() { return *m_state->viewers().videoViewerState(); }
    // Without an argument the flow gets an empty resolver, and the rules set on the application's
    // own outputDestinations() decide. The failure callback captures this fixture, so a flow must
    // not outlive the test.
    VideoSnapshotFlow flow(VideoSnapshotFlow::Resolve resolve = {}) {
        return VideoSnapshotFlow(*m_state, m_state->viewers().videoViewerState(), m_chooser, std::move(resolve),
                                 [this](const TovrinFailure& f, TovrinErrorArea area) { m_reports.emplace_back(f, area); });
    }

    static test::TempFolder* s_media;
    test::TempFolder m_folder;
    // Resolves symbolic links in the temporary path first, so that the paths expected here compare
    // equal to those the flow reports.
    const fs::path m_source = fs::weakly_canonical(m_folder.path()) / "Holiday.mov";
    test::AppStateServices m_services{m_folder / "support", m_folder / "config",
                                      {.withVisualSearch = false, .takesLease = false}};
    // Shared with the file manager service inside the state, so a test can read here what was
    // revealed.
    std::shared_ptr<RecordingWorkspace> m_workspace = std::make_shared<RecordingWorkspace>();
    std::unique_ptr<AppState> m_state;
    ScriptedChooser m_chooser;
    std::vector<std::pair<TovrinFailure, TovrinErrorArea>> m_reports;
};

test::TempFolder* VideoSnapshotFlowTest::s_media = nullptr;

TEST_F(VideoSnapshotFlowTest, EachDestinationPutsTheFrameWhereItSays) {
    const fs::path folder = m_source.parent_path();
    // Not created here: the first case also shows that the save makes a missing folder.
    const fs::path fixed = folder / "Stills";
    // A regular file, so a folder below it cannot be made whatever the permissions of the user
    // running the test.
    const fs::path blocked = folder / "not a folder";
    std::ofstream(blocked) << "x";
    const fs::path chosen = folder / "picked.jpg";
    struct Case {
        const char* name;
        OutputRule rule;
        bool alt;
        std::optional<fs::path> choice;
        // Whether the chooser must be called, which is separate from its answer: the cancelled
        // case asks and still writes nothing.
        bool asks;
        std::optional<fs::path> written;  // none: nothing saved
        // Compared only when a file is written; the cancelled case checks for an unchanged status
        // instead.
        std::optional<std::string> status;
    };
    const std::string unavailable = OutputDestinationService::kFolderUnavailableNote;
    const Case cases[] = {
        {"fixed folder", {OutputRuleMode::fixedFolder, fixed.string()}, false, std::nullopt, false,
         fixed / "Holiday.jpg", "Saved Holiday.jpg"},
        {"a folder that cannot be made falls back with its notice", {OutputRuleMode::fixedFolder, (blocked / "in").string()},
         false, std::nullopt, false, folder / "Holiday.jpg", "Saved Holiday.jpg \u2014 " + unavailable},
        {"ask every time asks", {OutputRuleMode::askEveryTime, std::nullopt}, false, chosen, true, chosen,
         "Saved picked.jpg"},
        {"alt asks even with a fixed folder", {OutputRuleMode::fixedFolder, fixed.string()}, true, chosen, true, chosen,
         "Saved picked.jpg"},
        {"a cancelled choice saves nothing", {OutputRuleMode::askEveryTime, std::nullopt}, false, std::nullopt, true,
         std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what earlier cases saved. A name that is taken gets a number, as in "Holiday
        // 1.jpg", and the expected paths would no longer match. Removing a file that does not
        // exist is no error.
        fs::remove(fixed / "Holiday.jpg");
        fs::remove(folder / "Holiday.jpg");
        fs::remove(chosen);
        m_chooser.asked.clear();
        m_chooser.answer = c.choice;
        // Set before the save, since the rule settles whether the chooser is called at all.
        m_state->outputDestinations().setAppRules({{OutputType::snapshot, c.rule}});
        auto snapshots = flow();
        // The model is shared by all cases and keeps its last status. When the cancelled case
        // runs, that is "Saved picked.jpg" from the case before, so it compares with this value
        // and not with an empty one.
        const std::optional<std::string> before = video().snapshotStatusMessage();
        snapshots.save(c.alt);
        if (c.written) {
            ASSERT_TRUE(test::runEventsUntil([&] { return video().snapshotStatusMessage() == c.status; }));
            EXPECT_FALSE(video().isSavingSnapshot());
            EXPECT_FALSE(video().lastSnapshotFailed());
            EXPECT_EQ(video().lastSnapshotURL(), c.written);
            EXPECT_TRUE(fs::is_regular_file(*c.written));
        } else {
            // The choice is asked synchronously; nothing may follow it.
            test::runEventsUntil([] { return false; }, 200);
            EXPECT_EQ(video().snapshotStatusMessage(), before);
            EXPECT_FALSE(video().isSavingSnapshot());
        }
        if (c.asks) {
            ASSERT_EQ(m_chooser.asked.size(), 1u);
            // The dialog opens at the source's folder even in the alt case, where the rule names
            // "Stills".
            EXPECT_EQ(m_chooser.asked[0].first, folder);
            EXPECT_EQ(m_chooser.asked[0].second, "Holiday.jpg");
        } else {
            EXPECT_TRUE(m_chooser.asked.empty());
        }
        EXPECT_TRUE(m_reports.empty());
        EXPECT_TRUE(m_workspace->revealed.empty());  // reveal-after-saving is off
    }
}

TEST_F(VideoSnapshotFlowTest, ADestinationThatCannotBePreparedIsReportedOnce) {
    // A service without a rule store cannot read the folder's rules.
    TaskLauncher launcher(1);
    // Refers to the launcher, which is therefore declared first and destroyed last.
    OutputDestinationService broken(launcher, [] { return std::shared_ptr<OutputRuleStoring>(); });
    // Replaces the application's destinations for this flow only. The completion is moved on to
    // the broken service, whose answer then takes the flow's normal path.
    auto snapshots = flow([&broken](const fs::path& source, OutputDestinationService::Completion<OutputDestination> done) {
        broken.resolveDestination(OutputType::snapshot, source.string(), std::move(done));
    });
    snapshots.save(false);
    ASSERT_TRUE(test::runEventsUntil([&] { return !m_reports.empty(); }));
    ASSERT_EQ(m_reports.size(), 1u);
    const auto& [failure, area] = m_reports[0];
    EXPECT_EQ(area, TovrinErrorArea::export_);
    EXPECT_EQ(failure.code, TovrinErrorCode::destinationUnavailable);
    EXPECT_EQ(failure.operation, TovrinOperationID::snapshotExport);
    EXPECT_EQ(failure.presentation.title, "Snapshot Destination Unavailable");
    EXPECT_EQ(failure.presentation.recoverySuggestion, "Choose another destination and try again.");
    // The failure arrives in two places: the callback gets the structured value, and the desktop
    // state gets a text with the message, a blank line and the code.
    EXPECT_EQ(m_state->desktop().lastErrorMessage(),
              "The snapshot destination could not be prepared.\n\nCode: TVR-EXP-0001");
    EXPECT_TRUE(m_chooser.asked.empty());
    EXPECT_FALSE(video().isSavingSnapshot());
    // The failure leaves no trace in the viewer's own status, which stays as it was before the
    // first save.
    EXPECT_EQ(video().snapshotStatusMessage(), std::nullopt);
    EXPECT_EQ(video().lastSnapshotURL(), std::nullopt);
}

TEST_F(VideoSnapshotFlowTest, TheRevealSettingIsReadWhenTheSaveStarts) {
    m_state->outputDestinations().setAppRules({{OutputType::snapshot, {OutputRuleMode::nextToSource, std::nullopt}}});
    auto snapshots = flow();
    snapshots.revealLastSnapshot();  // nothing saved yet
    EXPECT_TRUE(m_workspace->revealed.empty());

    // On only while save() is called. The file is finished later in the event loop, so a setting
    // read at that point would be off and the wait below would run out.
    m_state->outputDestinations().setRevealAfterSaving(true);
    snapshots.save(false);
    m_state->outputDestinations().setRevealAfterSaving(false);
    const fs::path saved = m_source.parent_path() / "Holiday.jpg";
    ASSERT_TRUE(test::runEventsUntil([&] { return !m_workspace->revealed.empty(); }));
    EXPECT_EQ(m_workspace->revealed, std::vector<std::string>{saved.string()});

    // Off at the start: the next file is saved and not revealed.
    snapshots.save(false);
    // "Holiday.jpg" from the first save is still there, so the second file is numbered instead of
    // replacing it.
    ASSERT_TRUE(test::runEventsUntil([&] { return video().snapshotStatusMessage() == "Saved Holiday 1.jpg"; }));
    EXPECT_EQ(m_workspace->revealed.size(), 1u);

    // The status line's click reveals the last one.
    snapshots.revealLastSnapshot();
    // Stops here if the entry is missing, because the next line indexes it.
    ASSERT_EQ(m_workspace->revealed.size(), 2u);
    EXPECT_EQ(m_workspace->revealed[1], (m_source.parent_path() / "Holiday 1.jpg").string());
}

TEST_F(VideoSnapshotFlowTest, NothingHappensWithoutALoadedVideo) {
    // Undoes the load in the fixture's constructor.
    video().load(std::nullopt);
    // With this rule a save that wrongly went ahead would leave an entry in the chooser, with or
    // without alt.
    m_state->outputDestinations().setAppRules({{OutputType::snapshot, {OutputRuleMode::askEveryTime, std::nullopt}}});
    auto snapshots = flow();
    snapshots.save(true);
    snapshots.save(false);
    test::runEventsUntil([] { return false; }, 200);  // a short period: neither save asks
    EXPECT_TRUE(m_chooser.asked.empty());
    EXPECT_EQ(video().snapshotStatusMessage(), std::nullopt);
    EXPECT_TRUE(m_reports.empty());
}

TEST(VideoSnapshotNames, TheProposedNameKeepsTheStemAndEndsInJpg) {
    struct Case {
        const char* source;
        const char* proposed;
    };
    // None of these files exist; the name comes from the path text alone. Only the last extension
    // goes, so "a.b.mp4" gives "a.b.jpg", and a name without one just gains ".jpg". The byte \xe9
    // alone is not valid UTF-8 and has to come through unchanged, which rules out a detour through
    // a Unicode string.
    for (const Case& c : {Case{"/m/Holiday.mov", "Holiday.jpg"}, Case{"/m/a.b.mp4", "a.b.jpg"}, Case{"/m/noext", "noext.jpg"},
                          Case{"/m/caf\xe9.mkv", "caf\xe9.jpg"}}) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(proposedSnapshotName(c.source), c.proposed);
    }
}

}  // namespace
}  // namespace tovrin

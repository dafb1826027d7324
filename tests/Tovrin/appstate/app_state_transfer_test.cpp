// The end of a dropped copy or move: the browsed folder listed again only
// when the drop touched it (a dropped file's folder or the destination, links
// resolved) and only in the browser, the Moment Watches after a move, and
// nothing after a cancel or a failure, a late report included.
#include "Tovrin/appstate/fileactions/file_actions_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "tests/Tovrin/appstate/app_state_file_mutation_fixture.h"
#include "tests/support/event_wait.h"
#include "tests/support/recording_file_actions.h"

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Phase = FileTransferPresentation::Phase;

// Drops run against a recording file service that a test can make hold its answer, fail, or
// succeed. What the state does afterwards is read from the transfer presentation, the listing's
// load generation and the count of tag-dependent refreshes.
class TransferTest : public test::FileMutationTest {
protected:
    // The initializer of m_files has already run when this body does, so the service handed over
    // is not null.
    TransferTest() { m_services.inputs.fileActionService = m_files; }

    // One drop to its answer; none while the file actions hold it.
    std::optional<bool> drop(const std::vector<fs::path>& urls, const fs::path& destination,
                             LibraryDropOperation operation) {
        // Shared with the callback, because a held drop is answered after this helper has
        // returned; a captured local would be gone by then.
        auto answer = std::make_shared<std::optional<bool>>();
        // Taken before the drop, so the wait below ends on a newly held call even if earlier ones
        // are still in the list.
        const std::size_t held = m_files->held.size();
        state().fileActions().transferDroppedItems(urls, destination, operation, [answer](bool ok) { *answer = ok; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer->has_value() || m_files->held.size() > held; }, test::eventWaitMs()));
        return *answer;
    }

    std::shared_ptr<test::RecordingFileActions> m_files = std::make_shared<test::RecordingFileActions>();
};

// These are questions about paths alone: nothing is dropped, and the test never writes x.mov,
// y.mov or z.mov.
TEST_F(TransferTest, TheDropTouchesTheCurrentFolderThroughEitherEndWithLinksResolved) {
    fs::create_directories(m_folder / "elsewhere");
    fs::create_directory_symlink(m_media, m_folder / "linked media");
    load({"a.mov"});
    struct Case {
        std::vector<fs::path> urls;
        fs::path destination;
        bool touches;
    };
    // Either end is enough. In the fifth row the destination is another folder and just the second
    // of the two files lies in the shown one, through the link. The row with ".." leads back to
    // the shown folder by a detour.
    const Case cases[] = {
        {{m_media / "a.mov"}, m_other, true},                       // out of the shown folder
        {{m_folder / "elsewhere" / "x.mov"}, m_media, true},        // into it
        {{m_folder / "elsewhere" / "x.mov"}, m_folder / "linked media", true},
        {{m_folder / "elsewhere" / "x.mov"}, m_media / "Other" / "..", true},
        {{m_folder / "elsewhere" / "x.mov", m_folder / "linked media" / "y.mov"}, m_other, true},
        {{m_folder / "elsewhere" / "x.mov"}, m_other, false},       // between two other folders
        {{m_other / "z.mov"}, m_folder / "elsewhere", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(state().fileActions().dropTouchesCurrentFolder(c.urls, c.destination), c.touches) << c.destination;
    // The single-folder question resolves links the same way as the drop question.
    EXPECT_TRUE(state().fileActions().isCurrentFolder(m_folder / "linked media"));
    EXPECT_FALSE(state().fileActions().isCurrentFolder(m_other));
}

TEST_F(TransferTest, ACompletedDropReloadsTheShownFolderOnlyWhenItTouchedItInTheBrowser) {
    fs::create_directories(m_folder / "elsewhere");
    load({"a.mov", "b.mov"});
    struct Case {
        const char* label;
        std::vector<fs::path> urls;
        fs::path destination;
        LibraryDropOperation operation;
        ViewerMode mode;
        bool reloads;
    };
    const Case cases[] = {
        {"move out of the shown folder", {m_media / "a.mov", m_media / "b.mov"}, m_other, LibraryDropOperation::move,
         ViewerMode::browser, true},
        {"copy between other folders", {m_folder / "elsewhere" / "x.mov"}, m_other, LibraryDropOperation::copy,
         ViewerMode::browser, false},
        {"copy into the shown folder", {m_folder / "elsewhere" / "x.mov"}, m_media, LibraryDropOperation::copy,
         ViewerMode::browser, true},
        {"move while a viewer shows", {m_media / "a.mov"}, m_other, LibraryDropOperation::move, ViewerMode::video,
         false},
    };
    // The rows share one state, so each compares its counters with the values read just before its
    // own drop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        state().browserPresentation().setViewerMode(c.mode);
        const std::int64_t generation = state().browserListing().loadGeneration();
        const int refreshes = m_controllers->tagDependentRefreshes;
        EXPECT_EQ(drop(c.urls, c.destination, c.operation), true);
        // The strip says completed only once the folder has followed.
        EXPECT_EQ(state().fileActions().fileTransferPresentation()->phase, Phase::completed);
        // Read right after the answer, so a reload has to be under way by then. Only a rise is
        // checked, not its size.
        EXPECT_EQ(state().browserListing().loadGeneration() > generation, c.reloads);
        // The tag-dependent watches follow moved files, not copies.
        EXPECT_EQ(m_controllers->tagDependentRefreshes - refreshes, c.operation == LibraryDropOperation::move ? 1 : 0);
        state().browserPresentation().setViewerMode(ViewerMode::browser);
    }
}

TEST_F(TransferTest, ACancelledOrFailedDropReloadsNothingAndALateReportChangesNothing) {
    load({"a.mov"});
    // Read once and compared at the very end, so it covers both the cancelled and the failed drop.
    const std::int64_t generation = state().browserListing().loadGeneration();

    m_files->holdAnswers = true;
    // No value means the service holds the call. That keeps the transfer running while the cancel
    // and the reports are played in by hand.
    EXPECT_EQ(drop({m_media / "a.mov"}, m_other, LibraryDropOperation::move), std::nullopt);
    const auto& call = m_files->calls.at(0);
    state().fileActions().cancelFileTransfer();
    call.progress({FileTransferOperation::move, m_other.string(), 1, 0, 10, 5, std::string("a.mov")});
    // Lets a queued report arrive before the check; without it the phase could look right just
    // because the report was still waiting.
    QCoreApplication::processEvents();
    EXPECT_EQ(state().fileActions().fileTransferPresentation()->phase, Phase::cancelling);
    // The cancel request alone leaves the phase at cancelling. It becomes cancelled once the
    // service ends the call with this error.
    test::RecordingFileActions::finish(*m_files->held.at(0), {}, std::make_exception_ptr(CancellationError()));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return state().fileActions().fileTransferPresentation()->phase == Phase::cancelled; },
                        test::eventWaitMs()));
    call.progress({FileTransferOperation::move, m_other.string(), 1, 1, 10, 10, std::nullopt});
    QCoreApplication::processEvents();
    EXPECT_EQ(state().fileActions().fileTransferPresentation()->phase, Phase::cancelled);
    // A cancel is not a failure, so no message is raised for it.
    EXPECT_FALSE(state().fileActions().moveErrorMessage().has_value());

    m_files->held.clear();
    m_files->holdAnswers = false;
    m_files->failure = std::make_exception_ptr(std::runtime_error("disk full"));
    // False is a real answer, unlike the empty one above: the drop ran and failed.
    EXPECT_EQ(drop({m_media / "a.mov", m_media / "b.mov"}, m_other, LibraryDropOperation::move), false);
    EXPECT_EQ(state().fileActions().fileTransferPresentation()->phase, Phase::failed);
    // The user sees a general text with a code; the service's own "disk full" is not part of it.
    EXPECT_EQ(state().fileActions().moveErrorMessage(),
              "The dropped files or folders could not be moved safely.\n\nCode: TVR-FIL-0004");
    EXPECT_EQ(state().browserListing().loadGeneration(), generation);
    EXPECT_EQ(m_controllers->tagDependentRefreshes, 0);
}

}  // namespace
}  // namespace tovrin

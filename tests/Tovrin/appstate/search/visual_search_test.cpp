// Visual Search per folder and the reconnection of a moved monitored folder,
// over a real library database: the confirmation flow with a deferred
// request, the capability change and its wake-ups, and the identity cases.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_navigation.h"
#include "Tovrin/appstate/search/image_file_chooser.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/files/filesystem_resource_identity_evidence.h"
#include "Tovrin/library/library.h"
#include "Tovrin/visualsearch/indexing/image_embedding_service.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/injected_volumes.h"
#include "tests/support/temp_folder.h"

#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace visual_search_test {

namespace fs = std::filesystem;
// Processes events until the future is finished, since the state's work may need the event loop to
// go on. EXPECT is used because ASSERT cannot stand in a function that returns a value. result()
// rethrows an exception kept in the future and blocks if the future is still unfinished after the
// wait.
template <typename T>
T awaited(QFuture<T> future) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, test::eventWaitMs()));
    return future.result();
}
// Overload resolution prefers this plain function for QFuture<void>, which has no value to return.
// It only waits for the end: an exception kept in the future is not rethrown here.
void awaited(QFuture<void> future) { EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, test::eventWaitMs())); }

// Records the searches by a reference image and ignores the other calls, so an empty list means
// that no such search was asked for.
class References final : public SearchControllerCalls {
public:
    void searchTranscripts(SearchController, const std::string&, const std::string&, bool) override {}
    void searchVisualText(const std::string&, const fs::path&, const std::set<VisualEmbeddingCandidateKind>&, bool,
                          bool) override {}
    void searchVisualReference(const fs::path& reference, MediaKind, std::optional<double> time,
                               std::optional<std::string>, const fs::path&,
                               const std::set<VisualEmbeddingCandidateKind>& kinds, bool, bool) override {
        // Gives the file name, the time only if there is one, and the number of kinds. clip.mov at
        // 12.7 with two kinds reads "clip.mov at 12 2 kinds", as int drops the fraction.
        searches.push_back(reference.filename().string() + (time ? " at " + std::to_string(int(*time)) : "") + " " +
                           std::to_string(kinds.size()) + " kinds");
    }
    void clear(SearchController) override {}
    void handleCorpusChange(const TranscriptCorpusChange&) override {}
    void refreshTagDependentWatches() override {}
    std::vector<std::string> searches;
};

// The wake-ups in their order, with what the state knew at each.
class Wakes final : public FolderIntelligenceWakeCalls {
public:
    // Takes the pointer by reference, because it is still null when the fixture constructs this
    // object. Through the reference the wake-ups see whichever state the fixture points to later;
    // a copy would stay null.
    explicit Wakes(const AppState*& state) : m_state(state) {}
    QFuture<void> reloadObservedRoots() override {
        // The number of enabled folders at this moment shows whether the state had taken in the
        // change before it asked for the roots to be read again.
        calls.push_back("reloadRoots " + std::to_string(m_state->search().visualSearchEnabledDirectories().size()));
        // The call is recorded before it fails, so a test can see both that it was made and what
        // followed.
        if (failsReload) return QtFuture::makeExceptionalFuture(std::make_exception_ptr(std::runtime_error("watch")));
        return QtFuture::makeReadyFuture();
    }
    void wakeImageEmbeddings() override { calls.push_back("wakeImageEmbeddings"); }
    std::vector<std::string> calls;
    bool failsReload = false;

private:
    const AppState*& m_state;
};

// Has one folder with one image, and the state enters it through a symbolic link. m_view is
// declared before m_wakes, which keeps a reference to it, and m_state comes last so that it is
// destroyed before the objects it uses.
class AppStateVisualSearchTest : public ::testing::Test {
protected:
    AppStateVisualSearchTest() {
        fs::create_directories(m_trips);
        std::ofstream(m_trips / "barn.jpg") << "x";
        // The link makes the path the user sees differ from the resolved one, so the tests can
        // tell which of the two is shown, stored or compared.
        fs::create_symlink(m_trips, m_link);
        m_state = m_services.makeState();
        // Has to be set before the wake calls are installed below, because reloadObservedRoots
        // reads the state through this pointer.
        m_view = m_state.get();
        m_state->search().setSearchControllerCalls(m_references);
        m_state->search().setFolderIntelligenceWakeCalls(m_wakes);
        m_state->locationsDestination().setCurrentFolder(m_link);
    }
    // Reads the library and not the state, so the tests can compare what was stored with what the
    // state believes.
    std::set<std::string> enabledInLibrary() const {
        return m_services.library->enabledDirectoryPaths(LibraryStore::kVisualSearchCapability);
    }
    std::string canonicalTrips() const { return fs::canonical(m_trips).string(); }

    test::TempFolder m_folder;
    fs::path m_trips = m_folder / "Trips";
    fs::path m_link = m_folder / "Trips link";
    test::AppStateServices m_services{m_folder / "support", m_folder / "config", {.takesLease = false}};
    std::shared_ptr<References> m_references = std::make_shared<References>();
    const AppState* m_view = nullptr;
    std::shared_ptr<Wakes> m_wakes = std::make_shared<Wakes>(m_view);
    std::unique_ptr<AppState> m_state;
};

TEST_F(AppStateVisualSearchTest, FindVisuallySimilarAsksOnceThenRunsAfterTheFolderIsOn) {
    // Visual Search is still off for the folder, so the future finishes without a search and the
    // request is kept until the confirmation.
    awaited(m_state->search().findVisuallySimilar(m_trips / "barn.jpg", MediaKind::image, false));
    EXPECT_TRUE(m_references->searches.empty());
    // The folder is kept as it was entered, through the link, and the title takes its name from
    // there. Only the library gets the resolved path.
    ASSERT_EQ(m_state->search().pendingVisualSearchEnableDirectory(), m_link);
    ASSERT_TRUE(m_state->search().pendingVisualSearchRequest());
    EXPECT_FALSE(m_state->search().pendingVisualSearchRequest()->imagesOnly);
    EXPECT_EQ(m_state->search().visualSearchEnableTitle(), "Turn on Visual Search for \u201CTrips link\u201D?");
    EXPECT_EQ(m_state->search().visualSearchEnableButtonTitle(), "Turn On and Find Similar");
    const std::string message = m_state->search().visualSearchEnableMessage();
    // rfind at position 0 checks how the message begins, and the finds below look for single
    // phrases, so the wording in between is free to change.
    EXPECT_EQ(message.rfind("Find Visually Similar needs Visual Search for this folder.\n\nTovrin will analyze", 0), 0u);
    EXPECT_NE(message.find("already in \u201CTrips link\u201D and"), std::string::npos);
    EXPECT_NE(message.find("stays on this computer"), std::string::npos);
    EXPECT_NE(message.find("Tovrin\u2019s data folder"), std::string::npos);

    awaited(m_state->search().confirmVisualSearchEnable());
    EXPECT_EQ(m_state->search().pendingVisualSearchEnableDirectory(), std::nullopt);
    EXPECT_EQ(enabledInLibrary(), std::set<std::string>{canonicalTrips()}) << "stored with its links resolved";
    EXPECT_TRUE(m_state->search().isCurrentFolderVisualSearchEnabled()) << "reached through the link, still on";
    // The deferred request ran by itself after the confirmation. It was not limited to images, so
    // both kinds are searched.
    EXPECT_EQ(m_references->searches, std::vector<std::string>{"barn.jpg 2 kinds"});
    EXPECT_EQ(m_state->search().searchScope(), SearchScope::images);
    EXPECT_EQ(m_wakes->calls, (std::vector<std::string>{"reloadRoots 1", "wakeImageEmbeddings"}))
        << "the roots read again after the enabled folders, then the indexing";

    // Now on: the next request runs at once, an image in the all scope for still images only.
    m_state->search().setSearchScope(SearchScope::all);
    awaited(m_state->search().searchVisuallyByImage(m_trips / "barn.jpg"));
    // Only the last entry is compared, because the search from the first half of the test is still
    // in the list. One kind here against two there shows the limit to still images.
    EXPECT_EQ(m_references->searches.back(), "barn.jpg 1 kinds");
    EXPECT_TRUE(m_state->search().visualDropImagesOnly());
}

TEST_F(AppStateVisualSearchTest, AFailedChangeShowsTheMessageAndRunsNothing) {
    awaited(m_state->search().findVisuallySimilar(m_trips / "barn.jpg", MediaKind::image, false));
    // Closing the library under the running state makes the write of the confirmation fail, while
    // the request from the line before is still waiting.
    m_services.library->checkpointAndClose();
    awaited(m_state->search().confirmVisualSearchEnable());
    EXPECT_EQ(m_state->desktop().lastErrorMessage(), "Visual Search could not be changed for this folder.");
    EXPECT_TRUE(m_references->searches.empty());
    EXPECT_EQ(m_state->search().pendingVisualSearchRequest(), std::nullopt) << "the request is dropped";
    // Nothing was stored, so there are no new roots to read and nothing to index.
    EXPECT_TRUE(m_wakes->calls.empty());
}

TEST_F(AppStateVisualSearchTest, TheToggleAsksToTurnOnAndTurnsOffAtOnce) {
    awaited(m_state->search().toggleFolderVisualSearch(m_link));
    // The toggle carries no search request, so the title names no folder, the button promises no
    // search and the message begins directly with the analysis.
    EXPECT_EQ(m_state->search().visualSearchEnableTitle(), "Turn on Visual Search?");
    EXPECT_EQ(m_state->search().visualSearchEnableButtonTitle(), "Turn On Visual Search");
    EXPECT_EQ(m_state->search().visualSearchEnableMessage().rfind("Tovrin will analyze", 0), 0u);
    awaited(m_state->search().confirmVisualSearchEnable());
    EXPECT_EQ(enabledInLibrary().size(), 1u);

    // Set only now, after the folder was turned on, so that the failure meets the turning off
    // alone.
    m_wakes->failsReload = true;
    awaited(m_state->search().toggleFolderVisualSearch(m_link));
    EXPECT_EQ(m_state->search().pendingVisualSearchEnableDirectory(), std::nullopt) << "no confirmation to turn off";
    EXPECT_TRUE(enabledInLibrary().empty());
    EXPECT_TRUE(m_state->search().visualSearchEnabledDirectories().empty());
    EXPECT_EQ(m_wakes->calls.back(), "wakeImageEmbeddings") << "a failed root reload does not stop the change";
}

TEST_F(AppStateVisualSearchTest, CandidateKindsAndTheStateOwnWakeOfTheIndexing) {
    m_state->browserPresentation().setMediaFilters({MediaFilter::audio});
    // Visual Search covers images and videos. A filter for audio leaves neither, and the result is
    // an empty set and not a fallback to both.
    EXPECT_TRUE(m_state->search().visualSearchCandidateKinds().empty());
    m_state->browserPresentation().setMediaFilters({MediaFilter::videos});
    EXPECT_EQ(m_state->search().visualSearchCandidateKinds(), std::set<MediaKind>{MediaKind::video});
    m_state->browserPresentation().setMediaFilters({});

    // The default wake: a running worker is asked to restart.
    m_state->search().setFolderIntelligenceWakeCalls(nullptr);
    ImageEmbeddingService& images = *m_state->imageEmbeddings();
    // An empty handle is enough to pass for a running worker, since it is the presence of a task
    // that counts. The wake must then ask that worker to restart.
    images.setWorkerTask(TaskHandle());
    // A reason left over from an earlier run. The wake has to clear it, or the service would go on
    // reporting a deferral that no longer holds.
    images.setSettledDeferralReason(IntelligenceDeferralReason::playbackActive);
    EXPECT_TRUE(awaited(m_state->search().setVisualSearchEnabled(m_link, true, false)));
    EXPECT_TRUE(images.restartRequested());
    EXPECT_EQ(images.settledDeferralReason(), std::nullopt);
    // Takes the pretended worker out again before the state is destroyed.
    images.setWorkerTask(std::nullopt);
}

// Answers each dialog with the next file (none: cancelled).
class Chooser final : public ImageFileChooser {
public:
    void chooseImage(Done done) override {
        ++shown;
        // Answers before chooseImage returns, so the effect of a cancel can be checked straight
        // after the call, without waiting.
        done(answer);
    }
    std::optional<fs::path> answer;
    int shown = 0;
};

TEST_F(AppStateVisualSearchTest, AChosenImageSearchesAndACancelFocusesTheSearchField) {
    // Turned on beforehand, so that the chosen image is searched at once and does not stop at the
    // confirmation.
    awaited(m_state->search().setVisualSearchEnabled(m_link, true, false));
    m_state->search().chooseImageForVisualSearch();  // no chooser installed: nothing
    auto chooser = std::make_shared<Chooser>();
    m_state->search().setImageFileChooser(chooser);
    // Compared as a difference, so the test does not depend on how many requests were made before.
    const std::int64_t focus = m_state->search().browserSearchFocusRequest();
    m_state->search().chooseImageForVisualSearch();
    EXPECT_EQ(m_state->search().browserSearchFocusRequest(), focus + 1);
    EXPECT_TRUE(m_references->searches.empty());

    chooser->answer = m_trips / "barn.jpg";
    m_state->search().setSearchScope(SearchScope::images);
    m_state->search().chooseImageForVisualSearch();
    // chooseImageForVisualSearch returns nothing to wait on, so the recorded search itself marks
    // the end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_references->searches.empty(); }, test::eventWaitMs()));
    EXPECT_EQ(m_references->searches, std::vector<std::string>{"barn.jpg 2 kinds"})
        << "in the images scope the media filters decide the kinds";
    EXPECT_FALSE(m_state->search().visualDropImagesOnly());
    // The cancelled dialog and the answered one. The call made before a chooser was installed is
    // not among them.
    EXPECT_EQ(chooser->shown, 2);
}

// ---- Reconnection

class AppStateReconnectionTest : public AppStateVisualSearchTest {
protected:
    // Adds the two folders a user may choose: m_moved, whose identity the saved record can carry,
    // and m_stranger, a different folder on the same volume.
    AppStateReconnectionTest() {
        fs::create_directories(m_moved);
        fs::create_directories(m_stranger);
    }
    // A record at the saved path with these parts of the identity.
    void record(bool volume, bool resource, bool relative) {
        // The identity is read from m_moved but saved under m_saved, which makes m_moved the
        // folder that used to be at the saved path. The parts left out stay empty in the record.
        const auto evidence = *FilesystemResourceIdentityEvidence::forURL(m_moved, *m_volumes);
        LibraryDirectoryRegistration registration;
        if (volume) registration.volumeIdentifier = evidence.volumeIdentifier;
        if (resource) registration.fileResourceIdentifier = evidence.fileResourceIdentifier;
        // Deliberately not where m_moved lies on the volume, so a record with this part cannot
        // match it.
        if (relative) registration.volumeRelativePath = "Old/Place";
        m_services.library->registerMonitoredDirectory(m_saved, registration, std::chrono::system_clock::now());
    }
    std::optional<LibraryMonitoredDirectory> row(const std::string& path) const {
        std::optional<LibraryMonitoredDirectory> found;
        m_services.library->read([&](Connection& c) { found = LibraryStore::monitoredDirectoryAtPath(c, path); });
        return found;
    }
    // The volume facts have to be replaced before makeState. The caller owns the state, and m_view
    // is only a plain pointer moved to the newest one, so that the shared m_wakes counts the
    // folders of that state.
    std::unique_ptr<AppState> stateOver(std::shared_ptr<const VolumeFactsProvider> volumes) {
        m_services.inputs.volumeFacts = std::move(volumes);
        auto state = m_services.makeState();
        state->search().setFolderIntelligenceWakeCalls(m_wakes);
        m_view = state.get();
        return state;
    }

    fs::path m_moved = m_folder / "Moved Here";
    fs::path m_stranger = m_folder / "Stranger";
    std::string m_saved = "/media/gone/Old Place";
    std::shared_ptr<InjectedVolumeFacts> m_volumes = test::volumeAt(m_folder.path(), true);
};

TEST_F(AppStateReconnectionTest, TheChosenFolderMustProveToBeTheSavedOne) {
    struct Case {
        const char* what;
        bool volume, resource, relative;
        fs::path chosen;
        std::optional<std::string> message;  // none: reconnected
    };
    // The parts present in the record must match, and a part that was not saved is not held
    // against the folder. In the second case the volume is right but the saved "Old/Place" is not
    // where the folder lies, so it is refused. With neither a resource identifier nor a relative
    // path any folder of the volume will do, and without a volume any folder at all.
    const Case cases[] = {
        {"another folder of the same volume", true, true, false, m_stranger,
         "That folder does not match the saved volume. Tovrin kept the original library data unchanged."},
        {"the relative path differs", true, false, true, m_moved,
         "That folder does not match the saved volume. Tovrin kept the original library data unchanged."},
        {"the same folder", true, true, false, m_moved, std::nullopt},
        {"a record without a volume takes any folder", false, false, false, m_stranger, std::nullopt},
        {"a volume alone takes any folder of it", true, false, false, m_stranger, std::nullopt},
    };
    auto state = stateOver(m_volumes);
    for (const Case& c : cases) {
        // One state and one library serve the cases in turn, so the table is emptied first. The
        // last two cases both end at m_stranger, and a row left by the first of them would make
        // the second pass by itself.
        m_services.library->write([&](Connection& db) { db.execute("DELETE FROM monitored_directories"); });
        record(c.volume, c.resource, c.relative);
        state->desktop().setLastErrorMessage(std::nullopt);
        m_wakes->calls.clear();
        const bool moved = awaited(state->locationsNavigation().reconnectMonitoredDirectory(m_saved, c.chosen));
        EXPECT_EQ(moved, !c.message) << c.what;
        // Also checks the successful cases, where the message must still be the empty one set
        // above.
        EXPECT_EQ(state->desktop().lastErrorMessage(), c.message) << c.what;
        const std::string target = fs::canonical(c.chosen).string();
        if (c.message) {
            EXPECT_TRUE(row(m_saved)) << c.what << ": the record stays";
            EXPECT_TRUE(m_wakes->calls.empty()) << c.what;
            // After a refusal there is no row at the chosen folder, so the checks below apply only
            // to a record that moved.
            continue;
        }
        const auto moved_row = row(target);
        ASSERT_TRUE(moved_row) << c.what;
        // Reconnecting moves the record but does not by itself mark the folder as available.
        EXPECT_EQ(moved_row->availability, LibraryDirectoryAvailability::offline) << c.what;
        EXPECT_TRUE(moved_row->bookmark) << c.what;
        // The record was moved and not copied: the saved path has no row any more.
        EXPECT_FALSE(row(m_saved)) << c.what;
        EXPECT_EQ(m_wakes->calls.back(), "wakeImageEmbeddings") << c.what;
    }
}

TEST_F(AppStateReconnectionTest, WithoutEvidenceOrAValidPathNothingChanges) {
    // The record has both identifiers, so the refusal below can only come from what is known about
    // the chosen folder.
    record(true, true, false);
    // A volume with neither a UUID nor a fallback identifier.
    VolumeFacts bare{fs::canonical(m_folder.path()).string(), std::nullopt, true, false, "", std::nullopt};
    auto state = stateOver(std::make_shared<InjectedVolumeFacts>(std::vector<VolumeFacts>{bare}));
    EXPECT_FALSE(awaited(state->locationsNavigation().reconnectMonitoredDirectory(m_saved, m_moved)));
    EXPECT_EQ(state->desktop().lastErrorMessage(), "Linux did not provide enough identity evidence for that folder.");
    EXPECT_TRUE(row(m_saved));

    // This state has full volume facts, so evidence is not what is missing now: the saved path is
    // relative, and that alone makes the call fail.
    auto checked = stateOver(m_volumes);
    EXPECT_FALSE(awaited(checked->locationsNavigation().reconnectMonitoredDirectory("relative/path", m_moved)));
    EXPECT_EQ(checked->desktop().lastErrorMessage(), "Tovrin could not reconnect this folder.");
    // The record under the real saved path is untouched by a call that named another one.
    EXPECT_TRUE(row(m_saved));
}

}  // namespace visual_search_test
}  // namespace tovrin

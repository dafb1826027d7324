// Forgetting a folder's library data from the state, over the real library,
// transcript and image vector stores of a temporary folder: the job and its
// texts, the traces that go, a failed removal kept for the launch, the
// launch's resume of one or several intents, the UI-testing mode that skips
// it, the reload after success (and its observation failing), a gone host,
// and the vector counts with and without Visual Search.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_places.h"
#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/appstate/values/folder_load.h"
#include "Tovrin/database/database.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/library/library.h"
#include "Tovrin/transcripts/transcript_store.h"
#include "Tovrin/visualsearch/visualsearch.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <set>

namespace tovrin {
namespace library_forgetting_test {

namespace fs = std::filesystem;

// Waits by running the event loop, so work that needs the main thread to finish can still do so;
// calling result() straight away would block it. A timeout only records a failed expectation: the
// code then goes on to result(), which blocks until the future has an answer.
template <typename T>
T answerOf(QFuture<T> future) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, test::eventWaitMs()));
    return future.result();
}

// The counterpart for futures without a value. After a timeout it records the failure and returns,
// with the work possibly still running.
void finish(QFuture<void> future) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, test::eventWaitMs()));
}

// Two vectors of the folder and one of another in the vector database at file.
void publishVectors(const fs::path& file, const std::string& directoryID) {
    // Works on the file directly, without a state or a service. Tests call it before makeState, so
    // the vectors are already there when the state starts.
    ImageVectorRepository images(file);
    const auto space = EmbeddingSpaceIdentity::make("recipe", 2);
    const std::pair<std::string, std::string> rows[] = {{"x", directoryID}, {"y", directoryID}, {"z", "other-folder"}};
    // The rows share one unit vector, since the tests only count rows per folder. With directoryID
    // "f" the counts are f: 2 and other-folder: 1; the single foreign row shows whether a removal
    // kept to its own folder.
    for (const auto& [asset, directory] : rows)
        images.publish({asset, "r", directory, directory, asset + "#still-image-v1", VisualEmbeddingCandidateKind::stillImage,
                        std::nullopt},
                       NormalizedEmbedding::make({1, 0}, space, 0.001), std::chrono::system_clock::now());
}

// Each test gets a fresh temporary root. The usual order is makeServices, then monitor or
// publishVectors to fill the stores, then makeState, and only then the helpers that read m_state.
// Tests looping over cases call makeServices again, so that no intent, job or vector leaks from
// one case into the next.
class LibraryForgettingTest : public ::testing::Test {
protected:
    // The body runs after the member initializers, so XDG_DATA_HOME already points into the
    // temporary root when the first services are built.
    LibraryForgettingTest() { makeServices({}); }

    // Services over an empty support folder and vector store, the initial folder "Shown".
    void makeServices(test::AppStateServices::Options options) {
        // The state goes before the services it was made from, and both go before their folders
        // are deleted, so that nothing still uses a store whose files disappear.
        m_state.reset();
        m_services.reset();
        // Only the support, data and config folders are emptied. "Library" and "Shown" keep their
        // contents across calls, which is why the create calls below must accept folders that
        // already exist.
        fs::remove_all(m_root / "support");
        fs::remove_all(m_root / "data");
        fs::remove_all(m_root / "config");
        fs::create_directories(m_root / "Library" / "A");
        fs::create_directories(m_root / "Library" / "B");
        fs::create_directories(m_root / "Shown");
        m_services = std::make_unique<test::AppStateServices>(m_root / "support", m_root / "config", options);
        // canonical() needs an existing path, so this follows the folder creation. It also
        // resolves symbolic links in the temporary path, which lets tests compare folders by plain
        // equality with the paths they canonicalize themselves.
        m_services->inputs.favorites = {FavoriteLocation::fromURL(fs::canonical(m_root / "Shown"))};
    }

    // Changes to m_services->inputs count only when made before this call. The returned reference
    // is valid until the state is reset or replaced, including by makeServices.
    AppState& makeState(AppRuntimeMode mode = AppRuntimeMode::production) {
        m_services->inputs.runtimeMode = mode;
        m_state = m_services->makeState();
        return *m_state;
    }

    // A monitored folder of the library, with its identifier.
    std::string monitor(const char* name) {
        // Turning a capability on is what creates the folder record here. Without such a record a
        // forget fails, as the "a missing folder record" case below relies on.
        const fs::path folder = fs::canonical(m_root / "Library" / name);
        return m_services->library->setCapability(LibraryStore::kTranscriptionCapability, true, folder.string(), {},
                                                  std::chrono::system_clock::now());
    }
    // Reads the stored intent through the library and not through the state, so it also works once
    // the state is gone. A finished forget still has its intent, at the completed stage; nullopt
    // means that none was written.
    std::optional<LibraryForgetIntent> intentOf(const std::string& id) const {
        std::optional<LibraryForgetIntent> intent;
        m_services->library->read([&](Connection& c) { intent = LibraryStore::forgetIntentForDirectory(c, id); });
        return intent;
    }
    // Filters by title because the activity center may hold other work too. The records are copies
    // taken at the time of the call, so a test must call again to see a later job. Needs a living
    // m_state.
    std::vector<BackgroundActivityRecord> forgetJobs() const {
        std::vector<BackgroundActivityRecord> out;
        for (const auto& record : m_state->backgroundActivities().records())
            if (record.title == "Forget Library Data") out.push_back(record);
        return out;
    }
    // The phases the running forget jobs showed, from now on.
    std::shared_ptr<std::set<std::string>> watchPhases() {
        // The set is shared between the observer and the test, so either may outlive the other.
        // Being a set, it folds repeated notifications of one phase into one entry. It must be
        // installed before the job starts, because a phase counts only while its record is active.
        auto phases = std::make_shared<std::set<std::string>>();
        m_state->backgroundActivities().addObserver([state = m_state.get(), phases] {
            for (const auto& record : state->backgroundActivities().records())
                if (record.title == "Forget Library Data" && record.isActive() && record.phase) phases->insert(*record.phase);
        });
        return phases;
    }
    fs::path supportVectors() const { return m_root / "support" / ImageVectorRepository::kDatabaseFileName; }
    // Where a store would lie under the user's data folder. m_data redirects that folder into the
    // temporary root, so the tests can fill it and check that the state leaves it alone.
    fs::path defaultVectors() const { return m_root / "data" / "Tovrin" / ImageVectorRepository::kDatabaseFileName; }

    // The order of these members matters. m_root comes first because m_data is built from it, and
    // destruction runs backwards: state, services, environment, then the folder itself.
    test::TempFolder m_root;
    test::ScopedEnvironment m_data{"XDG_DATA_HOME", (m_root / "data").string()};
    std::unique_ptr<test::AppStateServices> m_services;
    std::unique_ptr<AppState> m_state;
};

TEST_F(LibraryForgettingTest, WithoutTheStoresNothingStartsAndTheStateSaysWhy) {
    struct Case {
        const char* name;
        bool withLibrary;
        bool transcriptsOpen;
    };
    // Each case takes away exactly one of the two stores, so either one missing must be enough to
    // refuse the forget.
    for (const Case& c : {Case{"no library store", false, true}, Case{"no transcript store", true, false}}) {
        SCOPED_TRACE(c.name);
        makeServices({.withLibrary = c.withLibrary});
        if (!c.transcriptsOpen) {
            // A transcript database that cannot be opened: a folder where the file should be.
            fs::create_directories(m_root / "blocked" / TranscriptStore::kDatabaseFileName);
            m_services->transcription = std::make_shared<TranscriptionCoordinator>(
                nullptr, m_services->fileCatalog, m_services->fileActions, m_services->scheduler,
                [file = m_root / "blocked" / TranscriptStore::kDatabaseFileName] { return std::make_shared<TranscriptStore>(file); },
                [library = m_services->library] { return library; }, m_services->defaults,
                TranscriptionCoordinator::defaultBookmarkResolver);
            // The inputs hold their own pointer to the coordinator, so replacing the one in
            // m_services alone would not reach the state made below.
            m_services->inputs.transcription = m_services->transcription;
        }
        AppState& state = makeState();
        EXPECT_EQ(state.intelligence().makeLibraryDataRetentionService(), nullptr);
        EXPECT_FALSE(answerOf(state.intelligence().forgetLibraryData("some-folder")));
        // This text differs from the one for a removal that started and failed. Together with the
        // empty job list it shows that the forget was refused before any job was registered.
        EXPECT_EQ(state.desktop().lastErrorMessage(), "Tovrin’s retained-library stores are unavailable.");
        EXPECT_TRUE(forgetJobs().empty());
    }
}

TEST_F(LibraryForgettingTest, AForgetRemovesTheRetainedDataAndReloadsTheShownFolder) {
    const std::string id = monitor("A");
    const fs::path folder = fs::canonical(m_root / "Library" / "A");
    std::ofstream(folder / "clip.mov") << "media";
    std::ofstream(folder / "clip.mov.transcript.json") << "{}";
    publishVectors(supportVectors(), id);
    AppState& state = makeState();
    state.locationsPlaces().noteRecentLocation(folder);
    // A path below the forgotten folder. It need not exist on disk, and it must leave the recents
    // together with its parent.
    state.locationsPlaces().noteRecentLocation(folder / "Sub");
    const fs::path shown = fs::canonical(m_root / "Shown");
    state.locationsPlaces().noteRecentLocation(shown);
    // The folder is loaded before later.txt is written, so that the file can appear in the listing
    // only through a second load.
    ASSERT_EQ(answerOf(state.browserListing().loadFolder(shown)), FolderLoadOutcome::loaded);
    // Only a reload of the shown folder lists it.
    std::ofstream(shown / "later.txt") << "x";

    const auto phases = watchPhases();
    EXPECT_TRUE(answerOf(state.intelligence().forgetLibraryData(id)));
    // Comparing the whole set also rules out any additional phase while the job ran.
    EXPECT_EQ(*phases, std::set<std::string>{"Removing retained app data…"});
    EXPECT_EQ(state.desktop().lastErrorMessage(), std::nullopt);
    const auto jobs = forgetJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].kind, BackgroundActivityKind::intelligence);
    EXPECT_EQ(jobs[0].magnitude, "A");
    EXPECT_EQ(jobs[0].state, BackgroundActivityState::succeeded);
    EXPECT_EQ(jobs[0].message, "Retained library data was removed. Media and transcript sidecars were unchanged.");
    EXPECT_EQ(jobs[0].recoverySuggestion, std::nullopt);
    EXPECT_FALSE(jobs[0].capabilities.canCancel || jobs[0].capabilities.canPause || jobs[0].capabilities.canRetry);

    EXPECT_EQ(intentOf(id)->stage, LibraryForgetStage::completed);
    // Three vectors went in and one is left. The forgotten folder has no entry at all, rather than
    // one with a count of zero.
    EXPECT_EQ(answerOf(state.intelligence().retainedVisualVectorCounts()),
              (std::map<std::string, std::int64_t>{{"other-folder", 1}}));
    EXPECT_EQ(state.locationsPlaces().recentLocations(), std::vector<fs::path>{shown});
    EXPECT_EQ(state.locationsDestination().currentFolder(), shown);
    bool listed = false;
    for (const FileItem& item : state.browserListing().folderSnapshot().items)
        listed = listed || item.displayName == "later.txt";
    EXPECT_TRUE(listed);
    // The media and the sidecar stay as they were.
    EXPECT_TRUE(fs::exists(folder / "clip.mov"));
    EXPECT_TRUE(fs::exists(folder / "clip.mov.transcript.json"));

    // The history holds the settled job.
    state.backgroundActivities().flushHistory();
    // The flush above has to come first, since this reads the file from disk and not the records
    // in memory.
    std::ifstream history(m_root / "support" / BackgroundActivityCenter::kHistoryFileName);
    const std::string text((std::istreambuf_iterator<char>(history)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Retained library data was removed."), std::string::npos);
}

TEST_F(LibraryForgettingTest, AFailedRemovalKeepsItsIntentForTheNextResume) {
    struct Case {
        const char* name;
        bool known;                                // a folder record exists
        std::optional<LibraryForgetStage> stopAt;  // the stage after which the removal fails
        std::optional<std::string> magnitude;
    };
    const Case cases[] = {
        {"a missing folder record", false, std::nullopt, std::nullopt},
        {"after the visual data", true, LibraryForgetStage::visualDataRemoved, "A"},
        {"after the presentation", true, LibraryForgetStage::presentationRemoved, "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeServices({});
        const std::string id = c.known ? monitor("A") : "no-such-folder";
        AppState& state = makeState();
        // The observer is called as the removal reaches each stage, and throwing from it
        // interrupts the removal there. For the case without a stage, comparing with an empty
        // optional is false every time, so nothing is thrown and the failure comes from the
        // missing record alone.
        state.intelligence().setLibraryForgetCheckpointObserver([stop = c.stopAt](LibraryForgetStage stage) {
            if (stage == stop) throw std::runtime_error("interrupted");
        });
        EXPECT_FALSE(answerOf(state.intelligence().forgetLibraryData(id)));
        EXPECT_EQ(state.desktop().lastErrorMessage(),
                  "Tovrin could not finish forgetting this library. It will safely resume later.");
        auto jobs = forgetJobs();
        ASSERT_EQ(jobs.size(), 1u);
        // The magnitude is the folder's name, taken from its record; an unknown identifier
        // therefore gives a job without one.
        EXPECT_EQ(jobs[0].magnitude, c.magnitude);
        EXPECT_EQ(jobs[0].state, BackgroundActivityState::failed);
        EXPECT_EQ(jobs[0].message, "Library data cleanup paused safely.");
        EXPECT_EQ(jobs[0].recoverySuggestion, "Tovrin will resume the retained-data deletion later.");
        // No intent was written for an unknown folder, so there is nothing for the resume part
        // below to pick up.
        if (!c.known) {
            EXPECT_EQ(intentOf(id), std::nullopt);
            continue;
        }
        // The stage is already stored when the observer throws. That is what tells the resume how
        // far the removal came.
        EXPECT_EQ(intentOf(id)->stage, *c.stopAt);

        // The launch's resume finishes it.
        const Uuid failed = jobs[0].id;
        // The throwing observer must go first, or it could stop the resumed removal as well. The
        // error text is cleared next, so that the last check of the loop proves the resume set
        // none.
        state.intelligence().setLibraryForgetCheckpointObserver({});
        state.desktop().setLastErrorMessage(std::nullopt);
        finish(state.intelligence().resumePendingLibraryForgets());
        jobs = forgetJobs();
        ASSERT_EQ(jobs.size(), 2u);
        // The failed job stays in the records beside the new one. Their order is not assumed: the
        // one whose identifier is not the failed job's is the resume's.
        const auto& resumed = jobs[0].id == failed ? jobs[1] : jobs[0];
        EXPECT_EQ(resumed.magnitude, "A");
        EXPECT_EQ(resumed.state, BackgroundActivityState::succeeded);
        EXPECT_EQ(resumed.message, "Pending retained-library deletion finished safely.");
        EXPECT_EQ(intentOf(id)->stage, LibraryForgetStage::completed);
        EXPECT_EQ(state.desktop().lastErrorMessage(), std::nullopt);
    }
}

TEST_F(LibraryForgettingTest, TheResumeNamesItsIntentsAndSaysHowItEnded) {
    struct Case {
        const char* name;
        int intents;
        bool unreadable;  // the intents' table cannot be read
        bool fails;       // each removal fails after its visual data
        std::optional<std::string> magnitude;  // none: no job
        std::string message;
    };
    const Case cases[] = {
        {"none pending", 0, false, false, std::nullopt, ""},
        {"unreadable", 1, true, false, std::nullopt, ""},
        {"one", 1, false, false, "A", "Pending retained-library deletion finished safely."},
        {"two", 2, false, false, "2 libraries", "2 pending retained-library deletions finished safely."},
        {"two failing", 2, false, true, "2 libraries", "Library data cleanup remains paused safely."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeServices({});
        std::vector<std::string> ids;
        for (const char* name : {"A", "B"}) {
            // Stops after the wanted number: 0 leaves the list empty, 1 takes only "A", 2 takes
            // both.
            if (int(ids.size()) == c.intents) break;
            ids.push_back(monitor(name));
            // Writes the intent at its first stage without removing anything, the same situation
            // as a run that ended right after preparing.
            m_services->library->prepareForget(ids.back(), std::chrono::system_clock::now());
        }
        // The rename goes through a separate connection and before the state exists, so the resume
        // meets a table it cannot find. The case expects this to end quietly, with neither a job
        // nor an error text.
        if (c.unreadable)
            Connection::open(m_root / "support" / LibraryStore::kFileName).execute(
                "ALTER TABLE library_forget_intents RENAME TO kept_aside");
        AppState& state = makeState();
        if (c.fails)
            state.intelligence().setLibraryForgetCheckpointObserver([](LibraryForgetStage stage) {
                if (stage == LibraryForgetStage::visualDataRemoved) throw std::runtime_error("interrupted");
            });
        const auto phases = watchPhases();
        finish(state.intelligence().resumePendingLibraryForgets());
        EXPECT_EQ(*phases, c.magnitude ? std::set<std::string>{"Resuming retained-data removal…"} : std::set<std::string>{});
        const auto jobs = forgetJobs();
        if (!c.magnitude) {
            EXPECT_TRUE(jobs.empty());
            EXPECT_EQ(state.desktop().lastErrorMessage(), std::nullopt);
            continue;
        }
        ASSERT_EQ(jobs.size(), 1u);
        // One intent is named by its folder, several by their number, and they share a single job.
        EXPECT_EQ(jobs[0].magnitude, c.magnitude);
        EXPECT_EQ(jobs[0].message, c.message);
        EXPECT_EQ(jobs[0].state, c.fails ? BackgroundActivityState::failed : BackgroundActivityState::succeeded);
        EXPECT_EQ(jobs[0].recoverySuggestion,
                  c.fails ? std::optional<std::string>("Tovrin will try the retained-data deletion again on its next launch.")
                          : std::nullopt);
        EXPECT_EQ(state.desktop().lastErrorMessage(),
                  c.fails ? std::optional<std::string>(
                                "Tovrin could not finish a pending library-data deletion. It will try again later.")
                          : std::nullopt);
        // In the failing case both intents stand at visualDataRemoved, so the first failure did
        // not keep the second removal from being tried.
        for (const std::string& id : ids)
            EXPECT_EQ(intentOf(id)->stage,
                      c.fails ? LibraryForgetStage::visualDataRemoved : LibraryForgetStage::completed);
    }
}

TEST_F(LibraryForgettingTest, TheLaunchResumesExceptInTheUITestingMode) {
    for (const AppRuntimeMode mode : {AppRuntimeMode::production, AppRuntimeMode::uiTesting}) {
        SCOPED_TRACE(rawValue(mode));
        makeServices({});
        const std::string id = monitor("A");
        m_services->library->prepareForget(id, std::chrono::system_clock::now());
        AppState& state = makeState(mode);
        finish(state.launch({}));
        const bool resumes = mode == AppRuntimeMode::production;
        EXPECT_EQ(forgetJobs().size(), resumes ? 1u : 0u);
        // In the UI-testing mode the intent must stay at prepared, untouched, and not merely lack
        // a job.
        EXPECT_EQ(intentOf(id)->stage, resumes ? LibraryForgetStage::completed : LibraryForgetStage::prepared);
        // Waited for here because the next round destroys the state and deletes its folders.
        finish(state.intelligence().quiesceIntelligence());
    }
}

TEST_F(LibraryForgettingTest, AFailingObservationReloadIsReportedAndTheForgetStillSucceeds) {
    const std::string id = monitor("A");
    monitor("B");
    AppState& state = makeState();
    const fs::path library = m_root / "support" / LibraryStore::kFileName;
    // Once the removal completed, the folder list the observation reloads cannot be read.
    state.intelligence().setLibraryForgetCheckpointObserver([library](LibraryForgetStage stage) {
        // Acting at the last stage matters: renaming the table earlier could make the removal
        // itself fail, and the test would then no longer be about the reload.
        if (stage == LibraryForgetStage::completed)
            Connection::open(library).execute("ALTER TABLE directory_capabilities RENAME TO kept_aside");
    });
    test::LogCapture log;
    EXPECT_TRUE(answerOf(state.intelligence().forgetLibraryData(id)));
    const auto jobs = forgetJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, BackgroundActivityState::succeeded);
    bool paused = false;
    // The failed reload shows up in the log only, while the job still counts as succeeded.
    // Comparing find() with 0 demands that the line begins with this text.
    for (const auto& record : log.records())
        paused = paused || record.line.find("Failure code=TVR-APP-0001 operation=app.launch") == 0;
    EXPECT_TRUE(paused);
}

TEST_F(LibraryForgettingTest, AGoneHostLeavesThePresentationAndDeletesInTheSupportFoldersDatabase) {
    makeServices({.withVisualSearch = false});
    const std::string id = monitor("A");
    const fs::path folder = fs::canonical(m_root / "Library" / "A");
    publishVectors(supportVectors(), id);
    // The user's own data folder holds vectors of the same folder, which are not the state's.
    fs::create_directories(defaultVectors().parent_path());
    publishVectors(defaultVectors(), id);
    AppState& state = makeState();
    state.locationsPlaces().noteRecentLocation(folder);
    // The service has to be made while the state lives; the test then keeps it beyond the state to
    // see what a forget does without its host.
    std::unique_ptr<LibraryDataRetentionService> service = state.intelligence().makeLibraryDataRetentionService();
    ASSERT_NE(service, nullptr);
    m_state.reset();

    std::future<LibraryForgetResult> forgotten = service->forget(id);
    // A std::future is polled with a zero timeout so that the event loop keeps running in between.
    // The ASSERT leaves the test on a timeout, before get() could block for good.
    ASSERT_TRUE(QTest::qWaitFor([&] { return forgotten.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, test::eventWaitMs()));
    EXPECT_EQ(forgotten.get().removedVisualVectors, 2);
    EXPECT_EQ(intentOf(id)->stage, LibraryForgetStage::completed);
    EXPECT_EQ(ImageVectorRepository(supportVectors()).vectorCountsByDirectory(),
              (std::map<std::string, std::int64_t>{{"other-folder", 1}}));
    // The same identifier has two vectors here as well, so a removal in the wrong database would
    // show as a missing entry.
    EXPECT_EQ(ImageVectorRepository(defaultVectors()).vectorCountsByDirectory(),
              (std::map<std::string, std::int64_t>{{id, 2}, {"other-folder", 1}}));
    // Nothing took the folder from the recents.
    EXPECT_EQ(m_services->defaults->value("preferences.recentLocationPaths").toStringList(),
              QStringList{QString::fromStdString(folder.string())});
}

TEST_F(LibraryForgettingTest, VectorCountsComeFromVisualSearchOrTheSupportFolderStore) {
    for (const bool withVisualSearch : {true, false}) {
        SCOPED_TRACE(withVisualSearch ? "Visual Search" : "no Visual Search");
        makeServices({.withVisualSearch = withVisualSearch});
        publishVectors(supportVectors(), "folder");
        // The user's own data folder's store is never the state's.
        fs::create_directories(defaultVectors().parent_path());
        // The two stores use different folder names, so reading the wrong one, or adding both up,
        // would bring "elsewhere" into the counts.
        publishVectors(defaultVectors(), "elsewhere");
        AppState& state = makeState();
        EXPECT_EQ(answerOf(state.intelligence().retainedVisualVectorCounts()),
                  (std::map<std::string, std::int64_t>{{"folder", 2}, {"other-folder", 1}}));
    }
    // Without Visual Search and without a store there is nothing to count, and nothing is made to count it.
    makeServices({.withVisualSearch = false});
    // Makes sure that no vector file is there, whatever building the services left behind;
    // removing a missing file is not an error.
    fs::remove(supportVectors());
    AppState& state = makeState();
    EXPECT_EQ(answerOf(state.intelligence().retainedVisualVectorCounts()), (std::map<std::string, std::int64_t>{}));
    EXPECT_FALSE(fs::exists(supportVectors()));
}

}  // namespace library_forgetting_test
}  // namespace tovrin

/*
 * Gives a test real stores in a temporary folder, a state made from them and a model pointing at
 * that state, built in that order and torn down in reverse. Whatever changes the services, such as
 * blockTranscriptStore, has to come before makeState or makeModel, because the state is made from
 * them. Calling makeServices again drops the model and the state and wipes the stores, so earlier
 * references and records are gone. Test data goes in through the stores, while column and count
 * read it back over a connection of their own, so a figure of the model is compared with an
 * independent query.
 */
#pragma once
// An application state over the real stores of a temporary support folder,
// with one administration model over it, and the SQL the figures are
// checked against.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/database/database.h"
#include "Tovrin/jobs/job_completion_notifier.h"
#include "Tovrin/library/library.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcriptionsettings/transcription_admin_model.h"
#include "Tovrin/transcripts/transcripts.h"
#include "Tovrin/volumes/volume_facts.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/injected_volumes.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tovrin::test {

namespace fs = std::filesystem;

// Counts permission requests and drops the posts. The counter is atomic, so a request made on
// another thread is counted too. The fixture keeps one poster for the whole test, so the count
// survives a second makeServices.
class RecordingPoster final : public UserNotificationPosting {
public:
    void requestAuthorization() override { ++requests; }
    void post(const std::string&, const std::string&, const std::string&) override {}
    std::atomic<int> requests{0};
};

class TranscriptionAdminFixture : public ::testing::Test {
protected:
    // Member initialisers run before this body, so the volumes and the poster that makeServices
    // hands over already exist.
    TranscriptionAdminFixture() { makeServices({}); }
    // The model holds a plain pointer to the state, so it has to go first.
    ~TranscriptionAdminFixture() override {
        m_model.reset();
        m_state.reset();
    }

    void makeServices(AppStateServices::Options options) {
        // Users go before what they use, and all three go before the folders under them are
        // removed.
        m_model.reset();
        m_state.reset();
        m_services.reset();
        // Support and config are wiped but Library stays: folders made earlier still exist on
        // disk, while their records in the stores do not.
        fs::remove_all(m_root / "support");
        fs::remove_all(m_root / "config");
        fs::create_directories(m_root / "Library");
        m_services = std::make_unique<AppStateServices>(m_root / "support", m_root / "config", options);
        // Taken at this moment. A test that replaces m_volumes later reaches the state only
        // through another makeServices, whereas makeModel passes the current m_volumes to the
        // model by itself.
        m_services->inputs.volumeFacts = m_volumes;
        m_services->inputs.jobNotificationPoster = m_poster;
    }

    // A coordinator whose transcript store cannot open: a folder where the file should be.
    void blockTranscriptStore() {
        // Lies outside the support folder, so the files there are untouched. A directory at this
        // path cannot be opened as a database file.
        fs::create_directories(m_root / "blocked" / TranscriptStore::kDatabaseFileName);
        m_services->transcription = std::make_shared<TranscriptionCoordinator>(
            nullptr, m_services->fileCatalog, m_services->fileActions, m_services->scheduler,
            [file = m_root / "blocked" / TranscriptStore::kDatabaseFileName] { return std::make_shared<TranscriptStore>(file); },
            [library = m_services->library] { return library; }, m_services->defaults,
            TranscriptionCoordinator::defaultBookmarkResolver);
        // The tests reach the coordinator through the services and the state gets it through the
        // inputs, so both must name the same one.
        m_services->inputs.transcription = m_services->transcription;
    }

    // Replaces the state without touching the model, so call it before makeModel: a model made
    // earlier would point at the state destroyed here.
    AppState& makeState() {
        m_state = m_services->makeState();
        return *m_state;
    }

    // The model over the state; the support folder as given (none: cannot be found).
    TranscriptionAdminModel& makeModel(std::optional<fs::path> support) {
        // Models made one after another share a state, until makeServices drops it.
        if (!m_state) makeState();
        TranscriptionAdminModel::Environment environment;
        environment.supportDirectory = [support] { return support; };
        environment.volumes = m_volumes;
        // The former model is destroyed by this assignment, so a reference from an earlier call
        // must not be used afterwards.
        m_model = std::make_unique<TranscriptionAdminModel>(m_state.get(), environment);
        return *m_model;
    }
    TranscriptionAdminModel& makeModel() { return makeModel(support()); }

    fs::path support() const { return m_root / "support"; }
    // Creates the folder if needed, then returns its path with links resolved, so that it can be
    // compared as text with the paths in the stores. Calling it again for the same name gives the
    // same path.
    fs::path folder(const std::string& name) const {
        fs::create_directories(m_root / "Library" / name);
        return fs::canonical(m_root / "Library" / name);
    }
    // A monitored folder of the library with one capability on, or none with an empty capability.
    std::string monitor(const std::string& name, const std::string& capability) {
        // The id returned is the one addAssets and the SQL on directory_id take.
        const auto path = folder(name).string();
        const auto now = std::chrono::system_clock::now();
        if (capability.empty())
            return m_services->library->registerMonitoredDirectory(path, {}, now);
        return m_services->library->setCapability(capability, true, path, {}, now);
    }
    // count assets located in the folder.
    void addAssets(const std::string& directoryID, const fs::path& folderPath, int count) {
        // Runs on across calls and tests in the process, so ids never repeat: a first call for 3
        // assets makes asset-1 to asset-3, a next one for 2 makes asset-4 and asset-5.
        static int next = 0;
        m_services->library->write([&](Connection& db) {
            for (int i = 0; i < count; ++i) {
                const std::string id = "asset-" + std::to_string(++next);
                db.prepare("INSERT INTO assets VALUES (?1, '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000', NULL,"
                           " '2025-01-01 00:00:00.000')")
                    .bind(1, id)
                    .step();
                // The asset's id serves as the location's id too, so an asset has exactly one
                // location and a folder's count equals the number asked for.
                db.prepare("INSERT INTO asset_locations (location_id, asset_id, directory_id, canonical_path, first_seen_at,"
                           " last_seen_at, availability) VALUES (?1, ?2, ?3, ?4, '2025-01-01 00:00:00.000',"
                           " '2025-01-01 00:00:00.000', 'available')")
                    .bind(1, id)
                    .bind(2, id)
                    .bind(3, directoryID)
                    .bind(4, (folderPath / (id + ".mov")).string())
                    .step();
            }
        });
    }
    std::shared_ptr<TranscriptStore> store() { return m_services->transcription->openStore(); }
    // A transcript of `segments` 2 s segments, 10 s apart, in the folder.
    void indexTranscript(const fs::path& folderPath, const std::string& name, int segments) {
        // Three segments start at 0, 10 and 20 s and give a duration of 30 s: the length follows
        // the 10 s spacing, not the 2 s of speech.
        TranscriptDocument document;
        document.engine = "pocketsphinx";
        document.languageCode = "en-US";
        document.durationSeconds = 10.0 * segments;
        for (int i = 0; i < segments; ++i)
            document.segments.push_back({std::int64_t(i), 10.0 * i, 2.0, std::nullopt, "words " + std::to_string(i)});
        // Adds to the index alone; no media file or sidecar is written to disk.
        store()->indexTranscript((folderPath / name).string(), folderPath.string(), document, SystemTime{},
                                 SystemTime{}, document.effectiveCompletion());
    }

    // The first column of every row of a query on a fresh connection to the file.
    static std::vector<std::string> column(const fs::path& file, const std::string& sql,
                                           const std::vector<std::string>& arguments = {}) {
        Connection db = Connection::open(file, TranscriptStore::connectionOptions());
        Statement s = db.prepare(sql);
        // SQL parameters count from 1, so arguments[0] is bound to ?1.
        for (std::size_t i = 0; i < arguments.size(); ++i) s.bind(int(i + 1), arguments[i]);
        std::vector<std::string> out;
        while (s.step()) out.push_back(s.columnText(0));
        return out;
    }
    static std::int64_t count(const fs::path& file, const std::string& sql, const std::vector<std::string>& arguments = {}) {
        // Meant for a query that yields one number, as count(*) does even over an empty table;
        // at(0) throws if there is no row.
        return std::stoll(column(file, sql, arguments).at(0));
    }
    fs::path transcriptsFile() const { return support() / TranscriptStore::kDatabaseFileName; }
    fs::path libraryFile() const { return support() / LibraryStore::kFileName; }

    template <typename T>
    static void finish(const QFuture<T>& future) {
        // Runs events while it waits, so work that completes through the event loop can end. A
        // failure here leaves this helper, not the calling test, which goes on to its next line.
        ASSERT_TRUE(runEventsUntil([&] { return future.isFinished(); }));
    }

    // Declared first because later members build their paths from it, and therefore destroyed
    // last, after the stores inside it.
    TempFolder m_root;
    // Points the user's data folder into the temporary one, away from the real one.
    ScopedEnvironment m_data{"XDG_DATA_HOME", (m_root / "data").string()};
    std::shared_ptr<const VolumeFactsProvider> m_volumes = volumeAt(m_root.path());
    std::shared_ptr<RecordingPoster> m_poster = std::make_shared<RecordingPoster>();
    std::unique_ptr<AppStateServices> m_services;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<TranscriptionAdminModel> m_model;
};

}  // namespace tovrin::test

// Forgetting a monitored folder's library data: the retention service with
// the area as its host, the "Forget Library Data" job of one
// folder and of the launch's resume, the reloads after a removal, and the
// visual vectors each folder keeps.
#include "Tovrin/appstate/intelligence/intelligence_state.h"

#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/intelligence/library_data_retention_host.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/database/database.h"
#include "Tovrin/intelligenceruntime/intelligence_library_observation.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/library/library_store.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/visualsearch/image_vector_repository.h"
#include "Tovrin/visualsearch/indexing/image_embedding_service.h"

#include <QPointer>
#include <QPromise>

#include <chrono>
#include <exception>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <thread>
#include <utility>

namespace tovrin {

namespace {

constexpr const char* kJobTitle = "Forget Library Data";
constexpr const char* kForgetPhase = "Removing retained app data…";
constexpr const char* kResumePhase = "Resuming retained-data removal…";
constexpr const char* kStoresUnavailable = "Tovrin’s retained-library stores are unavailable.";
constexpr const char* kForgetSucceeded =
    "Retained library data was removed. Media and transcript sidecars were unchanged.";
constexpr const char* kForgetPaused = "Library data cleanup paused safely.";
constexpr const char* kForgetPausedRecovery = "Tovrin will resume the retained-data deletion later.";
constexpr const char* kForgetFailed = "Tovrin could not finish forgetting this library. It will safely resume later.";
constexpr const char* kResumePaused = "Library data cleanup remains paused safely.";
constexpr const char* kResumePausedRecovery = "Tovrin will try the retained-data deletion again on its next launch.";
constexpr const char* kResumeFailed =
    "Tovrin could not finish a pending library-data deletion. It will try again later.";

QFuture<void> done() { return QtFuture::makeReadyFuture(); }

std::string lastPathComponent(const std::string& canonicalPath) {
    const std::filesystem::path path(canonicalPath);
    // A path ending in a slash has an empty file name, so it is given back whole: "/media/Talks"
    // gives "Talks", while "/media/Talks/" stays as it is.
    return path.filename().empty() ? canonicalPath : path.filename().string();
}

// The service's answer as a future. Its calls come back to the main thread
// and wait there, so the main thread never waits for it: a thread of its
// own does, and the service ends on that thread once it has answered.
template <typename T>
QFuture<T> answerOf(std::shared_ptr<LibraryDataRetentionService> service,
                    std::function<std::future<T>(LibraryDataRetentionService&)> call) {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    // The detached thread owns all it uses, the service, the call and a share of the promise, so
    // it can outlive both this function and the area that asked.
    std::thread([service = std::move(service), promise, call = std::move(call)]() mutable {
        try {
            promise->addResult(call(*service).get());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        // Released before the promise finishes, so a continuation of the future does not find this
        // thread still holding the service.
        service.reset();
        promise->finish();
    }).detach();
    return future;
}

// True when the future ended with its answer; a failure or a cancellation is false.
template <typename T>
bool answered(QFuture<T> future) {
    // Callers here pass futures that have already finished, so the wait does not block; it only
    // rethrows a stored exception. After true there is a result to read.
    try {
        future.waitForFinished();
        return future.resultCount() > 0;
    } catch (...) {
        return false;
    }
}

}  // namespace

// The area as the retention service's host. The area owns it; the service
// holds it weakly, and every call comes on the main thread, where the area
// lives and dies.
class StateRetentionHost final : public LibraryDataRetentionHost {
public:
    explicit StateRetentionHost(IntelligenceState& state) : m_state(&state) {}

    std::shared_ptr<const LibraryStore> libraryStore() override {
        return m_state ? m_state->m_services.libraryStore : nullptr;
    }
    std::shared_ptr<TranscriptStore> openTranscriptStore() override {
        return m_state ? m_state->m_services.transcription->openStore() : nullptr;
    }
    void stopObservation(const std::string& directoryID) override {
        if (!m_state) return;
        // The supervisor may be absent even while the area lives, and then there is no observation
        // to stop.
        if (auto* observation = m_state->assetReconciliationSupervisor())
            observation->supervisor().stopObservation(directoryID);
    }
    QFuture<void> setTranscriptionEnabled(const std::string& folderPath, bool enabled) override {
        if (!m_state) return done();
        // As the folder's toggle passes it: no items, the corpus change published, not only paused.
        return continueOn(
            m_state.data(),
            m_state->m_services.transcription->setTranscriptionEnabled(folderPath, enabled, std::nullopt, true, false),
            [](QFuture<bool>) {});
    }
    std::optional<QFuture<std::int64_t>> deleteVisualThroughService(const std::string& directoryID) override {
        // No value, unlike a failed future, sends the caller on to delete in the database file
        // itself.
        if (!m_state || !m_state->m_services.imageEmbeddings) return std::nullopt;
        return m_state->m_services.imageEmbeddings->deleteVectors(directoryID);
    }
    void removeFolderPresentation(const std::string& canonicalPath) override {
        if (m_state) m_state->m_locations.removeFolderPresentation(canonicalPath);
    }

private:
    // Turns null when the area is destroyed, so a host that a service has just locked can still
    // answer: null stores, a finished future, no value or no action.
    QPointer<IntelligenceState> m_state;
};

// What the area keeps between runs, plus the job and reload steps its continuations share. The
// host is owned here while services get only weak pointers to it, so a service cannot keep it
// alive beyond the moments in which it has it locked.
struct IntelligenceState::LibraryForgetting {
    std::shared_ptr<StateRetentionHost> host;
    std::function<void(LibraryForgetStage)> checkpointObserver;

    // A running "Forget Library Data" job, its history saved.
    static Uuid startJob(IntelligenceState& state, const char* phase, std::optional<std::string> magnitude) {
        // The id ties the job to its end: the caller must hand the same one to finishJob. The
        // magnitude is a folder's name or a count of libraries, and has no value when no name
        // could be read.
        const Uuid id = Uuid::random();
        state.m_services.backgroundActivities->start(id, BackgroundActivityKind::intelligence, kJobTitle,
                                                     std::move(magnitude), std::string(phase),
                                                     std::chrono::system_clock::now());
        state.m_services.backgroundActivities->saveHistory();
        return id;
    }
    static void finishJob(IntelligenceState& state, const Uuid& id, BackgroundActivityState end, std::string message,
                          std::optional<std::string> recovery) {
        state.m_services.backgroundActivities->finish(id, end, std::move(message), std::move(recovery), std::nullopt,
                                                      {}, std::chrono::system_clock::now());
        state.m_services.backgroundActivities->saveHistory();
    }

    // What the user sees after a removal: the enabled folders, the monitored
    // list, the observed roots, and the shown folder loaded again.
    static QFuture<void> reloadAfterRemoval(IntelligenceState& state) {
        // Each step checks this pointer anew, since the area may be destroyed between steps; a
        // step with nothing to work on answers a finished future so that the sequence goes on.
        const QPointer<IntelligenceState> self(&state);
        auto steps = std::make_shared<std::vector<FutureStep>>();
        steps->push_back([self] { return self ? self->m_links.reloadVisualSearchEnabledDirectories() : done(); });
        steps->push_back([self] { return self ? self->m_locations.refreshMonitoredDirectories() : done(); });
        steps->push_back([self]() -> QFuture<void> {
            auto* observation = self ? self->assetReconciliationSupervisor() : nullptr;
            if (!observation) return done();
            return continueOn(self.data(), observation->reloadRoots(), [self](QFuture<void> reloaded) {
                // The failure is reported and stops here, so this step still finishes normally and
                // the shown folder is reloaded after it.
                try {
                    reloaded.waitForFinished();
                } catch (...) {
                    if (self) self->m_desktop.reportLibraryObservationFailure(std::current_exception());
                }
            });
        });
        steps->push_back([self] { return self ? self->m_links.reloadShownFolder() : done(); });
        return runStepsInTurn(&state, steps);
    }
};

IntelligenceState::LibraryForgetting& IntelligenceState::libraryForgetting() {
    if (!m_libraryForgetting) {
        m_libraryForgetting = std::make_shared<LibraryForgetting>();
        m_libraryForgetting->host = std::make_shared<StateRetentionHost>(*this);
    }
    return *m_libraryForgetting;
}

void IntelligenceState::setLibraryForgetCheckpointObserver(std::function<void(LibraryForgetStage)> observer) {
    // The observer is copied into each service as it is made, so a new one reaches later runs but
    // not a run already under way.
    libraryForgetting().checkpointObserver = std::move(observer);
}

std::unique_ptr<LibraryDataRetentionService> IntelligenceState::makeLibraryDataRetentionService() {
    LibraryForgetting& forgetting = libraryForgetting();
    // Qualified because the member function of the same name hides the free factory.
    return tovrin::makeLibraryDataRetentionService(
        std::weak_ptr<LibraryDataRetentionHost>(forgetting.host),
        [folder = m_services.supportDirectory](const std::string& directoryID) -> std::int64_t {
            if (!folder) return deleteVisualVectorsInDefaultDatabase(directoryID);
            return deleteVisualVectorsInDatabase(*folder / ImageVectorRepository::kDatabaseFileName, directoryID);
        },
        forgetting.checkpointObserver);
}

QFuture<bool> IntelligenceState::forgetLibraryData(const std::string& directoryID) {
    // Shared rather than unique so that the continuation below can capture a copy; it then moves
    // that copy on to the answering thread.
    std::shared_ptr<LibraryDataRetentionService> service = makeLibraryDataRetentionService();
    if (!service) {
        m_desktop.setLastErrorMessage(std::string(kStoresUnavailable));
        return QtFuture::makeReadyFuture(false);
    }
    const QPointer<IntelligenceState> self(this);
    // The returned future follows a chain: read the name, start the job, remove the data, reload,
    // finish the job. The name is read first because the removal takes the folder's record away.
    auto result = std::make_shared<QPromise<bool>>();
    result->start();
    // A missing or unreadable folder record only leaves the job without a name.
    QFuture<std::optional<std::string>> named = launchFuture<std::optional<std::string>>(
        *m_services.libraryReads, "appstate.forget-folder-name",
        [library = m_services.libraryStore, directoryID](std::stop_token) -> std::optional<std::string> {
            std::optional<LibraryMonitoredDirectory> directory;
            library->read([&](Connection& connection) {
                directory = LibraryStore::fetchMonitoredDirectoryByID(connection, directoryID);
            });
            if (!directory) return std::nullopt;
            return lastPathComponent(directory->canonicalPath);
        },
        this);
    whenFinished<std::optional<std::string>>(
        named, this, [self, service, directoryID, result](QFuture<std::optional<std::string>> read) mutable {
            std::optional<std::string> name;
            if (answered(read)) name = read.result();
            const Uuid job = LibraryForgetting::startJob(*self, kForgetPhase, std::move(name));
            QFuture<LibraryForgetResult> removal = answerOf<LibraryForgetResult>(
                std::move(service),
                [directoryID](LibraryDataRetentionService& retention) { return retention.forget(directoryID); });
            whenFinished<LibraryForgetResult>(
                removal, self.data(), [self, job, result](QFuture<LibraryForgetResult> removed) {
                    // A removal that was cancelled or threw ends here: the job is marked failed,
                    // the caller gets false, and no reload is done.
                    if (!answered(removed)) {
                        // The intent stays at the stage it reached; the next launch finishes it.
                        LibraryForgetting::finishJob(*self, job, BackgroundActivityState::failed, kForgetPaused,
                                                     std::string(kForgetPausedRecovery));
                        self->m_desktop.setLastErrorMessage(std::string(kForgetFailed));
                        result->addResult(false);
                        result->finish();
                        return;
                    }
                    // The job succeeds and the caller gets true only after the reloads, so the
                    // answer does not come ahead of the refreshed lists. The outcome of the
                    // reloads is not looked at, as the data is already removed.
                    continueOn(self.data(), LibraryForgetting::reloadAfterRemoval(*self),
                               [self, job, result](QFuture<void>) {
                                   LibraryForgetting::finishJob(*self, job, BackgroundActivityState::succeeded,
                                                                kForgetSucceeded, std::nullopt);
                                   result->addResult(true);
                                   result->finish();
                               });
                });
        });
    return result->future();
}

QFuture<void> IntelligenceState::resumePendingLibraryForgets() {
    if (!m_services.libraryStore) return done();
    const QPointer<IntelligenceState> self(this);
    auto result = std::make_shared<QPromise<void>>();
    result->start();
    // The unfinished ones: a completed intent stays recorded and has nothing left to do.
    QFuture<std::vector<LibraryForgetIntent>> pending = launchFuture<std::vector<LibraryForgetIntent>>(
        *m_services.libraryReads, "appstate.pending-forgets",
        [library = m_services.libraryStore](std::stop_token) {
            std::vector<LibraryForgetIntent> intents;
            library->read([&](Connection& connection) { intents = LibraryStore::pendingForgetIntents(connection); });
            return intents;
        },
        this);
    whenFinished<std::vector<LibraryForgetIntent>>(
        pending, this, [self, result](QFuture<std::vector<LibraryForgetIntent>> read) {
            // A failed read is treated like an empty list: the launch goes on with no job and no
            // message, and the transcript store is not opened for nothing.
            if (!answered(read) || read.result().empty()) {
                result->finish();
                return;
            }
            const std::vector<LibraryForgetIntent> intents = read.result();
            std::shared_ptr<LibraryDataRetentionService> service = self->makeLibraryDataRetentionService();
            // Unlike forgetLibraryData this sets no error message; the intents stay recorded for a
            // later call.
            if (!service) {
                result->finish();
                return;
            }
            // One intent for "/media/Talks" names the job "Talks"; three intents give "3
            // libraries".
            const std::string name = intents.size() == 1 ? lastPathComponent(intents.front().canonicalPath)
                                                         : std::to_string(intents.size()) + " libraries";
            const Uuid job = LibraryForgetting::startJob(*self, kResumePhase, name);
            // One service and one job cover all the pending intents, so a failure of this call
            // marks the whole job failed, whatever it had finished first.
            QFuture<std::vector<LibraryForgetResult>> resumed = answerOf<std::vector<LibraryForgetResult>>(
                std::move(service),
                [](LibraryDataRetentionService& retention) { return retention.resumePendingForgets(); });
            whenFinished<std::vector<LibraryForgetResult>>(
                resumed, self.data(), [self, job, result](QFuture<std::vector<LibraryForgetResult>> finished) {
                    // The answer is a single vector, so an empty one still counts as answered. The
                    // wording follows the number of results, not of the intents read earlier: 1
                    // gives the singular sentence, 2 gives "2 pending retained-library deletions
                    // finished safely."
                    if (answered(finished)) {
                        const std::size_t count = finished.result().size();
                        LibraryForgetting::finishJob(
                            *self, job, BackgroundActivityState::succeeded,
                            count == 1 ? std::string("Pending retained-library deletion finished safely.")
                                       : std::to_string(count) + " pending retained-library deletions finished safely.",
                            std::nullopt);
                    } else {
                        LibraryForgetting::finishJob(*self, job, BackgroundActivityState::failed, kResumePaused,
                                                     std::string(kResumePausedRecovery));
                        self->m_desktop.setLastErrorMessage(std::string(kResumeFailed));
                    }
                    // Finished after success and failure alike: the void future tells the caller
                    // that the attempt is over, not how it went.
                    result->finish();
                });
        });
    return result->future();
}

QFuture<std::map<std::string, std::int64_t>> IntelligenceState::retainedVisualVectorCounts() {
    using Counts = std::map<std::string, std::int64_t>;
    // Asks the running embedding service when there is one; otherwise the file is opened directly
    // in work launched on the library reads, so the caller is handed a future either way.
    if (m_services.imageEmbeddings) return m_services.imageEmbeddings->vectorCountsByDirectory();
    return launchFuture<Counts>(
        *m_services.libraryReads, "appstate.visual-vector-counts",
        [folder = m_services.supportDirectory](std::stop_token) -> Counts {
            // A store never opened holds no vectors; opening it would only create it.
            if (!folder) return {};
            const auto file = *folder / ImageVectorRepository::kDatabaseFileName;
            std::error_code error;
            if (!std::filesystem::exists(file, error)) {
                // Thrown so that the future fails; an empty map would claim that no folder keeps
                // vectors when that is not known.
                if (error) throw std::filesystem::filesystem_error("Cannot look for the image vector database", file, error);
                return {};
            }
            return ImageVectorRepository(file).vectorCountsByDirectory();
        },
        this);
}

}  // namespace tovrin

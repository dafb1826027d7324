// The inspector's Folder Intelligence rows: the folder's capabilities read
// from the library store off the main thread, the answers of overtaken
// refreshes dropped, a row's action, and the UI-testing fixtures that record
// capabilities for folders.
#include "Tovrin/appstate/intelligence/intelligence_state.h"

#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/core/thread_call.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/library/library.h"
#include "Tovrin/library/monitored_directory_registry.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/volumes/volume_facts.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>
#include <QString>

#include <algorithm>
#include <chrono>
#include <memory>

namespace tovrin {

namespace {

// Identifiers that get a fixed title, symbol and action in inspectorCapabilityRows. Any other
// identifier falls into its manage-only branch.
constexpr const char* kTranscriptionID = LibraryStore::kTranscriptionCapability;
constexpr const char* kVisualSearchID = LibraryStore::kVisualSearchCapability;
// The two fixture identifiers match neither known capability, so folders seeded with them show
// manage-only rows. This one is titled "Ui Test Future Folder Intelligence" by capabilityTitle.
constexpr const char* kFutureFolderIntelligenceID = "ui-test-future-folder-intelligence";
constexpr const char* kFutureSceneUnderstandingID = "future-scene-understanding";
// The design layer's star cluster, for capabilities this version only lists.
constexpr const char* kOtherCapabilitySymbol = "sparkles";

// The default reader for refreshInspectorCapabilities, used when m_capabilityStatesRead is empty.
// It runs on the worker and expects a path already made canonical. The store hands out its
// connection only inside the callback, so the result is carried out through a captured local.
std::vector<LibraryDirectoryCapabilityState> storeCapabilityStates(const LibraryStore& store,
                                                                   const std::string& canonicalPath) {
    std::vector<LibraryDirectoryCapabilityState> states;
    store.read([&](Connection& connection) { states = LibraryStore::capabilityStates(connection, canonicalPath); });
    return states;
}

// The folder as the library records it: standardized, links resolved.
std::string libraryFolderPath(const std::filesystem::path& folder) {
    return resolvedPath(standardizedPath(folder.string()));
}

// Records the capability as enabled now for the folder; false when the store refuses.
bool enableDirectoryCapability(const LibraryStore& store, const char* capability, const std::string& path,
                               const VolumeFactsProvider& volumes) {
    // The registration lookup sits inside the try as well, so a failure there also returns false.
    // The fixtures go on whatever the result.
    try {
        store.setCapability(capability, true, path, MonitoredDirectoryRegistry::registration(path, volumes),
                            std::chrono::system_clock::now());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// Builds a readable title from a raw identifier: "future-scene-understanding" becomes "Future
// Scene Understanding". Runs of separators collapse, so "a--b" gives "A B", and an empty
// identifier gives an empty title.
std::string IntelligenceState::capabilityTitle(std::string_view identifier) {
    QString text = QString::fromUtf8(identifier.data(), static_cast<qsizetype>(identifier.size()));
    text.replace(QLatin1Char('-'), QLatin1Char(' ')).replace(QLatin1Char('_'), QLatin1Char(' '));
    QStringList pieces;
    for (const QString& piece : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The first character whole, a surrogate pair too.
        const qsizetype first = piece.size() > 1 && piece.at(0).isHighSurrogate() ? 2 : 1;
        // Only the first character is raised and the rest keeps its case, so "OCR-text" becomes
        // "OCR Text".
        pieces.push_back(piece.left(first).toUpper() + piece.mid(first));
    }
    return pieces.join(QLatin1Char(' ')).toStdString();
}

// Turns store records into display rows without touching any member state, so the result depends
// only on the arguments. The two known capabilities appear even when the folder has no record of
// them.
std::vector<InspectorFolderIntelligenceCapability> IntelligenceState::inspectorCapabilityRows(
    const std::vector<LibraryDirectoryCapabilityState>& records, bool hasImageEmbeddings,
    const FileNameCollator& titles) {
    std::vector<LibraryDirectoryCapabilityState> all = records;
    for (const char* id : {kTranscriptionID, kVisualSearchID}) {
        const bool recorded =
            std::any_of(all.begin(), all.end(), [&](const auto& record) { return record.capabilityID == id; });
        // A missing capability is shown as off but available. With no records at all the result is
        // two rows: Transcription, which can be toggled, and Visual Search, which can be toggled
        // only with image embeddings.
        if (!recorded) all.push_back({id, false, 1, LibraryDirectoryAvailability::available});
    }
    std::vector<InspectorFolderIntelligenceCapability> rows;
    for (const LibraryDirectoryCapabilityState& record : all) {
        InspectorFolderIntelligenceCapability row;
        row.id = record.capabilityID;
        row.enabled = record.enabled;
        row.availability = record.availability;
        const bool available = record.availability == LibraryDirectoryAvailability::available;
        if (record.capabilityID == kTranscriptionID) {
            row.title = "Transcription";
            row.symbolName = "waveform";
            row.action = InspectorCapabilityAction::transcription;
            row.canToggle = available;
        } else if (record.capabilityID == kVisualSearchID) {
            row.title = "Visual Search";
            row.symbolName = "photo.badge.magnifyingglass";
            row.action = InspectorCapabilityAction::visualSearch;
            // Without image embeddings the row is still listed, but it cannot be switched.
            row.canToggle = hasImageEmbeddings && available;
        } else {
            row.title = capabilityTitle(record.capabilityID);
            row.symbolName = kOtherCapabilitySymbol;
            row.action = InspectorCapabilityAction::manageOnly;
            row.canToggle = false;
        }
        rows.push_back(std::move(row));
    }
    // Manage-only rows go last and titles are ordered within each group: Transcription and Visual
    // Search come before "Future Scene Understanding" whatever the collation. The stable sort
    // keeps record order for equal titles, such as those of "a-b" and "a_b".
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        const bool aManaged = a.action == InspectorCapabilityAction::manageOnly;
        const bool bManaged = b.action == InspectorCapabilityAction::manageOnly;
        if (aManaged != bManaged) return bManaged;
        return titles.compare(a.title, b.title) < 0;
    });
    return rows;
}

// Passing no folder refreshes the one remembered from an earlier call. The future finishes once
// this refresh is settled, even when its answer was dropped, so it does not promise that the rows
// came from this call.
QFuture<void> IntelligenceState::refreshInspectorCapabilities(std::optional<URL> folder) {
    if (folder) m_inspectorCapabilitiesDirectory = URL(libraryFolderPath(*folder));
    // Raised before the early return, so a read still in flight cannot refill a list that was just
    // cleared. If refresh 1 is still reading when refresh 2 starts, its answer arrives with
    // generation 1 against a current 2 and is ignored.
    const std::uint64_t generation = ++m_inspectorCapabilitiesRefreshGeneration;
    if (!m_inspectorCapabilitiesDirectory || !m_services.libraryStore) {
        setInspectorFolderIntelligenceCapabilities({});
        return QtFuture::makeReadyFuture();
    }
    // The folder's links may have changed since it was remembered.
    const std::string path = resolvedPath(*m_inspectorCapabilitiesDirectory);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    const QPointer<IntelligenceState> self(this);
    // Copied here on the caller's thread, so the worker does not have to reach into this object
    // for the reader.
    CapabilityStatesRead read = m_capabilityStatesRead ? m_capabilityStatesRead : storeCapabilityStates;
    // The worker uses only what it captured. It passes self along without dereferencing it, since
    // the object may be destroyed during the read; the posted lambda makes that check on the main
    // thread.
    m_capabilityWork.launch("inspector.capabilities",
                            [self, store = m_services.libraryStore, read = std::move(read), path, generation,
                             promise](std::stop_token) {
        std::vector<LibraryDirectoryCapabilityState> records;
        try {
            records = read(*store, LibraryStore::canonicalDirectoryURL(path));
        } catch (...) {
            records.clear();  // not reported: the default rows stand
        }
        postToMainThread([self, records = std::move(records), generation, promise] {
            if (self && generation == self->m_inspectorCapabilitiesRefreshGeneration)
                self->setInspectorFolderIntelligenceCapabilities(inspectorCapabilityRows(
                    records, bool(self->m_services.imageEmbeddings), *self->m_services.nameCollator));
            // Outside the check on purpose: an overtaken refresh, or one whose owner is gone, must
            // still finish, or whoever awaits it would wait forever.
            promise->finish();
        });
    });
    return done;
}

void IntelligenceState::performInspectorCapabilityAction(const InspectorFolderIntelligenceCapability& row,
                                                         const URL& folder) {
    switch (row.action) {
    case InspectorCapabilityAction::transcription: toggleFolderTranscription(folder); break;
    case InspectorCapabilityAction::visualSearch:
        // Checked again here because the row is a snapshot built by an earlier refresh.
        if (m_services.imageEmbeddings) m_links.toggleFolderVisualSearch(folder);
        break;
    case InspectorCapabilityAction::manageOnly:
        // A manage-only row has no switch of its own, so its action opens settings and ignores the
        // folder.
        m_window.requestSettingsPresentation(SettingsPanel::transcription);
        break;
    }
}

// ---- UI-testing fixtures

QFuture<void> IntelligenceState::seedUITestFolderIntelligence(std::vector<URL> folders, bool enablesTranscription) {
    // Both confined modes (their root is the harness's): never a real library.
    if (m_services.runtimeMode == AppRuntimeMode::production || !m_services.libraryStore)
        return QtFuture::makeReadyFuture();
    std::vector<std::string> paths;
    for (const URL& folder : folders) paths.push_back(libraryFolderPath(folder));
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    const QPointer<IntelligenceState> self(this);
    // One folder at a time, in order: the coordinator's switch first (main
    // thread, awaited), then the store's two records off the main thread.
    // The step holds itself weakly; whoever runs it next (a task, a
    // continuation) keeps it alive.
    using Step = std::function<void(std::size_t)>;
    // The function captures itself only through a weak pointer; a strong one would form a cycle
    // and never be freed.
    auto step = std::make_shared<Step>();
    *step = [self, paths, enablesTranscription, promise, weakStep = std::weak_ptr<Step>(step),
             store = m_services.libraryStore](std::size_t index) {
        const std::shared_ptr<Step> next = weakStep.lock();
        // With the owner gone the chain ends here, still finishing the promise. Every other exit
        // from the chain leads back to this function.
        if (!self || !next) return promise->finish();
        // Two folders run as index 0, 1 and then 2, which ends the chain with a single refresh of
        // the monitored folders. An empty list arrives here at once with index 0.
        if (index == paths.size()) {
            self->m_links.refreshMonitoredFolders();
            return promise->finish();
        }
        // Holds the step strongly, which keeps the chain alive after the local pointer in the
        // enclosing method is gone.
        const auto record = [self, store, path = paths[index], next, index] {
            // Calls the step once more only so that its own check finishes the promise.
            if (!self) return (*next)(index + 1);
            self->m_capabilityWork.launch("inspector.seed", [store, path, next, index](std::stop_token) {
                const MountedVolumeFacts volumes;
                enableDirectoryCapability(*store, kFutureFolderIntelligenceID, path, volumes);
                enableDirectoryCapability(*store, kVisualSearchID, path, volumes);
                // Posted after both writes, so the next folder starts on the main thread only when
                // this one is done.
                postToMainThread([next, index] { (*next)(index + 1); });
            });
        };
        if (!enablesTranscription) return record();
        // The result of the switch is not examined: the store records are written whether or not
        // transcription was enabled.
        thenOn(self->m_services.transcription->setTranscriptionEnabled(paths[index], true), self.data(),
               [record](QFuture<bool>) { record(); });
    };
    (*step)(0);
    return done;
}

QFuture<void> IntelligenceState::seedUITestFutureCapability(URL folder) {
    if (m_services.runtimeMode == AppRuntimeMode::production || !m_services.libraryStore)
        return QtFuture::makeReadyFuture();
    const std::string path = libraryFolderPath(folder);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    const QPointer<IntelligenceState> self(this);
    m_capabilityWork.launch("inspector.seed", [self, store = m_services.libraryStore, path, promise](std::stop_token) {
        enableDirectoryCapability(*store, kFutureSceneUnderstandingID, path, MountedVolumeFacts());
        // Back on the main thread, the refresh also makes this folder the one the inspector
        // remembers. The monitored folders are refreshed after it, and the promise finishes last,
        // so a waiting test sees both done.
        postToMainThread([self, path, promise] {
            if (!self) return promise->finish();
            // Whether or not the write went through.
            thenOn(self->refreshInspectorCapabilities(URL(path)), self.data(), [self, promise](QFuture<void>) {
                if (self) self->m_links.refreshMonitoredFolders();
                promise->finish();
            });
        });
    });
    return done;
}

QFuture<void> IntelligenceState::installUITestMonitoredFolders(std::vector<URL> folders, bool manyScopesMomentWatches) {
    // The many-scopes watches are seeded with the other Moment Watch fixtures, which do not exist yet.
    (void)manyScopesMomentWatches;
    // Without this return an empty list would still refresh the monitored folders once through the
    // seeding chain.
    if (folders.empty()) return QtFuture::makeReadyFuture();
    // False skips the coordinator's switch, so only the two store records are written for each
    // folder.
    return seedUITestFolderIntelligence(std::move(folders), false);
}

QFuture<void> IntelligenceState::installUITestFutureCapability(URL folder) {
    return seedUITestFutureCapability(std::move(folder));
}

}  // namespace tovrin

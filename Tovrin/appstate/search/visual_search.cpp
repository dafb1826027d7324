// Visual Search per folder: the enabled folders, the searches by reference
// (Find Visually Similar, a chosen or dropped image) with the confirmation
// that turns a folder on first, the capability change with its wake-ups and
// the browser's reset for fresh results, and the images scope's searches
// the routing starts.
#include "Tovrin/appstate/search/search_state.h"

#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/search/image_file_chooser.h"

#include "Tovrin/core/future_continuation.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/intelligenceruntime/intelligence_library_observation.h"
#include "Tovrin/intelligencework/library_intelligence_work.h"
#include "Tovrin/library/library_store.h"
#include "Tovrin/library/monitored_directory_registry.h"
#include "Tovrin/visualsearch/indexing/image_embedding_service.h"
#include "Tovrin/visualsearch/queries/visual_search_controller.h"

#include <QPointer>

#include <chrono>

namespace tovrin {

namespace {

QFuture<void> done() { return QtFuture::makeReadyFuture(); }

// The folder as the library records it: standardized, links resolved.
std::string canonicalFolderPath(const std::filesystem::path& folder) {
    // The set of enabled folders holds paths in this form, so a folder has to be converted before
    // it is looked up. A link to an enabled folder then counts as that folder.
    return resolvedPath(standardizedPath(folder.string()));
}

// A path without a last component, such as the root "/", has no name to show, so the whole path is
// used.
std::string folderName(const std::filesystem::path& folder) {
    const std::filesystem::path standardized(standardizedPath(folder.string()));
    return standardized.filename().empty() ? standardized.string() : standardized.filename().string();
}

// The state's own observation and embedding service.
class StateWakeCalls final : public FolderIntelligenceWakeCalls {
public:
    // The intelligence state is held by reference and must outlive this object. The embedding
    // service is shared and may be null.
    StateWakeCalls(IntelligenceState& intelligence, std::shared_ptr<ImageEmbeddingService> embeddings)
        : m_intelligence(intelligence), m_embeddings(std::move(embeddings)) {}
    QFuture<void> reloadObservedRoots() override {
        // Without a supervisor there are no roots to reload, and the finished future lets the
        // caller go on to the embeddings.
        auto* observation = m_intelligence.assetReconciliationSupervisor();
        return observation ? observation->reloadRoots() : done();
    }
    void wakeImageEmbeddings() override {
        const auto& embeddings = m_embeddings;
        if (!embeddings) return;
        embeddings->setSettledDeferralReason(std::nullopt);
        // A worker that already exists is asked to restart and no second one is started. The
        // deferral reason is cleared first in both cases.
        if (embeddings->workerTask()) embeddings->setRestartRequested(true);
        else embeddings->startWorker(std::nullopt);
    }

private:
    IntelligenceState& m_intelligence;
    std::shared_ptr<ImageEmbeddingService> m_embeddings;
};

}  // namespace

FolderIntelligenceWakeCalls& SearchState::folderIntelligenceWakeCalls() {
    // Made on first use and then kept. An object already set in the member is used as it is.
    if (!m_folderIntelligenceWakeCalls) m_folderIntelligenceWakeCalls = std::make_shared<StateWakeCalls>(m_intelligence, m_services.imageEmbeddings);
    return *m_folderIntelligenceWakeCalls;
}

// Two steps in order: the observed roots are reloaded, then the embedding worker is woken. The
// second follows even when the first fails.
QFuture<void> SearchState::wakeFolderIntelligence() {
    const QPointer<SearchState> self(this);
    QFuture<void> roots;
    // The call may throw before it returns a future. Turning that into a failed future sends both
    // kinds of failure through the one handler below.
    try {
        roots = folderIntelligenceWakeCalls().reloadObservedRoots();
    } catch (...) {
        roots = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    return continueOn(this, roots, [self](QFuture<void> reloaded) {
        if (!self) return;
        try {
            // The future is already finished here, so this does not block; it rethrows a stored
            // exception.
            reloaded.waitForFinished();
        } catch (...) {
            // The change itself is done; only the observation is behind.
            self->m_desktop.reportLibraryObservationFailure(std::current_exception());
        }
        self->folderIntelligenceWakeCalls().wakeImageEmbeddings();
    });
}

// ---- Enabled folders

QFuture<void> SearchState::reloadVisualSearchEnabledDirectories() {
    // Without a library no folder can be recorded as enabled, so the set is emptied and nothing is
    // read.
    if (!m_services.libraryStore) {
        setVisualSearchEnabledDirectories({});
        return done();
    }
    const QPointer<SearchState> self(this);
    auto read = launchFuture<std::set<std::string>>(
        *m_services.searchWork, "appstate.visual-search-folders",
        [store = m_services.libraryStore](std::stop_token) {
            return store->enabledDirectoryPaths(LibraryStore::kVisualSearchCapability);
        },
        this);
    // The steps are chained by returning the next future: the set is replaced first, then the
    // monitored directories and the inspector's capabilities are refreshed. The caller's future
    // therefore ends after all three.
    return continueOn(this, read, [self](QFuture<std::set<std::string>> finished) -> QFuture<void> {
        if (!self) return done();
        std::set<std::string> paths;
        try {
            paths = firstResult(finished).value_or(std::set<std::string>{});
        } catch (...) {
            // A failed read shows no folder as enabled.
        }
        self->setVisualSearchEnabledDirectories(std::move(paths));
        // The outcome of the directory refresh is not examined, so the inspector is refreshed
        // after a failed one as well.
        return continueOn(
            self.data(), self->m_locations.refreshMonitoredDirectories(),
            [self](QFuture<void>) -> QFuture<void> { return self ? self->m_intelligence.refreshInspectorCapabilities() : done(); });
    });
}

// A destination that is not a directory counts as not enabled, whatever the current folder is. For
// a directory the resolved path is looked up, matching the links-resolved form in the set.
bool SearchState::isCurrentFolderVisualSearchEnabled() const {
    if (!m_locations.libraryDestination().isDirectory()) return false;
    return m_visualSearchEnabledDirectories.get().contains(resolvedPath(m_locations.currentFolder()));
}

// ---- Searches by reference

bool SearchState::canFindVisuallySimilar(MediaKind kind) const {
    // Without a controller nothing can be searched, so the answer is false even for images and
    // videos.
    return m_services.visualSearch && (kind == MediaKind::image || kind == MediaKind::video);
}

QFuture<void> SearchState::findVisuallySimilar(const URL& source, MediaKind kind, bool returnsFromViewer) {
    if (!canFindVisuallySimilar(kind)) return done();
    std::optional<double> videoTime;
    if (kind == MediaKind::video) {
        // The viewer's position is used only if it has this very video loaded, compared by
        // standardized path. A video picked in the browser while another one is loaded gets no
        // time.
        const auto& viewer = m_viewers.videoViewerState();
        if (viewer && viewer->loadedURL() &&
            standardizedPath(viewer->loadedURL()->string()) == standardizedPath(source.string()))
            videoTime = viewer->currentTime();
    }
    return requestVisualSearchByReference(source, kind, returnsFromViewer, false, videoTime);
}

bool SearchState::canFindVisuallySimilarToSelection() const {
    const std::optional<FileItem> item = m_links.selectedItem();
    return item && canFindVisuallySimilar(item->mediaKind);
}

QFuture<void> SearchState::findVisuallySimilarToSelection() {
    const std::optional<FileItem> item = m_links.selectedItem();
    // The selection is read again and tested again, since it can have changed after
    // canFindVisuallySimilarToSelection was asked.
    if (!item || !canFindVisuallySimilar(item->mediaKind)) return done();
    return findVisuallySimilar(item->url, item->mediaKind, m_links.viewerMode() != ViewerMode::browser);
}

QFuture<void> SearchState::searchVisuallyByImage(const URL& image) {
    if (!m_services.visualSearch) return done();
    // The scope is read now because performVisualSearchRequest later switches it to images. A
    // search started from the scope that covers everything is thereby limited to still images.
    return requestVisualSearchByReference(image, MediaKind::image, false, m_query.searchScope() == SearchScope::all,
                                          std::nullopt);
}

QFuture<void> SearchState::requestVisualSearchByReference(const URL& source, MediaKind kind, bool returnsFromViewer,
                                                       bool imagesOnly, std::optional<double> videoTime) {
    // The folder is fixed at this point, so the search keeps to it even if the user moves
    // elsewhere during the lookup or the confirmation. The asset ID starts empty and is filled in
    // by the lookup.
    PendingVisualSearchRequest request{source, kind, std::nullopt, m_locations.currentFolder(), returnsFromViewer,
                                       imagesOnly, videoTime};
    const QPointer<SearchState> self(this);
    // The asset ID can only come from the library. Without one the request goes on with nothing
    // excluded.
    if (!m_services.libraryStore) {
        runVisualSearchRequest(request);
        return done();
    }
    auto lookup = launchFuture<std::optional<std::string>>(
        *m_services.searchWork, "appstate.reference-asset",
        [store = m_services.libraryStore, path = standardizedPath(source.string())](std::stop_token) {
            // A reference from outside the library has no target, which is a normal outcome and
            // gives no ID.
            const auto target = store->intelligenceTargetAtPath(path);
            return target ? std::optional<std::string>(target->assetID) : std::nullopt;
        },
        this);
    return continueOn(this, lookup, [self, request](QFuture<std::optional<std::string>> found) mutable {
        if (!self) return;
        try {
            // The result is an optional inside an optional. value_or folds "no result" and "no
            // asset" into the same empty ID.
            request.excludingAssetID = firstResult(found).value_or(std::nullopt);
        } catch (...) {
            // Without the asset the reference itself may be among the results.
        }
        self->runVisualSearchRequest(request);
    });
}

void SearchState::runVisualSearchRequest(const PendingVisualSearchRequest& request) {
    if (!m_services.visualSearch) return;
    // The folder stored in the request is tested, not the current one, which may have changed
    // since.
    if (m_visualSearchEnabledDirectories.get().contains(canonicalFolderPath(request.scopeDirectory))) {
        performVisualSearchRequest(request);
        return;
    }
    // Request and folder are parked together. The dialog's texts read both, and
    // confirmVisualSearchEnable takes both back out when the user agrees.
    setPendingVisualSearchRequest(request);
    setPendingVisualSearchEnableDirectory(request.scopeDirectory);
}

void SearchState::performVisualSearchRequest(const PendingVisualSearchRequest& request) {
    if (!m_services.visualSearch) return;
    // The viewer is left first because resetBrowserForVisualResults acts only in the browser, so
    // results arriving later could not bring the list to its top otherwise.
    if (request.returnsFromViewer) m_links.goBackFromViewer();
    // This has to be set before the search call, which reads it through visualCandidateKinds.
    setVisualDropImagesOnly(request.imagesOnly);
    setSearchScope(SearchScope::images);
    // The reference is the query, so a text left over from an earlier search is emptied.
    setSearchText({});
    m_links.resetVisualResultSort();
    m_links.invalidateFilteredItems();
    // The search starts after scope, text and sort are in place, so its change notices meet the
    // new state and not the old one.
    searchCalls().searchVisualReference(request.sourceURL, request.mediaKind, request.videoTime,
                                        request.excludingAssetID, request.scopeDirectory, visualCandidateKinds(), true,
                                        false);
    requestBrowserSearchFocus();
}

// ---- Turning a folder on or off

QFuture<void> SearchState::toggleFolderVisualSearch(const URL& folder) {
    if (!m_services.imageEmbeddings) return done();
    // Turning a folder on needs the user's consent, so only the question is raised here. Turning
    // it off happens at once.
    if (!m_visualSearchEnabledDirectories.get().contains(canonicalFolderPath(folder))) {
        setPendingVisualSearchEnableDirectory(folder);
        return done();
    }
    const QPointer<SearchState> self(this);
    // The continuation drops the bool to give callers a plain void future. A failed change has
    // already set the error message.
    return continueOn(this, setVisualSearchEnabled(folder, false, false), [](QFuture<bool>) {});
}

std::string SearchState::visualSearchEnableTitle() const {
    const auto& folder = m_pendingVisualSearchEnableDirectory.get();
    // The folder is named only when a search is waiting. A plain toggle gets the short title.
    if (!folder || !m_pendingVisualSearchRequest.get()) return "Turn on Visual Search?";
    return "Turn on Visual Search for \u201C" + folderName(*folder) + "\u201D?";
}

std::string SearchState::visualSearchEnableButtonTitle() const {
    return m_pendingVisualSearchRequest.get() ? "Turn On and Find Similar" : "Turn On Visual Search";
}

std::string SearchState::visualSearchEnableMessage() const {
    const auto& folder = m_pendingVisualSearchEnableDirectory.get();
    if (!folder) return {};
    std::string body = "Tovrin will analyze supported images and representative video thumbnails already in \u201C" +
                       folderName(*folder) +
                       "\u201D and visual media added later. Processing stays on this computer and creates "
                       "rebuildable search data in Tovrin\u2019s data folder. Large media collections can take time "
                       "and use significant processing power.";
    // A waiting search adds a first paragraph that says why the question appears at all.
    if (!m_pendingVisualSearchRequest.get()) return body;
    return "Find Visually Similar needs Visual Search for this folder.\n\n" + body;
}

QFuture<void> SearchState::confirmVisualSearchEnable() {
    const std::optional<URL> folder = m_pendingVisualSearchEnableDirectory.get();
    if (!folder) return done();
    // Folder and request are copied out before the setters below empty the members they come from.
    // Clearing before the change starts means a second confirmation finds no folder and returns.
    const std::optional<PendingVisualSearchRequest> request = m_pendingVisualSearchRequest.get();
    setPendingVisualSearchEnableDirectory(std::nullopt);
    setPendingVisualSearchRequest(std::nullopt);
    const QPointer<SearchState> self(this);
    return continueOn(this, setVisualSearchEnabled(*folder, true, false), [self, request](QFuture<bool> changed) {
        if (!self || !request) return;
        bool succeeded = false;
        try {
            succeeded = firstResult(changed).value_or(false);
        } catch (...) {
        }
        // The waiting search runs only if the folder was really turned on. It calls
        // performVisualSearchRequest directly, so the user is not asked again.
        if (succeeded) self->performVisualSearchRequest(*request);
    });
}

// Stores the setting, reloads the enabled folders, then either scans the folder at once or wakes
// the background work. The future holds true only when the chosen path reached its end; failures
// to store or scan also set the error message.
QFuture<bool> SearchState::setVisualSearchEnabled(const URL& folder, bool enabled, bool scanImmediately) {
    if (!m_services.libraryStore) {
        m_desktop.setLastErrorMessage(std::string(kVisualSearchChangeFailure));
        return QtFuture::makeReadyFuture(false);
    }
    const std::string canonical = canonicalFolderPath(folder);
    auto write = launchFuture<bool>(
        *m_services.searchWork, "appstate.visual-search-change",
        [store = m_services.libraryStore, volumes = m_locations.volumeFacts(), canonical, enabled](std::stop_token) {
            // The folder's locator and identity, each left out when unreadable.
            store->setCapability(LibraryStore::kVisualSearchCapability, enabled, canonical,
                                 MonitoredDirectoryRegistry::registration(canonical, *volumes),
                                 std::chrono::system_clock::now());
            return true;
        },
        this);
    const QPointer<SearchState> self(this);
    // The outcome is decided several callbacks deep, and a QPromise cannot be copied, so the
    // callbacks share one. A path must end in a single call of finish, directly or through fail,
    // for the caller to get its answer.
    auto result = std::make_shared<QPromise<bool>>();
    result->start();
    const auto finish = [result](bool value) {
        result->addResult(value);
        result->finish();
    };
    // The message needs the state, but the promise does not, so the caller is answered even when
    // the state is gone.
    const auto fail = [self, finish] {
        if (self) self->m_desktop.setLastErrorMessage(std::string(kVisualSearchChangeFailure));
        finish(false);
    };
    continueOn(this, write, [self, canonical, enabled, scanImmediately, finish, fail](QFuture<bool> written) {
        if (!self) return finish(false);
        try {
            written.waitForFinished();
        } catch (...) {
            return fail();
        }
        // The set is reloaded before success is reported, so whoever waits on the future already
        // sees the folder as changed.
        continueOn(self.data(), self->reloadVisualSearchEnabledDirectories(), [=](QFuture<void>) {
            if (!self) return finish(false);
            if (enabled && scanImmediately) {
                // With an immediate scan the answer waits for the whole pass. False can then mean
                // that the pass failed although the setting was stored.
                continueOn(self.data(), self->m_intelligence.reconcileMonitoredDirectoryNow(canonical), [=](QFuture<void> pass) {
                    try {
                        pass.waitForFinished();
                    } catch (...) {
                        return fail();
                    }
                    finish(true);
                });
                return;
            }
            // wakeFolderIntelligence reports a failed reload itself, so it does not turn the
            // change into a failure here.
            continueOn(self.data(), self->wakeFolderIntelligence(), [finish](QFuture<void>) { finish(true); });
        });
    });
    return result->future();
}

// ---- The images scope's searches

std::set<MediaKind> SearchState::visualSearchCandidateKinds() const {
    // The images-only flag set by a reference search outranks the media filters, even one that
    // asks for videos.
    if (m_visualDropImagesOnly.get()) return {MediaKind::image};
    const std::set<MediaFilter>& filters = m_links.mediaFilters();
    // No filter means both kinds. Filters that name neither images nor videos give an empty set,
    // which is not the same as no filter.
    if (filters.empty()) return {MediaKind::image, MediaKind::video};
    std::set<MediaKind> kinds;
    if (filters.contains(MediaFilter::images)) kinds.insert(MediaKind::image);
    if (filters.contains(MediaFilter::videos)) kinds.insert(MediaKind::video);
    return kinds;
}

// Translates the kinds into what is compared: a filter on videos alone gives {video} and from that
// {videoThumbnail}.
std::set<VisualEmbeddingCandidateKind> SearchState::visualCandidateKinds() const {
    std::set<VisualEmbeddingCandidateKind> kinds;
    for (MediaKind kind : visualSearchCandidateKinds()) {
        if (kind == MediaKind::image) kinds.insert(VisualEmbeddingCandidateKind::stillImage);
        if (kind == MediaKind::video) kinds.insert(VisualEmbeddingCandidateKind::videoThumbnail);
    }
    return kinds;
}

void SearchState::submitVisualSearch(bool preservesPresentation) {
    if (m_query.searchScope() != SearchScope::images || !m_services.visualSearch) return;
    // Neither text nor reference is passed, only folder, kinds and presentation. The query is the
    // one the controller already has.
    m_services.visualSearch->refresh(m_locations.currentFolder(), visualCandidateKinds(), preservesPresentation);
}

void SearchState::startVisualTextSearch() {
    // The sort is reset even when there is no controller to search with.
    m_links.resetVisualResultSort();
    if (m_services.visualSearch)
        searchCalls().searchVisualText(m_query.searchText(), m_locations.currentFolder(), visualCandidateKinds(), true,
                                       false);
}

void SearchState::visualResultsDidChange() {
    // Invalidated before anything else, so the selection below is reconciled against a list built
    // from the new results.
    m_links.invalidateFilteredItems();
    if (!m_services.visualSearch) return;
    // While a search runs its results are still incomplete, and reconciling then could drop a
    // selection that the finished list contains.
    if (!m_services.visualSearch->isSearching()) m_links.reconcileBrowserSelection();
    // The list returns to its top only for a completed query that was not asked to keep its
    // presentation, so a quiet refresh leaves the user's place alone.
    if (m_services.visualSearch->hasCompletedQuery() && !m_services.visualSearch->preservesResultPresentation())
        resetBrowserForVisualResults();
}

// ---- Fresh results

void SearchState::resetBrowserForVisualResults() {
    if (m_links.viewerMode() != ViewerMode::browser || m_query.searchScope() != SearchScope::images ||
        !m_services.visualSearch)
        return;
    // Results that belong to another folder must not scroll the one on display. The current folder
    // is resolved first because the two paths are compared as text.
    const auto& scope = m_services.visualSearch->scopeDirectoryPath();
    if (!scope || *scope != resolvedPath(m_locations.currentFolder())) return;
    m_links.resetBrowserToTop();
}

void SearchState::chooseImageForVisualSearch() {
    if (!m_imageFileChooser) return;
    const QPointer<SearchState> self(this);
    // The choice arrives later, possibly after the state is gone. An empty answer means no image
    // was chosen, and the focus goes back to the search field.
    m_imageFileChooser->chooseImage([self](std::optional<std::filesystem::path> file) {
        if (!self) return;
        if (file) self->searchVisuallyByImage(*file);
        else self->requestBrowserSearchFocus();
    });
}

}  // namespace tovrin

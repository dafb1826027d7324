/*
 * Keeps a list of items in step with a history, one of them selected, and drives the viewers and
 * background loads for it. The constructor and absorb() take files in; select() saves the old
 * audio position and calls loadSelected(), which either waits for a cloud file in startRetrieval()
 * or goes straight to openViewers(). Each background job carries the load generation it began
 * with, and its completion is dropped when that is out of date, the job was cancelled or the
 * session is gone. close() ends the jobs and empties the viewers.
 */
#include "Tovrin/quickviewer/quick_viewer_session.h"

#include "Tovrin/externalopen/external_file_item.h"
#include "Tovrin/externalopen/external_open_performance.h"

#include <sys/stat.h>

#include <unordered_set>
#include <utility>

namespace tovrin {

namespace {

// Any stat error counts as absent, so a link with a missing target or a path in an unreadable
// directory gives false.
bool pathExistsNow(const std::filesystem::path& url) {
    struct stat st {};
    return ::stat(url.c_str(), &st) == 0;
}

// Entries in m_availablePaths are stored and looked up in this form; a raw path could miss its own
// entry.
std::string standardizedKey(const std::filesystem::path& url) { return QuickViewerHistory::standardized(url).native(); }

}  // namespace

// Items are made from the whole history, not just this request, so that an index means the same
// file in m_items and in the history. That is what lets currentIndex() serve as the selected
// index. Nothing is loaded yet: the owner calls loadSelected() once its callbacks are set. A null
// history gives the session one of its own.
QuickViewerSession::QuickViewerSession(const ExternalOpenRequest& request, std::shared_ptr<QuickViewerHistory> history,
                                       QuickViewerServices services, QObject* parent)
    : ObservableObject(parent), m_services(std::move(services)),
      m_self(std::make_shared<QuickViewerSession*>(this)) {
    if (!m_services.prepareItem) m_services.prepareItem = prepareExternalFileItem;
    if (!m_services.pathExists) m_services.pathExists = pathExistsNow;
    ExternalOpenPerformance::Interval preparation(ExternalOpenPerformance::kQuickPreparation);
    m_history = history ? std::move(history) : std::make_shared<QuickViewerHistory>();
    m_history->add(request.urls);
    std::vector<FileItem> items;
    items.reserve(m_history->urls().size());
    for (const std::filesystem::path& url : m_history->urls()) items.push_back(m_services.prepareItem(url));
    m_items.set(std::move(items));
    m_availablePaths.set(existingPaths(m_history->urls()));
    m_selectedIndex.set(m_history->currentIndex());
}

// Completions hold m_self weakly. Nulling the pointer before cancelling makes a completion that
// still holds the token return without touching this object.
QuickViewerSession::~QuickViewerSession() {
    *m_self = nullptr;
    cancelTasks();
}

std::optional<FileItem> QuickViewerSession::selectedItem() const {
    const std::vector<FileItem>& list = m_items.get();
    const std::size_t index = m_selectedIndex.get();
    if (index >= list.size()) return std::nullopt;
    return list[index];
}

bool QuickViewerSession::isSelectedItemAvailable() const {
    const std::optional<FileItem> item = selectedItem();
    return item && m_availablePaths.get().contains(standardizedKey(item->url));
}

std::set<std::string> QuickViewerSession::existingPaths(const std::vector<std::filesystem::path>& urls) const {
    std::set<std::string> paths;
    for (const std::filesystem::path& url : urls)
        if (m_services.pathExists(url)) paths.insert(standardizedKey(url));
    return paths;
}

// New files go at the end, so the indexes of existing items stay valid. With items a and b and a
// history that now reads a, b, c, only c is prepared and becomes index 2.
void QuickViewerSession::absorb(const ExternalOpenRequest& request) {
    if (m_isClosed.get()) return;
    m_history->add(request.urls);
    std::unordered_set<std::string> known;
    for (const FileItem& item : m_items.get()) known.insert(item.url.native());
    std::vector<std::filesystem::path> added;
    for (const std::filesystem::path& url : m_history->urls())
        if (!known.contains(url.native())) added.push_back(url);
    if (!added.empty()) {
        m_items.edit([&](std::vector<FileItem>& items) {
            for (const std::filesystem::path& url : added) items.push_back(m_services.prepareItem(url));
        });
        std::set<std::string> paths = m_availablePaths.get();
        paths.merge(existingPaths(added));
        m_availablePaths.set(std::move(paths));
    }
    // When the history's current file is already selected, select() returns early and the file is
    // not reloaded.
    select(static_cast<std::ptrdiff_t>(m_history->currentIndex()));
}

// The index is signed so that -1 is turned away rather than wrapping to a huge value.
void QuickViewerSession::select(std::ptrdiff_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.get().size()) return;
    if (static_cast<std::size_t>(index) == m_selectedIndex.get()) return;
    pausePlayback();
    // Read after the pause and before the index moves, while the viewer still has the old file. If
    // it has another file loaded, the time is not this item's and is not stored. Audio paused at
    // 42.5 is remembered as 42.5, and openViewers() passes that as resumeAt on the next visit.
    if (const std::optional<FileItem> current = selectedItem(); current && current->mediaKind == MediaKind::audio) {
        if (m_services.viewers->audioLoadedURL() == current->url)
            m_history->audioTimes[QuickViewerHistory::standardized(current->url)] =
                m_services.viewers->audioCurrentTime();
    }
    m_selectedIndex.set(static_cast<std::size_t>(index));
    m_history->setCurrentIndex(index);
    loadSelected();
}

void QuickViewerSession::selectNext() {
    // Adding to the index instead of subtracting from the size keeps an empty list right: 0 + 1 <
    // 0 is false, while 0 - 1 would wrap.
    if (m_selectedIndex.get() + 1 < m_items.get().size())
        select(static_cast<std::ptrdiff_t>(m_selectedIndex.get() + 1));
}

void QuickViewerSession::loadSelected() {
    const std::optional<FileItem> item = selectedItem();
    if (!item) return;
    // std::exchange empties the member before the cancel runs, so a call that leads back here
    // finds nothing to cancel twice.
    if (m_retrievalTask) std::exchange(m_retrievalTask, {})();
    m_services.viewers->bindDocumentFind(item->url, item->documentRenderer);
    // Cancelling alone is not relied on. If load 3 is pending and this makes the number 4, a late
    // completion still carries 3 and is turned away by isCurrent().
    const std::uint64_t generation = ++m_loadGeneration;
    if (m_transcriptTask) std::exchange(m_transcriptTask, {})();
    if (m_documentTask) std::exchange(m_documentTask, {})();
    m_transcriptState.set(TranscriptState{});
    m_documentState.set(DocumentState{});
    m_isTranscriptPresented.set(item->hasTranscript);
    if (item->isDirectory) {
        m_selectedItemAvailability.set(FileAvailabilityState::unknown());
        openViewers(*item, generation);
        return;
    }
    // Packages, folders and items of kind other open at once, even when in the cloud; the
    // remaining kinds wait for the download.
    const bool needsLocalFile =
        !item->isFilePackage && item->mediaKind != MediaKind::folder && item->mediaKind != MediaKind::other;
    const FileAvailabilityState availability = m_services.fileAccess->currentAvailability(item->url);
    const bool inCloud = availability.kind == FileAvailabilityState::Kind::cloudOnly ||
                         availability.kind == FileAvailabilityState::Kind::retrieving;
    if (needsLocalFile && inCloud) {
        std::optional<CloudProviderIdentity> provider = availability.provider;
        if (!provider) provider = CloudProviderIdentity::forURL(item->url);
        m_selectedItemAvailability.set(FileAvailabilityState::retrieving(std::move(provider)));
        m_isTranscriptPresented.set(false);
        // Empties the viewers so that the previous file does not stay on show during the download.
        // openViewers() fills them when it ends.
        m_services.viewers->showImage(std::nullopt);
        m_services.viewers->showVideo(std::nullopt);
        m_services.viewers->showAudio(std::nullopt, std::nullopt);
        startRetrieval(*item, generation);
        return;
    }
    m_selectedItemAvailability.set(availability);
    openViewers(*item, generation);
}

// The item is captured by value because the selection may change before the download ends. On
// success the viewers open under the same generation, so a later selection still overrides the
// loads started from here.
void QuickViewerSession::startRetrieval(const FileItem& item, std::uint64_t generation) {
    const std::weak_ptr<QuickViewerSession*> weak = m_self;
    auto cancelled = std::make_shared<bool>(false);
    QuickViewerCancel cancel = m_services.fileAccess->prepareAccess(
        item.url, [weak, cancelled, generation, item](const FileAccessOutcome& outcome) {
            const std::shared_ptr<QuickViewerSession*> held = weak.lock();
            if (*cancelled || !held || !*held) return;
            QuickViewerSession& session = **held;
            if (!session.isCurrent(generation)) return;
            session.m_retrievalTask = {};
            if (std::holds_alternative<std::filesystem::path>(outcome)) {
                session.m_selectedItemAvailability.set(FileAvailabilityState::local());
                session.openViewers(item, generation);
            } else if (const auto* error = std::get_if<FileAccessError>(&outcome)) {
                if (error->reason.kind != FileAvailabilityFailureReason::Kind::cancelled)
                    session.m_selectedItemAvailability.set(FileAvailabilityState::unavailable(error->reason));
            } else if (const auto* placeholder = std::get_if<CloudPlaceholder::UnavailableError>(&outcome)) {
                // Wrapped as a FileAccessError so that this failure ends in the same kind of
                // reason as the others, with the placeholder's description as its text.
                const FileAccessError mapped = FileAccessError::fromError(
                    {FileAccessSystemError::Domain::other, 0, placeholder->description()}, item.url);
                session.m_selectedItemAvailability.set(FileAvailabilityState::unavailable(mapped.reason));
            }
            // FileAccessCancelled: the caller gave up; nothing to show.
        });
    // Stored only after prepareAccess() returns. This relies on the completion not running inside
    // that call: it would clear the member first, and a finished task would then be stored here.
    m_retrievalTask = [cancelled, cancel = std::move(cancel)] {
        *cancelled = true;
        if (cancel) cancel();
    };
}

// Each viewer gets the item whatever its kind, because that call is also what unloads the previous
// file. The transcript flag is set again since the cloud path in loadSelected() turned it off.
void QuickViewerSession::openViewers(const FileItem& item, std::uint64_t generation) {
    m_isTranscriptPresented.set(item.hasTranscript);
    QuickViewerViewers& viewers = *m_services.viewers;
    viewers.showImage(item);
    viewers.showVideo(item);
    std::optional<double> resumeAt;
    if (item.mediaKind == MediaKind::audio) {
        const auto remembered = m_history->audioTimes.find(QuickViewerHistory::standardized(item.url));
        // A remembered time of 0 counts as none, so no seek is asked for at the very start.
        if (remembered != m_history->audioTimes.end() && remembered->second > 0) resumeAt = remembered->second;
    }
    viewers.showAudio(item, resumeAt);
    if (item.hasTranscript) startTranscriptLoad(item, generation);
    // An isolatedWeb document gets no text load, so its state stays at the default that
    // loadSelected() set.
    if (item.mediaKind == MediaKind::document && item.documentRenderer &&
        *item.documentRenderer != DocumentRenderer::isolatedWeb)
        startDocumentLoad(item, generation);
}

// The loading state is set before the read starts, so the completion's available or failed state
// comes after it and stays.
void QuickViewerSession::startTranscriptLoad(const FileItem& item, std::uint64_t generation) {
    m_transcriptState.set(TranscriptState{TranscriptState::Kind::loading, std::nullopt, {}});
    const std::weak_ptr<QuickViewerSession*> weak = m_self;
    auto cancelled = std::make_shared<bool>(false);
    QuickViewerCancel cancel = m_services.transcripts->read(
        item.url, [weak, cancelled, generation](TranscriptSidecarResult<TranscriptDocument> result) {
            const std::shared_ptr<QuickViewerSession*> held = weak.lock();
            if (*cancelled || !held || !*held || !(*held)->isCurrent(generation)) return;
            QuickViewerSession& session = **held;
            session.m_transcriptTask = {};
            if (result)
                session.m_transcriptState.set(
                    TranscriptState{TranscriptState::Kind::available, std::move(result).value(), {}});
            else
                session.m_transcriptState.set(
                    TranscriptState{TranscriptState::Kind::failed, std::nullopt, result.failure().description()});
        });
    m_transcriptTask = [cancelled, cancel = std::move(cancel)] {
        *cancelled = true;
        if (cancel) cancel();
    };
}

// The caller must have checked that documentRenderer is set, as it is dereferenced here without a
// test.
void QuickViewerSession::startDocumentLoad(const FileItem& item, std::uint64_t generation) {
    m_documentState.set(DocumentState{DocumentState::Kind::loading, std::nullopt, {}});
    const std::weak_ptr<QuickViewerSession*> weak = m_self;
    auto cancelled = std::make_shared<bool>(false);
    QuickViewerCancel cancel = m_services.documents->load(
        item.url, *item.documentRenderer, [weak, cancelled, generation](TextDocumentLoad load) {
            const std::shared_ptr<QuickViewerSession*> held = weak.lock();
            if (*cancelled || !held || !*held || !(*held)->isCurrent(generation)) return;
            QuickViewerSession& session = **held;
            session.m_documentTask = {};
            if (load)
                session.m_documentState.set(DocumentState{DocumentState::Kind::loaded, load.document(), {}});
            else
                session.m_documentState.set(
                    DocumentState{DocumentState::Kind::failed, std::nullopt, load.failure().description()});
        });
    m_documentTask = [cancelled, cancel = std::move(cancel)] {
        *cancelled = true;
        if (cancel) cancel();
    };
}

void QuickViewerSession::retrySelected() {
    if (m_isClosed.get()) return;
    const std::optional<FileItem> item = selectedItem();
    if (!item) return;
    // Dropped before loadSelected() asks for the availability, so that the retry does not rest on
    // what was observed earlier.
    m_services.fileAccess->invalidateObservation(item->url);
    loadSelected();
}

void QuickViewerSession::seek(double seconds) {
    if (const std::optional<FileItem> item = selectedItem()) {
        if (item->mediaKind == MediaKind::audio) m_services.viewers->seekAudioAndPlay(seconds);
        else if (item->mediaKind == MediaKind::video) m_services.viewers->seekVideoFromTranscript(seconds);
    }
    // Runs for other kinds and for no selection too; the seconds are then ignored but the play
    // state is still reported.
    reportPlaybackActivity();
}

void QuickViewerSession::pausePlayback() {
    m_services.viewers->pauseVideo();
    m_services.viewers->pauseAudio();
    if (playbackActivityChanged) playbackActivityChanged(false);
}

// Both viewers count as one source: true while either one plays.
void QuickViewerSession::reportPlaybackActivity() {
    if (playbackActivityChanged)
        playbackActivityChanged(m_services.viewers->isVideoPlaying() || m_services.viewers->isAudioPlaying());
}

void QuickViewerSession::cancelTasks() {
    for (QuickViewerCancel* task : {&m_retrievalTask, &m_transcriptTask, &m_documentTask})
        if (*task) std::exchange(*task, {})();
}

void QuickViewerSession::close() {
    if (m_isClosed.get()) return;
    // Set before the teardown, so a nested close(), absorb() or retrySelected() returns at once.
    m_isClosed.set(true);
    m_services.viewers->bindDocumentFind(std::nullopt, std::nullopt);
    // Makes completions that are still on their way out of date, besides the cancel that follows.
    ++m_loadGeneration;
    cancelTasks();
    pausePlayback();
    m_services.viewers->showImage(std::nullopt);
    m_services.viewers->showVideo(std::nullopt);
    m_services.viewers->showAudio(std::nullopt, std::nullopt);
    // The callback is removed before its last call, so the session reports nothing after this
    // false.
    if (playbackActivityChanged) std::exchange(playbackActivityChanged, {})(false);
}

}  // namespace tovrin

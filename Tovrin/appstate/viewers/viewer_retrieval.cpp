// Before a viewer shows a file: its availability asked of the file access
// coordinator and written into the listing, a local file handed to the
// viewer at once, a cloud file fetched first (the viewers quiet, the
// retrieval state published, failures kept with their reason for the
// overlay's Retry), and the available file presented by viewer mode. Only
// the newest request applies its result.
#include "Tovrin/appstate/viewers/viewers_state.h"

#include "Tovrin/browser/file_access_coordinator.h"
#include "Tovrin/files/file_catalog_service.h"
#include "Tovrin/files/standardized_path.h"

#include <QMetaObject>
#include <QPointer>
#include <QUrl>

namespace tovrin {

namespace {

// A file on its way to a viewer passes through up to three stages: the availability check, the
// fetch of a cloud file, and the completion of its metadata on a worker before presentViewerItem
// loads it. An available file skips the middle stages and is presented within the call. The access
// request, the task handle and the completing flag track the stage in progress. A generation
// counter, raised by each new retrieval and each cancel, lets late callbacks recognise that they
// have been overtaken.
QUrl retrievedFileURL(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.native())); }

// A file that is already being retrieved counts too, so it is waited for and not presented half
// fetched.
bool isRetrievableCloudState(const FileAvailabilityState& state) {
    return state.kind == FileAvailabilityState::Kind::cloudOnly || state.kind == FileAvailabilityState::Kind::retrieving;
}

}  // namespace

// The request covers the fetch and the flag covers the metadata stage after it, when the request
// has already been released.
bool ViewersState::hasViewerAccessTask() const {
    return m_viewerAccessRequest != nullptr || m_isCompletingRetrievedItem;
}

void ViewersState::retrieveViewerItemIfNeeded(const FileItem& item) {
    // Earlier work is stopped and the generation raised before any early return. Even a move to
    // the browser or a directory therefore outdates it: a callback holding generation 4 finds 5
    // and does nothing.
    if (m_viewerAccessRequest) m_viewerAccessRequest->cancel();
    m_viewerAccessRequest.reset();
    m_viewerAccessTask.cancel();
    m_viewerAccessTask = TaskHandle();
    m_isCompletingRetrievedItem = false;
    const std::uint64_t generation = ++m_viewerAccessGeneration;
    if (viewerMode() == ViewerMode::browser || item.isDirectory) {
        setViewerRetrievalState(std::nullopt);
        return;
    }
    const FileAvailabilityState availability = m_services.fileAccess->currentAvailability(item.url);
    m_links.updateItemAvailability(availability, item.url);
    if (!isRetrievableCloudState(availability)) {
        setViewerRetrievalState(std::nullopt);
        presentViewerItem(item);
        return;
    }

    // Nothing plays or shows another file while this one comes down.
    ViewerStateCalls& calls = viewerCalls();
    // Video is paused and keeps its file, whereas audio is unloaded and an image viewer in front
    // is emptied.
    quietVideoViewer();
    if (const auto& audio = audioViewerState(); audio && audio->loadedURL()) calls.unloadAudio(*audio);
    if (viewerMode() == ViewerMode::image)
        if (const auto& image = imageViewerState()) calls.loadImage(*image, std::nullopt);

    // The provider named by the availability comes first; the one derived from the location is a
    // fallback and may be absent as well.
    const std::optional<CloudProviderIdentity> provider =
        availability.provider ? availability.provider : CloudProviderIdentity::forURL(item.url);
    setViewerRetrievalState(ViewerRetrievalState::retrieving(item.url, provider));
    m_links.updateItemAvailability(FileAvailabilityState::retrieving(provider), item.url);

    // The answer can arrive after this object is gone. The QPointer then reads null and the
    // callback returns before using it.
    const QPointer<ViewersState> self(this);
    const URL url = item.url;
    m_viewerAccessRequest = std::make_shared<FileAccessRequest>(
        m_services.fileAccess->prepareAccessRetrieving(url, [self, url, generation,
                                                              item](const FileAccessOutcome& outcome) {
            if (!self) return;
            std::visit(
                [&](const auto& answer) {
                    using Answer = std::decay_t<decltype(answer)>;
                    // The branch is chosen at compile time for each kind of answer. A path means
                    // that the file is available.
                    if constexpr (std::is_same_v<Answer, std::filesystem::path>) {
                        self->finishViewerRetrieval(url, generation, item, true, std::nullopt);
                    } else if constexpr (std::is_same_v<Answer, FileAccessError>) {
                        // The coordinator's own cancellation leaves the state as it is.
                        if (answer.reason.kind == FileAvailabilityFailureReason::Kind::cancelled) return;
                        self->finishViewerRetrieval(url, generation, item, false, answer.reason);
                    } else if constexpr (std::is_same_v<Answer, CloudPlaceholder::UnavailableError>) {
                        // The provider's own description is kept as the reason, so the failed
                        // state can show it.
                        self->finishViewerRetrieval(url, generation, item, false,
                                                    FileAvailabilityFailureReason::providerError(answer.description()));
                    }
                    // FileAccessCancelled: this request was overtaken or closed.
                },
                outcome);
        }));
}

void ViewersState::finishViewerRetrieval(const URL& url, std::uint64_t generation, const FileItem& item, bool succeeded,
                                     std::optional<FileAvailabilityFailureReason> reason) {
    // This test comes before the reset below, so a late answer cannot release the request that
    // replaced its own.
    if (generation != m_viewerAccessGeneration) return;
    m_viewerAccessRequest.reset();
    if (!succeeded) {
        // A failure must come with a reason, since it is dereferenced here; both failing branches
        // of the callback pass one.
        setViewerRetrievalState(ViewerRetrievalState::failed(url, *reason));
        m_links.updateItemAvailability(FileAvailabilityState::unavailable(*reason), url);
        return;
    }
    const std::optional<FileItem> focused = m_links.selectedItem();
    // If the selection has moved on, the fetched file is not presented. Standardised paths are
    // compared, so a different spelling of the same path still matches.
    if (!focused || standardizedPath(focused->url.native()) != standardizedPath(url.native())) return;
    setViewerRetrievalState(std::nullopt);
    m_links.updateItemAvailability(FileAvailabilityState::local(), url);

    // The catalogue completes the item on its own executor; a worker waits
    // for it so the main thread never does.
    FileItem local = item;
    local.availability = FileAvailabilityState::local();
    // Set before the task is launched, so hasViewerAccessTask() stays true although the request
    // has been released.
    m_isCompletingRetrievedItem = true;
    m_viewerAccessTask = m_services.locationWork->launch(
        "appstate.viewer-retrieval-metadata",
        [this, catalogue = m_services.fileCatalogService, local, generation](std::stop_token stop) {
            // The copy starts as the local item, so there is something to show even when the
            // catalogue call throws.
            FileItem completed = local;
            try {
                completed = catalogue->enrichMetadata(local, stop).get();
            } catch (...) {
                // Enrichment does not fail; a broken promise shows the item as it is.
            }
            // Skips the trip to the main thread for cancelled work. The test is repeated there,
            // because a cancel can still come while the queued call waits its turn.
            if (stop.stop_requested()) return;
            QMetaObject::invokeMethod(
                this,
                [this, stop, generation, completed] {
                    if (stop.stop_requested() || generation != m_viewerAccessGeneration) return;
                    m_viewerAccessTask = TaskHandle();
                    m_isCompletingRetrievedItem = false;
                    // The listing takes the completed item first, then the viewer loads that same
                    // item, so both work from the same metadata.
                    m_links.applyRetrievedItem(completed);
                    presentViewerItem(completed);
                },
                Qt::QueuedConnection);
        });
}

void ViewersState::quietVideoViewer() {
    // A player with nothing loaded has no position to write and nothing to pause.
    const auto& video = videoViewerState();
    if (!video || !video->loadedURL()) return;
    ViewerStateCalls& calls = viewerCalls();
    // Progress is written before the pause, while the player still holds its file and position.
    calls.recordVideoProgress(*video, true);
    calls.pauseVideo(*video);
    // If the state still says playing after the pause, the flag is cleared explicitly.
    if (video->isPlaying()) calls.setVideoPlaying(*video, false);
}

void ViewersState::presentViewerItem(const FileItem& item) {
    ViewerStateCalls& calls = viewerCalls();
    const auto& image = imageViewerState();
    const auto& video = videoViewerState();
    const auto& audio = audioViewerState();
    // The remembered mode is copied up front, so the immersive changes made below cannot alter the
    // value being applied.
    const bool rememberedImmersive = visualViewerPresentationMemory().isImmersive();
    const auto setImageImmersive = [&](bool immersive) {
        // The call is made only when the mode differs, so presenting another file in the same mode
        // does not set it again.
        if (image && image->isImmersive() != immersive) calls.setImageImmersive(*image, immersive);
    };
    const auto setVideoImmersive = [&](bool immersive) {
        if (video && video->isImmersive() != immersive) calls.setVideoImmersive(*video, immersive);
    };
    switch (viewerMode()) {
    case ViewerMode::image:
        if (image) calls.loadImage(*image, item);
        setImageImmersive(rememberedImmersive);
        // The viewer that is not in front leaves its immersive mode, and its media is paused or
        // unloaded so that it does not play on behind the image.
        setVideoImmersive(false);
        quietVideoViewer();
        if (audio && audio->loadedURL()) calls.unloadAudio(*audio);
        break;
    case ViewerMode::video:
        setImageImmersive(false);
        if (video) {
            // The autoplay open is announced for this location before the load it refers to
            // begins.
            calls.beginVideoAutoplayOpen(*video, item.url, "browser");
            calls.loadVideo(*video, item);
        }
        setVideoImmersive(rememberedImmersive);
        if (audio && audio->loadedURL()) calls.unloadAudio(*audio);
        break;
    case ViewerMode::audio:
        setImageImmersive(false);
        quietVideoViewer();
        if (audio) calls.loadAudio(*audio, retrievedFileURL(item.url), item.durationSeconds);
        break;
    // These modes load nothing into the image, video or audio viewers and leave them as they are;
    // the playback report below is still made.
    case ViewerMode::browser:
    case ViewerMode::document:
    case ViewerMode::filePreview: break;
    }
    reportViewerPlayback();
}

void ViewersState::retryViewerRetrieval() {
    const std::optional<FileItem> item = m_links.selectedItem();
    if (!item || viewerMode() == ViewerMode::browser) return;
    // The coordinator's observation is dropped first, so the availability asked for next does not
    // rest on the one from the failed attempt.
    m_services.fileAccess->invalidateObservation(item->url);
    retrieveViewerItemIfNeeded(*item);
}

// Both stages are stopped whichever is running. Raising the generation also disarms a fetch answer
// or queued completion already on its way, and clearing the state ends the retrieval display.
void ViewersState::cancelViewerRetrieval() {
    if (m_viewerAccessRequest) m_viewerAccessRequest->cancel();
    m_viewerAccessRequest.reset();
    m_viewerAccessTask.cancel();
    m_viewerAccessTask = TaskHandle();
    m_isCompletingRetrievedItem = false;
    ++m_viewerAccessGeneration;
    setViewerRetrievalState(std::nullopt);
}

}  // namespace tovrin

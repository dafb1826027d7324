// Opening and closing viewers: the viewer mode of a kind, the direct open,
// opening a browser item, the folders a close returns to, closing and going
// back through the return stack, links and sources opened with a way back,
// and the viewer mode's follow-up.
#include "Tovrin/appstate/app_state.h"

#include "Tovrin/core/future_continuation.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/volumes/file_status.h"


namespace tovrin {

namespace {

using FileFacts = std::pair<std::optional<std::int64_t>, std::optional<FileItem::Time>>;

// The size and modification date a direct open shows; absent when unread.
// May stall on a slow mount, so it runs on a worker.
FileFacts readFileFacts(const std::filesystem::path& url) {
    // Read as the listing and the trash check read them (the file a link
    // opens, nanoseconds kept), so a later revision check agrees.
    std::optional<FileStatus> status = followedFileStatusOf(url);
    if (!status) status = fileStatusOf(url);
    if (!status) return {};
    FileFacts facts;
    if (!status->isDirectory()) facts.first = status->size;
    facts.second = FileItem::Time(
        std::chrono::duration_cast<FileItem::Time::duration>(std::chrono::nanoseconds(status->modifiedNs)));
    return facts;
}

QUrl localURL(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.native())); }

MediaKind kindOfPath(const std::string& path) { return classifyMediaKind(path, std::nullopt, false).kind; }

bool isSameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
    return standardizedPath(a.native()) == standardizedPath(b.native());
}

}  // namespace

ViewerStateCalls& AppState::viewerCalls() {
    if (!m_viewerCalls) m_viewerCalls = std::make_shared<ViewerStateCalls>();
    return *m_viewerCalls;
}

ViewerMode AppState::viewerModeForKind(MediaKind kind) {
    switch (kind) {
    case MediaKind::image: return ViewerMode::image;
    case MediaKind::video: return ViewerMode::video;
    case MediaKind::audio: return ViewerMode::audio;
    case MediaKind::document: return ViewerMode::document;
    case MediaKind::folder:
    case MediaKind::other: return ViewerMode::filePreview;
    }
    return ViewerMode::filePreview;
}

// ---- Opening

void AppState::openDirectViewer(const URL& url, std::optional<double> seconds, bool autoplay, bool hasTranscript) {
    SignpostIntervalState interval = browserSignposter().beginInterval("DirectViewerOpen");
    const MediaKind kind = kindOfPath(url.native());
    if (const std::optional<MomentPlaybackSeek> seek = momentPlaybackSeek(url, seconds, autoplay)) {
        if (seek->mediaKind == MediaKind::video && m_videoViewerState.get())
            viewerCalls().setVideoPendingSeek(*m_videoViewerState.get(),
                                              VideoViewerState::PendingSeek{seek->url, seek->seconds, seek->autoplay});
        if (seek->mediaKind == MediaKind::audio && m_audioViewerState.get())
            viewerCalls().setAudioPendingSeek(*m_audioViewerState.get(),
                                              AudioViewerState::PendingSeek{localURL(seek->url), seek->seconds,
                                                                            seek->autoplay});
    }

    FileItem item = FileItem::placeholder(url, url.filename().string(), false, kind, false, std::nullopt);
    item.hasTranscript = hasTranscript;
    setDetachedViewerItem(item);
    setViewerMode(viewerModeForKind(kind));
    retrieveViewerItemIfNeeded(item);
    browserSignposter().endInterval("DirectViewerOpen", interval);

    // The size and date follow once read: a network mount can take seconds
    // to answer, and the window must not wait for it.
    const std::uint64_t generation = ++m_directOpenGeneration;
    FileFactsRead read = m_fileFactsRead ? m_fileFactsRead : FileFactsRead(readFileFacts);
    thenOn(
        launchFuture<FileFacts>(m_locationWork, "appstate.direct-open-facts",
                                [read, url](std::stop_token) { return read(url); }),
        this, [this, generation, url](FileFacts facts) {
            const auto& shown = detachedViewerItem();
            if (generation != m_directOpenGeneration || !shown || shown->url != url) return;
            if (shown->fileSize == facts.first && shown->modifiedDate == facts.second) return;
            editDetachedViewerItem([&](std::optional<FileItem>& detached) {
                detached->fileSize = facts.first;
                detached->modifiedDate = facts.second;
            });
        });
}

void AppState::openBrowserItem(const std::optional<FileItem>& item) {
    if (item && item->mediaKind == MediaKind::video && m_videoViewerState.get())
        viewerCalls().beginVideoAutoplayOpen(*m_videoViewerState.get(), item->url, "browser");
    if (!m_preservesViewerReturns) setViewerReturnStack({});
    setSelectedItemID(item ? std::optional<URL>(item->id) : std::nullopt);
    if (!item || item->isDirectory) {
        setViewerMode(ViewerMode::browser);
        return;
    }
    saveBrowserViewport();
    setViewerMode(viewerModeForKind(item->mediaKind));
    retrieveViewerItemIfNeeded(*item);
}

std::optional<AppState::URL> AppState::returnFolderForOpening(const URL& parent) const {
    if (m_preservesViewerReturns) return std::nullopt;
    const URL* folder = locations().libraryDestination().directoryURL();
    if (!folder || isSameFolder(*folder, parent)) return std::nullopt;
    return *folder;
}

std::optional<FileItem> AppState::snapshotItemMatching(const URL& file) const {
    const std::string name = file.filename().string();
    const std::string resolved = resolvedPath(file);
    for (const FileItem& item : folderSnapshot().items)
        if (item.displayName == name && resolvedPath(item.url) == resolved) return item;
    return std::nullopt;
}

// ---- Closing and going back

void AppState::tearDownViewers() {
    ViewerStateCalls& calls = viewerCalls();
    if (const auto& image = m_imageViewerState.get()) calls.setImageImmersive(*image, false);
    if (const auto& video = m_videoViewerState.get()) {
        calls.recordVideoProgress(*video, true);
        calls.pauseVideo(*video);
        calls.cancelVideoPendingOpen(*video);
        calls.setVideoImmersive(*video, false);
    }
    if (const auto& audio = m_audioViewerState.get()) calls.unloadAudio(*audio);
    setDetachedViewerItem(std::nullopt);
    reportViewerPlayback();
}

void AppState::reportViewerPlayback() {
    const auto& video = m_videoViewerState.get();
    const auto& audio = m_audioViewerState.get();
    updatePlaybackActivity((video && video->isPlaying()) || (audio && audio->isPlaying()));
}

void AppState::closeViewer() {
    cancelViewerRetrieval();
    watches().endMomentPlaylist(false);
    cancelExternalOpen();
    if (!m_preservesViewerReturns) setViewerReturnStack({});

    if (locations().libraryDestination().momentWatchID()) {
        watches().rememberShownMomentFocus();
        tearDownViewers();
        incrementBrowserReturnToken();
        setViewerMode(ViewerMode::browser);
        return;
    }

    // The return tasks run once the close has finished, so the browser first
    // shows the current folder and then the task replaces it.
    std::function<void()> returnTask;
    if (m_searchNavigation.get() && m_searchReturnFolder) {
        const URL folder = *m_searchReturnFolder;
        m_searchReturnFolder.reset();
        m_openReturnFolder.reset();
        if (!isSameFolder(folder, locations().currentFolder()))
            returnTask = [this, folder] { returnToSearchFolder(folder); };
    } else if (m_openReturnFolder) {
        const URL folder = *m_openReturnFolder;
        const std::optional<URL> item = m_systemOpenReturnItemURL;
        m_openReturnFolder.reset();
        m_systemOpenReturnItemURL.reset();
        if (isSameFolder(folder, locations().currentFolder())) {
            if (item)
                if (const auto listed = snapshotItemMatching(*item)) selectSingleItem(*listed);
        } else {
            returnTask = [this, folder, item] { returnToOpenFolder(folder, item); };
        }
    }
    setSearchNavigation(std::nullopt);
    tearDownViewers();
    preparePendingBrowserRestore(locations().currentFolder());
    incrementBrowserReturnToken();
    setViewerMode(ViewerMode::browser);
    reconcileBrowserSelection();
    if (returnTask) QMetaObject::invokeMethod(this, std::move(returnTask), Qt::QueuedConnection);
}

QFuture<void> AppState::returnToSearchFolder(const URL& folder) {
    return loadFolder(folder, {.restoresSelection = true}).then([](FolderLoadOutcome) {});
}

QFuture<void> AppState::returnToOpenFolder(const URL& folder, std::optional<URL> item) {
    return thenOn(loadFolder(folder, {.restoresSelection = true}), this, [this, item](FolderLoadOutcome) {
        if (!item) return;
        if (const auto listed = snapshotItemMatching(*item)) selectSingleItem(*listed);
    });
}

void AppState::goBackFromViewer() {
    std::optional<ViewerReturnEntry> entry;
    m_viewerReturnStack.edit([&](std::vector<ViewerReturnEntry>& stack) {
        if (stack.empty()) return;
        entry = std::move(stack.back());
        stack.pop_back();
    });
    if (!entry) {
        closeViewer();
        return;
    }
    reopenViewerReturnEntry(std::move(*entry));
}

QFuture<void> AppState::reopenViewerReturnEntry(ViewerReturnEntry entry) {
    const URL url(entry.sourcePath);
    const MediaKind kind = kindOfPath(entry.sourcePath);
    ViewerStateCalls& calls = viewerCalls();
    // The media comes back paused where the user left it.
    if (entry.seconds && kind == MediaKind::video && m_videoViewerState.get())
        calls.setVideoPendingSeek(*m_videoViewerState.get(), VideoViewerState::PendingSeek{url, *entry.seconds, false});
    if (entry.seconds && kind == MediaKind::audio && m_audioViewerState.get())
        calls.setAudioPendingSeek(*m_audioViewerState.get(),
                                  AudioViewerState::PendingSeek{localURL(url), *entry.seconds, false});
    m_preservesViewerReturns = true;
    return thenOn(navigateToLocation(localURL(url)), this, [this, path = entry.sourcePath] {
        if (!isViewerShowingPath(path)) {
            // Gone or no longer showable: no later "back" may lead there.
            ViewerStateCalls& calls = viewerCalls();
            if (m_videoViewerState.get()) calls.setVideoPendingSeek(*m_videoViewerState.get(), std::nullopt);
            if (m_audioViewerState.get()) calls.setAudioPendingSeek(*m_audioViewerState.get(), std::nullopt);
            setViewerReturnStack({});
        }
        m_preservesViewerReturns = false;
    });
}

// ---- Opening with a way back

namespace {

void dropNewestEntry(Property<std::vector<AppState::ViewerReturnEntry>>& stack) {
    if (stack.get().empty()) return;
    stack.edit([](std::vector<AppState::ViewerReturnEntry>& entries) { entries.pop_back(); });
}

}  // namespace

QFuture<void> AppState::openLinkedFile(const URL& target, const URL& source, std::optional<std::string> fragment) {
    m_viewerReturnStack.edit([&](std::vector<ViewerReturnEntry>& stack) {
        stack.push_back(ViewerReturnEntry{source.native(), std::nullopt});
    });
    m_preservesViewerReturns = true;
    return thenOn(navigateToLocation(localURL(target)), this, [this, target, fragment = std::move(fragment)] {
        if (isViewerShowingPath(target.native())) {
            if (fragment) requestDocumentAnchor(*fragment, target);
        } else {
            dropNewestEntry(m_viewerReturnStack);
        }
        m_preservesViewerReturns = false;
    });
}

QFuture<void> AppState::openSourceWithViewerReturn(const std::string& targetPath, std::optional<double> seconds,
                                                   const std::string& sourcePath) {
    m_lastSourceMediaRequest = SourceMediaRequest{targetPath, seconds, sourcePath};
    const std::optional<double> playing = sourcePath.empty() ? std::nullopt : currentPlaybackSeconds(URL(sourcePath));
    if (playing)
        m_viewerReturnStack.edit([&](std::vector<ViewerReturnEntry>& stack) {
            stack.push_back(ViewerReturnEntry{sourcePath, *playing});
        });
    m_preservesViewerReturns = true;
    emit sourceMediaRequested();
    SearchNavigationEntry match;
    match.filePath = targetPath;
    match.startSeconds = seconds;
    return thenOn(openSearchMatch(match), this, [this, pushed = playing.has_value(), targetPath] {
        if (pushed && !isViewerShowingPath(targetPath)) dropNewestEntry(m_viewerReturnStack);
        m_preservesViewerReturns = false;
    });
}

// ---- What the viewer in front shows

std::optional<double> AppState::currentPlaybackSeconds(const URL& url) const {
    const std::string path = resolvedPath(url);
    const ViewerMode mode = viewerMode();
    if (mode == ViewerMode::audio) {
        const auto& audio = m_audioViewerState.get();
        if (audio && audio->loadedURL() && audio->loadedURL()->isLocalFile() &&
            resolvedPath(URL(audio->loadedURL()->toLocalFile().toStdString())) == path)
            return audio->currentTime();
    }
    if (mode == ViewerMode::video) {
        const auto& video = m_videoViewerState.get();
        if (video && video->loadedURL() && resolvedPath(*video->loadedURL()) == path) return video->currentTime();
    }
    return std::nullopt;
}

bool AppState::isViewerShowingPath(const std::string& path) const {
    if (viewerMode() == ViewerMode::browser) return false;
    const std::optional<FileItem> item = selectedItem();
    return item && resolvedPath(item->url) == resolvedPath(URL(path));
}

void AppState::viewerModeDidChange(const ViewerMode& previous) {
    const ViewerMode now = viewerMode();
    if (now != ViewerMode::document && now != ViewerMode::filePreview) m_documentFind->setDocument(std::nullopt, std::nullopt);
    if (now == ViewerMode::browser && previous != ViewerMode::browser && takeDeferredLiveUpdate()) {
        requestLiveUpdate();
    }
}

}  // namespace tovrin

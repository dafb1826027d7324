// Opening a file in its viewer without the browser, and the way back: the
// return stack walked, links and sources opened with a return entry.
#include "Tovrin/appstate/viewers/viewers_state.h"

#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/transcriptsearch/search_result.h"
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
    // When the followed read gives nothing, as for a link whose target is gone, the path's own
    // status is used instead.
    if (!status) status = fileStatusOf(url);
    // Both facts stay absent together here, so the caller sees unread values and not a size of
    // zero.
    if (!status) return {};
    FileFacts facts;
    // A directory keeps its date but gets no size, as its status size says nothing about its
    // contents.
    if (!status->isDirectory()) facts.first = status->size;
    facts.second = FileItem::Time(
        std::chrono::duration_cast<FileItem::Time::duration>(std::chrono::nanoseconds(status->modifiedNs)));
    return facts;
}

// Navigation and audio seeks take a QUrl, while video seeks take the path itself.
QUrl localURL(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.native())); }

// A direct open and a return both classify through here, so a file gets the same kind on the way
// in and on the way back.
MediaKind kindOfPath(const std::string& path) { return classifyMediaKind(path, std::nullopt, false).kind; }

}  // namespace

// ---- Opening

void ViewersState::openDirectViewer(const URL& url, std::optional<double> seconds, bool autoplay,
                                    bool hasTranscript) {
    Signposter& signposter = m_links.signposter();
    SignpostIntervalState interval = signposter.beginInterval("DirectViewerOpen");
    const MediaKind kind = kindOfPath(url.native());
    // The seek is stored before the item is presented, because for an available file
    // retrieveViewerItemIfNeeded loads the player within this same call. Set afterwards, the seek
    // would come later than the load it belongs to.
    if (const std::optional<MomentPlaybackSeek> seek = MomentWatchesState::momentPlaybackSeek(url, seconds, autoplay)) {
        if (seek->mediaKind == MediaKind::video && videoViewerState())
            viewerCalls().setVideoPendingSeek(*videoViewerState(),
                                              VideoViewerState::PendingSeek{seek->url, seek->seconds, seek->autoplay});
        if (seek->mediaKind == MediaKind::audio && audioViewerState())
            viewerCalls().setAudioPendingSeek(*audioViewerState(),
                                              AudioViewerState::PendingSeek{localURL(seek->url), seek->seconds,
                                                                            seek->autoplay});
    }

    // The placeholder has the name and kind but no size or date yet, so the viewer can open
    // without touching the disk for them.
    FileItem item = FileItem::placeholder(url, url.filename().string(), false, kind, false, std::nullopt);
    item.hasTranscript = hasTranscript;
    setDetachedViewerItem(item);
    // The mode must be set before the retrieval starts: retrieveViewerItemIfNeeded reads it, and
    // would return without presenting anything if it still said browser.
    setViewerMode(viewerModeForKind(kind));
    retrieveViewerItemIfNeeded(item);
    // The interval ends here and so measures the opening alone, not the read of the file's facts
    // that follows.
    signposter.endInterval("DirectViewerOpen", interval);

    // The size and date follow once read: a network mount can take seconds
    // to answer, and the window must not wait for it.
    const std::uint64_t generation = ++m_directOpenGeneration;
    // A reader set on this object takes the place of readFileFacts. It is copied into the task, so
    // the worker does not reach back into this object for it.
    FileFactsRead read = m_fileFactsRead ? m_fileFactsRead : FileFactsRead(readFileFacts);
    thenOn(
        launchFutureForMainThread<FileFacts>(*m_services.locationWork, "appstate.direct-open-facts",
                                             [read, url](std::stop_token) { return read(url); }),
        this, [this, generation, url](FileFacts facts) {
            const auto& shown = detachedViewerItem();
            // Facts are applied only to the item they were read for. If file A opens as generation
            // 1 and file B as generation 2 before A's read ends, A's facts find the counter at 2
            // and are dropped. The other tests cover a viewer closed or moved to another file
            // without a new direct open.
            if (generation != m_directOpenGeneration || !shown || shown->url != url) return;
            // Equal facts end here, so the item is not edited for nothing; this includes a failed
            // read, which matches a placeholder whose facts are still absent.
            if (shown->fileSize == facts.first && shown->modifiedDate == facts.second) return;
            editDetachedViewerItem([&](std::optional<FileItem>& detached) {
                detached->fileSize = facts.first;
                detached->modifiedDate = facts.second;
            });
        });
}

// ---- Going back

void ViewersState::goBackFromViewer() {
    std::optional<ViewerReturnEntry> entry;
    // The entry is taken off before it is reopened. With A and B stacked, this takes B and leaves
    // A for the next step back. An empty stack leaves the entry unset, which closes the viewer
    // below.
    editViewerReturnStack([&](std::vector<ViewerReturnEntry>& stack) {
        if (stack.empty()) return;
        entry = std::move(stack.back());
        stack.pop_back();
    });
    if (!entry) {
        m_links.closeViewer();
        return;
    }
    reopenViewerReturnEntry(std::move(*entry));
}

// The pending seek is set before the navigation, so it is already there when the file loads. An
// entry without seconds, such as one pushed by openLinkedFile, reopens with no seek.
QFuture<void> ViewersState::reopenViewerReturnEntry(ViewerReturnEntry entry) {
    const URL url(entry.sourcePath);
    const MediaKind kind = kindOfPath(entry.sourcePath);
    ViewerStateCalls& calls = viewerCalls();
    // The media comes back paused where the user left it.
    if (entry.seconds && kind == MediaKind::video && videoViewerState())
        calls.setVideoPendingSeek(*videoViewerState(), VideoViewerState::PendingSeek{url, *entry.seconds, false});
    if (entry.seconds && kind == MediaKind::audio && audioViewerState())
        calls.setAudioPendingSeek(*audioViewerState(),
                                  AudioViewerState::PendingSeek{localURL(url), *entry.seconds, false});
    // The flag goes up before the navigation starts and comes down in the continuation, after the
    // checks there, whether or not the file was shown.
    setPreservesViewerReturns(true);
    return thenOn(m_links.navigateToLocation(localURL(url)), this, [this, path = entry.sourcePath] {
        if (!m_links.isViewerShowingPath(path)) {
            // Gone or no longer showable: no later "back" may lead there.
            ViewerStateCalls& calls = viewerCalls();
            // The file never came up, so its seek is withdrawn from both players, and the whole
            // stack is emptied, not just this entry.
            if (videoViewerState()) calls.setVideoPendingSeek(*videoViewerState(), std::nullopt);
            if (audioViewerState()) calls.setAudioPendingSeek(*audioViewerState(), std::nullopt);
            setViewerReturnStack({});
        }
        setPreservesViewerReturns(false);
    });
}

// ---- Opening with a way back

QFuture<void> ViewersState::openLinkedFile(const URL& target, const URL& source, std::optional<std::string> fragment) {
    // The source is pushed before navigating, without a time, and taken off again if the target
    // does not come up.
    editViewerReturnStack([&](std::vector<ViewerReturnEntry>& stack) {
        stack.push_back(ViewerReturnEntry{source.native(), std::nullopt});
    });
    setPreservesViewerReturns(true);
    return thenOn(m_links.navigateToLocation(localURL(target)), this, [this, target, fragment = std::move(fragment)] {
        // The anchor is requested only once the target is showing, since the request names that
        // document.
        if (m_links.isViewerShowingPath(target.native())) {
            if (fragment) requestDocumentAnchor(*fragment, target);
        } else {
            dropNewestViewerReturn();
        }
        setPreservesViewerReturns(false);
    });
}

QFuture<void> ViewersState::openSourceWithViewerReturn(const std::string& targetPath, std::optional<double> seconds,
                                                       const std::string& sourcePath) {
    // The request is stored before the signal is emitted, so a directly connected slot already
    // finds it.
    m_lastSourceMediaRequest = SourceMediaRequest{targetPath, seconds, sourcePath};
    // An empty source path, or a source with no current playback time, gives no entry to return
    // to; the target is opened all the same.
    const std::optional<double> playing = sourcePath.empty() ? std::nullopt : currentPlaybackSeconds(URL(sourcePath));
    if (playing)
        editViewerReturnStack([&](std::vector<ViewerReturnEntry>& stack) {
            stack.push_back(ViewerReturnEntry{sourcePath, *playing});
        });
    setPreservesViewerReturns(true);
    emit sourceMediaRequested();
    SearchNavigationEntry match;
    match.filePath = targetPath;
    match.startSeconds = seconds;
    return thenOn(m_links.openSearchMatch(match), this, [this, pushed = playing.has_value(), targetPath] {
        // Only an entry pushed by this call may be dropped. Without the pushed flag, a failed open
        // that had stacked nothing would remove an older entry.
        if (pushed && !m_links.isViewerShowingPath(targetPath)) dropNewestViewerReturn();
        setPreservesViewerReturns(false);
    });
}

}  // namespace tovrin

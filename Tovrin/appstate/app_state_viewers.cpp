// Opening and closing viewers: the direct open, opening a browser item, the
// folders a close returns to, activation and stepping through the folder,
// closing and going back through the return stack, links and sources opened
// with a way back, and the viewer mode's follow-up.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"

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
    // A second attempt when the followed read gives nothing. If this one fails too, both facts
    // stay absent and the item is shown without size and date.
    if (!status) status = fileStatusOf(url);
    if (!status) return {};
    FileFacts facts;
    // A directory gets a modification date but no size.
    if (!status->isDirectory()) facts.first = status->size;
    facts.second = FileItem::Time(
        std::chrono::duration_cast<FileItem::Time::duration>(std::chrono::nanoseconds(status->modifiedNs)));
    return facts;
}

// Built with fromLocalFile and not parsed as URL text, so a # or % in a file name stays part of
// the path.
QUrl localURL(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.native())); }

MediaKind kindOfPath(const std::string& path) { return classifyMediaKind(path, std::nullopt, false).kind; }

bool isVisual(MediaKind kind) { return kind == MediaKind::image || kind == MediaKind::video; }

// Compares the standardized text of both paths, so two spellings of one folder that standardize
// alike count as the same.
bool isSameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
    return standardizedPath(a.native()) == standardizedPath(b.native());
}

}  // namespace

// ---- Opening

void AppState::openDirectViewer(const URL& url, std::optional<double> seconds, bool autoplay, bool hasTranscript) {
    SignpostIntervalState interval = browser().browserSignposter().beginInterval("DirectViewerOpen");
    const MediaKind kind = kindOfPath(url.native());
    // The pending seek is set before the mode changes and the item is retrieved, so it is already
    // in place when the media opens. Without a seek value the file simply opens.
    if (const std::optional<MomentPlaybackSeek> seek = MomentWatchesState::momentPlaybackSeek(url, seconds, autoplay)) {
        if (seek->mediaKind == MediaKind::video && viewers().videoViewerState())
            viewers().viewerCalls().setVideoPendingSeek(*viewers().videoViewerState(),
                                              VideoViewerState::PendingSeek{seek->url, seek->seconds, seek->autoplay});
        if (seek->mediaKind == MediaKind::audio && viewers().audioViewerState())
            viewers().viewerCalls().setAudioPendingSeek(*viewers().audioViewerState(),
                                              AudioViewerState::PendingSeek{localURL(seek->url), seek->seconds,
                                                                            seek->autoplay});
    }

    // Stands in for a listing entry, so the viewer can open at once. Size and date are not known
    // yet; the read started below fills them in.
    FileItem item = FileItem::placeholder(url, url.filename().string(), false, kind, false, std::nullopt);
    item.hasTranscript = hasTranscript;
    viewers().setDetachedViewerItem(item);
    browser().setViewerMode(ViewersState::viewerModeForKind(kind));
    retrieveViewerItemIfNeeded(item);
    browser().browserSignposter().endInterval("DirectViewerOpen", interval);

    // The size and date follow once read: a network mount can take seconds
    // to answer, and the window must not wait for it.
    const std::uint64_t generation = ++m_directOpenGeneration;
    // A reader set on the state takes the place of the default one. It is copied into the worker's
    // lambda, so the worker does not touch the member.
    FileFactsRead read = m_fileFactsRead ? m_fileFactsRead : FileFactsRead(readFileFacts);
    thenOn(
        launchFuture<FileFacts>(m_locationWork, "appstate.direct-open-facts",
                                [read, url](std::stop_token) { return read(url); }),
        this, [this, generation, url](FileFacts facts) {
            const auto& shown = viewers().detachedViewerItem();
            // Drops late answers. If file A opens as generation 1 and file B as generation 2, A's
            // answer finds 2 and is ignored. The URL check covers a detached item that was cleared
            // or replaced without a new direct open, as stepping does.
            if (generation != m_directOpenGeneration || !shown || shown->url != url) return;
            // Equal facts need no edit. This includes a failed read, where both are still absent.
            if (shown->fileSize == facts.first && shown->modifiedDate == facts.second) return;
            viewers().editDetachedViewerItem([&](std::optional<FileItem>& detached) {
                detached->fileSize = facts.first;
                detached->modifiedDate = facts.second;
            });
        });
}

void AppState::openBrowserItem(const std::optional<FileItem>& item) {
    if (item && item->mediaKind == MediaKind::video && viewers().videoViewerState())
        viewers().viewerCalls().beginVideoAutoplayOpen(*viewers().videoViewerState(), item->url, "browser");
    // A plain open starts a new trail, so the ways back are dropped. While an open with a way back
    // is running, the flag keeps the stack.
    if (!viewers().preservesViewerReturns()) viewers().setViewerReturnStack({});
    browser().setSelectedItemID(item ? std::optional<URL>(item->id) : std::nullopt);
    // A folder is selected but not loaded here; the browser stays in front with it. No item at all
    // clears the selection in the line above.
    if (!item || item->isDirectory) {
        browser().setViewerMode(ViewerMode::browser);
        return;
    }
    browser().saveBrowserViewport();
    browser().setViewerMode(ViewersState::viewerModeForKind(item->mediaKind));
    retrieveViewerItemIfNeeded(*item);
}

// Gives the folder a later close should return to, or nothing when there is no need: a way-back
// open is running, the destination is not a folder, or the file lies in the folder shown. With
// /photos shown, a file from /music gives /photos and a file from /photos gives nothing.
std::optional<AppState::URL> AppState::returnFolderForOpening(const URL& parent) const {
    if (viewers().preservesViewerReturns()) return std::nullopt;
    const URL* folder = locations().libraryDestination().directoryURL();
    if (!folder || isSameFolder(*folder, parent)) return std::nullopt;
    return *folder;
}

std::optional<FileItem> AppState::snapshotItemMatching(const URL& file) const {
    const std::string name = file.filename().string();
    const std::string resolved = resolvedPath(file);
    // The name is compared first, so only items of the same name have their path resolved. Both
    // must agree: a listed item that resolves to the same file under another name does not match.
    for (const FileItem& item : browser().folderSnapshot().items)
        if (item.displayName == name && resolvedPath(item.url) == resolved) return item;
    return std::nullopt;
}

// ---- Activation and stepping

void AppState::activateSelectedItem() {
    const std::optional<FileItem> item = browser().selectedItem();
    if (!item) {
        browser().setViewerMode(ViewerMode::browser);
        return;
    }
    // Packages are turned away ahead of the directory test, so one that also counts as a directory
    // never reaches loadFolder.
    if (item->isFilePackage) {
        browser().rejectFilePackageFolder(item->url);
        return;
    }
    if (item->isDirectory) {
        const URL folder = item->url;
        // The load is posted to the event loop and begins once the activation has unwound. The URL
        // is captured by value to outlive the local item.
        QMetaObject::invokeMethod(this, [this, folder] { browser().loadFolder(folder); }, Qt::QueuedConnection);
        return;
    }
    // The autoplay open is announced before the mode switch and the retrieval, so the video state
    // knows of it when the item arrives.
    if (item->mediaKind == MediaKind::video && viewers().videoViewerState())
        viewers().viewerCalls().beginVideoAutoplayOpen(*viewers().videoViewerState(), item->url, "activation");
    browser().saveBrowserViewport();
    browser().setViewerMode(ViewersState::viewerModeForKind(item->mediaKind));
    retrieveViewerItemIfNeeded(*item);
}

void AppState::stepViewerItem(int offset) {
    // Evaluation stops at the first stepper that returns true, so a playlist takes precedence over
    // a moment match, and a match over the search results.
    if (watches().stepMomentPlaylist(offset) || watches().stepMomentMatch(offset) || search().stepSearchNavigation(offset)) return;
    switch (browser().viewerMode()) {
    case ViewerMode::image:
        if (viewers().imageViewerState() && viewers().imageViewerState()->isImmersive())
            stepVisualItem(offset);
        else
            stepItemOfKind(offset, MediaKind::image);
        break;
    case ViewerMode::video:
        // Play mode steps through images and videos together; the windowed viewer keeps to videos.
        if (viewers().videoViewerState() && viewers().videoViewerState()->isImmersive())
            stepVisualItem(offset);
        else
            stepItemOfKind(offset, MediaKind::video);
        break;
    case ViewerMode::audio: stepItemOfKind(offset, MediaKind::audio); break;
    case ViewerMode::document: stepItemOfKind(offset, MediaKind::document); break;
    case ViewerMode::browser:
    case ViewerMode::filePreview: break;
    }
}

void AppState::stepVisualItem(int offset) { stepAmong(offset, [](MediaKind kind) { return isVisual(kind); }); }

void AppState::stepItemOfKind(int offset, MediaKind kind) {
    stepAmong(offset, [kind](MediaKind candidate) { return candidate == kind; });
}

// Steps within the filtered listing, in its order, so items hidden by the filter are skipped. The
// focused item must pass the test itself, or there is no position to start from.
void AppState::stepAmong(int offset, const std::function<bool(MediaKind)>& isCandidate) {
    const std::optional<FileItem> focused = browser().selectedItem();
    if (!focused) return;
    std::vector<const FileItem*> candidates;
    std::optional<std::size_t> index;
    for (const FileItem& item : browser().filteredItems()) {
        if (!isCandidate(item.mediaKind)) continue;
        // Taken before the push, so the size is the position the focused item is about to get
        // among the candidates.
        if (!index && item.id == focused->id) index = candidates.size();
        candidates.push_back(&item);
    }
    // A detached item from outside the folder has no place to step from.
    if (!index) return;
    const auto last = static_cast<std::int64_t>(candidates.size()) - 1;
    // Held within the list at both ends: with three candidates and index 2, an offset of 1 gives 3
    // and is held to 2, which is the focused item again.
    const std::int64_t wanted = std::clamp<std::int64_t>(static_cast<std::int64_t>(*index) + offset, 0, last);
    const FileItem target = *candidates[static_cast<std::size_t>(wanted)];
    if (target.mediaKind == MediaKind::video && viewers().videoViewerState())
        viewers().viewerCalls().beginVideoAutoplayOpen(*viewers().videoViewerState(), target.url, "navigation");
    // A file handed in from outside stood for its listed item until now: the
    // step leaves it, or the viewer and the inspector would keep showing it.
    if (target.id != focused->id) viewers().setDetachedViewerItem(std::nullopt);
    browser().setSelectedItemID(target.id);
    browser().setViewerMode(ViewersState::viewerModeForKind(target.mediaKind));
    retrieveViewerItemIfNeeded(target);
}

// ---- Closing and going back

void AppState::closeViewer() {
    // Running work is cancelled first, so a retrieval or an external open does not deliver into a
    // viewer that is being closed.
    cancelViewerRetrieval();
    watches().endMomentPlaylist(false);
    cancelExternalOpen();
    if (!viewers().preservesViewerReturns()) viewers().setViewerReturnStack({});

    if (locations().libraryDestination().momentWatchID()) {
        // The focus must be remembered while the viewers still exist; the next call tears them
        // down. This branch returns early, so a close in a moment watch neither uses nor clears
        // the return folders.
        watches().rememberShownMomentFocus();
        viewers().tearDownViewers();
        browser().incrementBrowserReturnToken();
        browser().setViewerMode(ViewerMode::browser);
        return;
    }

    // The return tasks run once the close has finished, so the browser first
    // shows the current folder and then the task replaces it.
    std::function<void()> returnTask;
    // The search folder goes first. When it is used, the open return folder is cleared as well, so
    // one close leads to one place.
    if (search().searchNavigation() && search().searchReturnFolder()) {
        // Copied before the setter below empties the optional it is read from.
        const URL folder = *search().searchReturnFolder();
        search().setSearchReturnFolder(std::nullopt);
        locations().clearOpenReturnFolder();
        if (!isSameFolder(folder, locations().currentFolder()))
            returnTask = [this, folder] { locations().returnToSearchFolder(folder); };
    } else if (locations().openReturnFolder()) {
        const URL folder = *locations().openReturnFolder();
        const std::optional<URL> item = locations().systemOpenReturnItemURL();
        locations().setOpenReturnFolder(std::nullopt);
        // The folder is already shown, so the item can be selected straight from the snapshot.
        // Otherwise it travels with the task, because it can only be selected once its folder is
        // there.
        if (isSameFolder(folder, locations().currentFolder())) {
            if (item)
                if (const auto listed = snapshotItemMatching(*item)) browser().selectSingleItem(*listed);
        } else {
            returnTask = [this, folder, item] { locations().returnToOpenFolder(folder, item); };
        }
    }
    // Cleared only now, because the choice of return folder above depends on it.
    search().setSearchNavigation(std::nullopt);
    viewers().tearDownViewers();
    // The restore is prepared for the folder still shown, before the mode switch brings the
    // browser to the front. The selection is reconciled after the switch.
    browser().preparePendingBrowserRestore(locations().currentFolder());
    browser().incrementBrowserReturnToken();
    browser().setViewerMode(ViewerMode::browser);
    browser().reconcileBrowserSelection();
    if (returnTask) QMetaObject::invokeMethod(this, std::move(returnTask), Qt::QueuedConnection);
}

void AppState::goBackFromViewer() {
    std::optional<ViewersState::ViewerReturnEntry> entry;
    // The newest entry is moved out and removed in one edit. After opening B from A and C from B,
    // the first step back reopens B and the second A. An empty stack leaves the entry unset, and
    // going back then means closing.
    viewers().editViewerReturnStack([&](std::vector<ViewersState::ViewerReturnEntry>& stack) {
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

QFuture<void> AppState::reopenViewerReturnEntry(ViewersState::ViewerReturnEntry entry) {
    const URL url(entry.sourcePath);
    const MediaKind kind = kindOfPath(entry.sourcePath);
    ViewerStateCalls& calls = viewers().viewerCalls();
    // The media comes back paused where the user left it.
    if (entry.seconds && kind == MediaKind::video && viewers().videoViewerState())
        calls.setVideoPendingSeek(*viewers().videoViewerState(), VideoViewerState::PendingSeek{url, *entry.seconds, false});
    if (entry.seconds && kind == MediaKind::audio && viewers().audioViewerState())
        calls.setAudioPendingSeek(*viewers().audioViewerState(),
                                  AudioViewerState::PendingSeek{localURL(url), *entry.seconds, false});
    // Keeps the older entries through the navigation. Without the flag, openBrowserItem and
    // closeViewer would empty the stack on the way.
    viewers().setPreservesViewerReturns(true);
    return thenOn(locations().navigateToLocation(localURL(url)), this, [this, path = entry.sourcePath] {
        if (!isViewerShowingPath(path)) {
            // Gone or no longer showable: no later "back" may lead there.
            ViewerStateCalls& calls = viewers().viewerCalls();
            // The seeks set above were meant for the file that did not open. Left pending, they
            // would outlast this attempt.
            if (viewers().videoViewerState()) calls.setVideoPendingSeek(*viewers().videoViewerState(), std::nullopt);
            if (viewers().audioViewerState()) calls.setAudioPendingSeek(*viewers().audioViewerState(), std::nullopt);
            viewers().setViewerReturnStack({});
        }
        // Reset on both outcomes, so the next ordinary open clears the stack again.
        viewers().setPreservesViewerReturns(false);
    });
}

// ---- Opening with a way back

QFuture<void> AppState::openLinkedFile(const URL& target, const URL& source, std::optional<std::string> fragment) {
    // The source goes onto the stack before the navigation starts, while it is still known as the
    // place to return to. It carries no time, so coming back sets no seek.
    viewers().editViewerReturnStack([&](std::vector<ViewersState::ViewerReturnEntry>& stack) {
        stack.push_back(ViewersState::ViewerReturnEntry{source.native(), std::nullopt});
    });
    viewers().setPreservesViewerReturns(true);
    return thenOn(locations().navigateToLocation(localURL(target)), this, [this, target, fragment = std::move(fragment)] {
        if (isViewerShowingPath(target.native())) {
            // The anchor is requested only once the target is in front, and it names the target
            // along with the fragment.
            if (fragment) viewers().requestDocumentAnchor(*fragment, target);
        } else {
            // The target did not open, so the entry pushed above is taken back. Older entries
            // stay, unlike in reopenViewerReturnEntry, which empties the stack.
            viewers().dropNewestViewerReturn();
        }
        viewers().setPreservesViewerReturns(false);
    });
}

QFuture<void> AppState::openSourceWithViewerReturn(const std::string& targetPath, std::optional<double> seconds,
                                                   const std::string& sourcePath) {
    m_lastSourceMediaRequest = SourceMediaRequest{targetPath, seconds, sourcePath};
    // Holds a time only if the source has a current playback position. An empty source path is not
    // looked up.
    const std::optional<double> playing =
        sourcePath.empty() ? std::nullopt : viewers().currentPlaybackSeconds(URL(sourcePath));
    // Without a playback position nothing is pushed, so a source that was not playing gets no way
    // back of its own.
    if (playing)
        viewers().editViewerReturnStack([&](std::vector<ViewersState::ViewerReturnEntry>& stack) {
            stack.push_back(ViewersState::ViewerReturnEntry{sourcePath, *playing});
        });
    viewers().setPreservesViewerReturns(true);
    // Emitted after the request is stored and the stack is ready, so a directly connected slot
    // already sees both.
    emit sourceMediaRequested();
    SearchNavigationEntry match;
    match.filePath = targetPath;
    match.startSeconds = seconds;
    return thenOn(search().openSearchMatch(match), this, [this, pushed = playing.has_value(), targetPath] {
        // Only an entry pushed by this call is dropped. Without the check on pushed, a failed open
        // would remove an older entry that belongs to another step.
        if (pushed && !isViewerShowingPath(targetPath)) viewers().dropNewestViewerReturn();
        viewers().setPreservesViewerReturns(false);
    });
}

// ---- What the viewer in front shows

bool AppState::isViewerShowingPath(const std::string& path) const {
    // A selected item in the browser is not being shown, so the mode is checked first. The paths
    // are then compared resolved, so different spellings of one file agree.
    if (browser().viewerMode() == ViewerMode::browser) return false;
    const std::optional<FileItem> item = browser().selectedItem();
    return item && resolvedPath(item->url) == resolvedPath(URL(path));
}

void AppState::viewerModeDidChange(const ViewerMode& previous) {
    const ViewerMode now = browser().viewerMode();
    // The find keeps its document only in the document and preview modes; every other mode
    // detaches it.
    if (now != ViewerMode::document && now != ViewerMode::filePreview) m_documentFind->setDocument(std::nullopt, std::nullopt);
    // The deferred update is asked for last, so it is taken only on the change from a viewer to
    // the browser and stays pending on other mode changes.
    if (now == ViewerMode::browser && previous != ViewerMode::browser && browser().takeDeferredLiveUpdate()) {
        browser().requestLiveUpdate();
    }
}

}  // namespace tovrin

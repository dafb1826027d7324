#pragma once
// The viewers as the window drives them: the image, video and audio viewer
// states, what the calls of the state ask of them (ViewerStateCalls), the
// commands on the viewer in front (play mode, playback, speed, copying the
// time or the frame, zoom, the stop when the primary window closes), the way
// back (the return stack), the document viewer's requests (anchors, web
// jumps, outline entries, links, the raw or rendered choice, the text size)
// and the chapters of the selected media; and which of them the window
// shows (viewerMode), each assignment announced by viewerModeAssigned. Above
// the desktop; the selection and the opening and closing of files come
// through links.
//
//   ViewersState viewers(preferences, desktop, services, links);
//   viewers.togglePlayback();                         // the video or audio in front
//   viewers.requestDocumentAnchor("intro", document); // the next anchor request
//
// Every observed property follows the setter rule of Property; its changes
// come as changed(ViewersProperty::...). Main thread only.

#include "Tovrin/appstate/area/state_area.h"
#include "Tovrin/appstate/viewers/viewer_state_calls.h"
#include "Tovrin/appstate/viewers/viewers_model.h"
#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/documentrendering/document_anchor.h"
#include "Tovrin/documentrendering/document_reading_stats.h"
#include "Tovrin/externalopen/viewer_retrieval_state.h"
#include "Tovrin/files/file_availability.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/document_outline.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/mediaviewers/mediaviewers.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "Tovrin/appstate/viewers/viewers_values.h"
#include "Tovrin/files/media_kind.h"

#include <QFuture>
#include <QSettings>
#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tovrin {

class FileAccessCoordinator;
class FileAccessRequest;
class FileCataloging;
class Signposter;
class DesktopState;
class DocumentFindSession;
struct SearchNavigationEntry;

class ViewersState final : public ViewersModel {
    Q_OBJECT
public:
    using URL = std::filesystem::path;

    struct Services {
        // The defaults the image rotations are kept in.
        std::shared_ptr<QSettings> defaults;
        // Made by the state (its construction is measured); required.
        std::shared_ptr<AudioViewerState> audioViewerState;
        // Absent: an in-memory store is made.
        std::shared_ptr<VideoPlaybackProgressStore> videoPlaybackProgressStore;
        // Absent: held players that do not sound.
        std::shared_ptr<AudioPlayerOpener> audioPlayerOpener;
        // The video viewer's media stack and player, as the state's inputs describe them.
        VideoViewerState::MediaStackSetup setUpVideoPlayback;
        std::function<std::unique_ptr<VideoPlayer>()> makeVideoPlayer;
        bool isRecoveryPlaceholder = false;
        // The document text size's default and the size zoom-to-fit returns to.
        double systemFontSize = 13;
        // Where the chapters are read, off the main thread.
        TaskLauncher* chapterReads = nullptr;
        // What the opening asks a file's availability and its metadata of,
        // and where it reads a file off the main thread (required).
        std::shared_ptr<FileAccessCoordinator> fileAccess;
        std::shared_ptr<FileCataloging> fileCatalogService;
        TaskLauncher* locationWork = nullptr;
        // Find over the shown document; it lets go of it outside the
        // document and file viewers. Optional.
        DocumentFindSession* documentFind = nullptr;
    };
    // What the browser and the opening of files give the viewers.
    struct Links {
        // The focused item (the detached item while one is shown).
        std::function<std::optional<FileItem>()> selectedItem;
        // Back to the browser.
        std::function<void()> closeViewer;
        // Whether a viewer's player plays, for the intelligence's yielding.
        std::function<void(bool isPlaying)> reportPlayback;
        // What opening a file asks of the browser: the browser's
        // signposter, the availability of a listed file and a retrieved
        // file's completed item patched into the current listing.
        std::function<Signposter&()> signposter;
        std::function<void(const FileAvailabilityState& availability, const URL& url)> updateItemAvailability;
        std::function<void(const FileItem& item)> applyRetrievedItem;
        // What the way back asks: a location navigated to, whether a viewer
        // shows that file (links resolved), a search match opened.
        std::function<QFuture<void>(const QUrl& url)> navigateToLocation;
        std::function<bool(const std::string& path)> isViewerShowingPath;
        std::function<QFuture<void>(const SearchNavigationEntry& match)> openSearchMatch;
    };

    // Builds the image and video viewer states (the video's set-up may throw,
    // unless isRecoveryPlaceholder: then one that reports itself unavailable).
    ViewersState(StatePreferences& preferences, DesktopState& desktop, Services services, Links links,
                 QObject* parent = nullptr);
    ~ViewersState() override;

    // ---- What the window shows

    ViewerMode viewerMode() const override { return m_viewerMode.get(); }
    void setViewerMode(ViewerMode value) override { m_viewerMode.set(value); }

    // ---- The viewer states

    VisualViewerPresentationMemory& visualViewerPresentationMemory() const override
        { return *m_visualViewerPresentationMemory; }
    VideoPlaybackProgressStore& videoPlaybackProgressStore() const override { return *m_videoPlaybackProgressStore; }
    const std::shared_ptr<ImageViewerState>& imageViewerState() const override { return m_imageViewerState.get(); }
    void setImageViewerState(std::shared_ptr<ImageViewerState> value) override
        { m_imageViewerState.set(std::move(value)); }
    const std::shared_ptr<VideoViewerState>& videoViewerState() const override { return m_videoViewerState.get(); }
    void setVideoViewerState(std::shared_ptr<VideoViewerState> value) override
        { m_videoViewerState.set(std::move(value)); }
    const std::shared_ptr<AudioViewerState>& audioViewerState() const override { return m_audioViewerState.get(); }
    void setAudioViewerState(std::shared_ptr<AudioViewerState> value) override
        { m_audioViewerState.set(std::move(value)); }
    const std::optional<ViewerRetrievalState>& viewerRetrievalState() const override
        { return m_viewerRetrievalState.get(); }
    void setViewerRetrievalState(std::optional<ViewerRetrievalState> value) override
        { m_viewerRetrievalState.set(std::move(value)); }
    // A file shown without being listed (opened directly or from outside).
    const std::optional<FileItem>& detachedViewerItem() const override { return m_detachedViewerItem.get(); }
    void setDetachedViewerItem(std::optional<FileItem> value) override { m_detachedViewerItem.set(std::move(value)); }
    template <typename Edit>
    void editDetachedViewerItem(Edit&& edit) {
        m_detachedViewerItem.edit(std::forward<Edit>(edit));
    }

    // The viewer mode of a kind: image, video, audio, document; folder and other: filePreview.
    static ViewerMode viewerModeForKind(MediaKind kind);
    // Where the state's calls of the viewer states go; none: straight to them.
    void setViewerStateCalls(std::shared_ptr<ViewerStateCalls> calls) { m_viewerCalls = std::move(calls); }
    // The installed calls, else the viewer states themselves.
    ViewerStateCalls& viewerCalls() override;
    // Image and video leave play mode, the video records, pauses and drops
    // its pending open, the audio unloads, the detached item goes.
    void tearDownViewers() override;
    // Leaving the viewers for a Moment Watch: as tearDownViewers, but the
    // video keeps its pending open and is marked not playing.
    void leaveViewersForMomentWatch() override;
    // The viewers' players tell the intelligence lifecycle whether one plays.
    void reportViewerPlayback() override;
    // The audio or video viewer in front has exactly this file (links
    // resolved) loaded: its current time.
    std::optional<double> currentPlaybackSeconds(const URL& url) const override;

    // ---- The way back

    const std::vector<ViewerReturnEntry>& viewerReturnStack() const override { return m_viewerReturnStack.get(); }
    void setViewerReturnStack(std::vector<ViewerReturnEntry> value) override
        { m_viewerReturnStack.set(std::move(value)); }
    template <typename Edit>
    void editViewerReturnStack(Edit&& edit) {
        m_viewerReturnStack.edit(std::forward<Edit>(edit));
    }
    // The newest return point, taken off the stack (one change); none when it is empty.
    std::optional<ViewerReturnEntry> popViewerReturn() override;
    // The newest entry dropped (one change); nothing when the stack is empty.
    void dropNewestViewerReturn() override;
    // While set, opening a file keeps the stack and the return folders.
    bool preservesViewerReturns() const override { return m_preservesViewerReturns; }
    void setPreservesViewerReturns(bool preserves) override { m_preservesViewerReturns = preserves; }

    // ---- Commands on the viewer in front (viewer_commands.cpp)
    //
    // Each looks at the viewer mode and does nothing in a mode it does not serve.

    static constexpr float kSlowestPlaybackRate = 0.25f;
    static constexpr float kFastestPlaybackRate = 4.0f;
    // 0.25 at or below 0.25, 4 above 4, a rate that is not a number or
    // infinite 1, else the rate.
    static float clampedPlaybackRate(float rate);
    void toggleImageImmersive() override;
    void toggleVideoImmersive() override;
    void exitImageImmersive() override;
    void exitVideoImmersive() override;
    void togglePlayback() override;
    void skipBackward() override;
    void skipForward() override;
    void adjustPlaybackRate(float step) override;
    void setPlaybackRate(float rate) override;
    // The time in front as MomentCitation::timestamp to the clipboard.
    void copyCurrentPlaybackTime() override;
    QFuture<void> copyCurrentVideoFrame() override;
    void zoomIn() override;
    void zoomOut() override;
    void zoomToFit() override;
    void zoomToActualSize() override;
    void zoomViewer(ViewerZoomCommand command) override;
    // The players stop and record; a viewer in front closes.
    void stopPlaybackForClosedWindow();
    // Where copied text goes (the window installs the desktop's clipboard); none: nowhere.
    using TextClipboard = std::function<void(const std::string& text)>;
    void setTextClipboard(TextClipboard clipboard) { m_textClipboard = std::move(clipboard); }

    // ---- The document viewer (document_requests.cpp)

    static constexpr double kMinimumDocumentTextSize = 9;
    static constexpr double kMaximumDocumentTextSize = 42;

    const std::optional<DocumentAnchorRequest>& documentAnchorRequest() const override
        { return m_documentAnchorRequest.get(); }
    void setDocumentAnchorRequest(std::optional<DocumentAnchorRequest> value) override
        { m_documentAnchorRequest.set(std::move(value)); }
    std::int64_t documentAnchorRequestSequence() const override { return m_documentAnchorRequestSequence.get(); }
    void setDocumentAnchorRequestSequence(std::int64_t value) override { m_documentAnchorRequestSequence.set(value); }
    void incrementDocumentAnchorRequestSequence() override { m_documentAnchorRequestSequence.increment(); }
    const std::optional<DocumentOutline>& documentOutline() const override { return m_documentOutline.get(); }
    void setDocumentOutline(std::optional<DocumentOutline> value) override { m_documentOutline.set(std::move(value)); }
    const std::optional<DocumentOutline::Target>& documentOutlineCurrent() const override
        { return m_documentOutlineCurrent.get(); }
    void setDocumentOutlineCurrent(std::optional<DocumentOutline::Target> value) override
        { m_documentOutlineCurrent.set(std::move(value)); }
    const std::optional<DocumentReadingStats>& documentReadingStats() const override
        { return m_documentReadingStats.get(); }
    void setDocumentReadingStats(std::optional<DocumentReadingStats> value) override
        { m_documentReadingStats.set(std::move(value)); }
    const std::optional<DocumentOutline::Target>& pendingOutlineTarget() const override
        { return m_pendingOutlineTarget.get(); }
    void setPendingOutlineTarget(std::optional<DocumentOutline::Target> value) override
        { m_pendingOutlineTarget.set(std::move(value)); }
    const std::optional<DocumentWebJump>& documentWebJump() const override { return m_documentWebJump.get(); }
    void setDocumentWebJump(std::optional<DocumentWebJump> value) override { m_documentWebJump.set(std::move(value)); }
    std::int64_t documentWebJumpSequence() const override { return m_documentWebJumpSequence.get(); }
    void setDocumentWebJumpSequence(std::int64_t value) override { m_documentWebJumpSequence.set(value); }
    void incrementDocumentWebJumpSequence() override { m_documentWebJumpSequence.increment(); }
    const std::optional<DocumentOutline>& mediaChapters() const override { return m_mediaChapters.get(); }
    void setMediaChapters(std::optional<DocumentOutline> value) override { m_mediaChapters.set(std::move(value)); }
    // Kept within 9 ... 42 points and stored.
    double documentTextSize() const override { return m_documentTextSize.get(); }
    void setDocumentTextSize(double value) override { m_documentTextSize.set(value); }
    // The renderers shown raw, by their raw names; stored.
    const std::set<std::string>& rawDocumentRenderers() const override { return m_rawDocumentRenderers.get(); }
    void setRawDocumentRenderers(std::set<std::string> value) override { m_rawDocumentRenderers.set(std::move(value)); }

    // A new documentAnchorRequest: the next sequence, the URL standardized,
    // the anchor normalized.
    void requestDocumentAnchor(const std::string& anchor, const URL& document) override;
    // The selected document to the target: an anchor request, a web jump
    // ("page=" n+1, or the HTML fragment), or the media opened at its time.
    void jumpToDocumentLocation(const DocumentOutline::Target& target) override;
    // As jumpToDocumentLocation; a raw document is switched to its rendered
    // form first and the target waits in pendingOutlineTarget.
    void jumpToOutlineEntry(const DocumentOutline::Target& target) override;
    // What a link in the document does, by the link policy. Web links open
    // through the same guard as the help links (nothing in test runs); a
    // refusal's text goes to lastErrorMessage as the policy words it.
    void performDocumentLinkAction(const QUrl& link, const URL& document) override;
    // "nativeJSON", "nativeJSONLines", "nativeMarkdown", "nativeDelimitedText"
    // and "nativeXML" have a raw form; the others are always raw.
    static bool isSwitchableRenderer(DocumentRenderer renderer);
    bool showsRawDocument(DocumentRenderer renderer) const override;
    void setShowsRawDocument(bool raw, DocumentRenderer renderer) override;
    // The media file's chapters, read off the main thread, published only
    // while the selection still shows that file.
    QFuture<void> loadMediaChapters(const URL& media) override;
    using MediaChapterLoad = std::function<QFuture<std::optional<DocumentOutline>>(const URL&)>;
    void setMediaChapterLoad(MediaChapterLoad load) { m_mediaChapterLoad = std::move(load); }

    // ---- Opening a file without the browser, and the way back (viewer_opening.cpp)

    // One file in its viewer without the browser, inside "DirectViewerOpen":
    // seconds become the video's or audio's pending seek (other kinds ignore
    // them), the item is built from the URL (size and date read off the main
    // thread and applied while the open is current), detachedViewerItem and
    // the mode follow. The selection, the stack and the return folders stay.
    void openDirectViewer(const URL& url, std::optional<double> seconds, bool autoplay, bool hasTranscript) override;
    // What the direct open reads of a file off the main thread (tests hold it).
    using FileFactsRead =
        std::function<std::pair<std::optional<std::int64_t>, std::optional<FileItem::Time>>(const URL&)>;
    void setFileFactsRead(FileFactsRead read) { m_fileFactsRead = std::move(read); }
    // The newest return entry reopened in a task, else the viewer closed.
    void goBackFromViewer() override;
    // The return task; nothing cancels it.
    QFuture<void> reopenViewerReturnEntry(ViewerReturnEntry entry);
    // A link from the shown document to another file: a return entry for the
    // document, then the target navigated to; shown, the fragment becomes an
    // anchor request; not shown, the entry goes again.
    QFuture<void> openLinkedFile(const URL& target, const URL& source, std::optional<std::string> fragment);
    // The provenance card's source at a time: the source's position is kept
    // on the stack when it plays in front; then the match opens. Each call is
    // kept in lastSourceMediaRequest and announced by sourceMediaRequested.
    QFuture<void> openSourceWithViewerReturn(const std::string& targetPath, std::optional<double> seconds,
                                             const std::string& sourcePath) override;
    const std::optional<SourceMediaRequest>& lastSourceMediaRequest() const override
        { return m_lastSourceMediaRequest; }

    // ---- Retrieval before a viewer shows a file (viewer_retrieval.cpp)

    // Every path that shows a file in a viewer calls this first. In the
    // browser or for a folder: no retrieval state. Otherwise the
    // coordinator's availability goes into the listing; a local, unknown or
    // unavailable file is presented at once; a cloud file quiets the viewers,
    // shows retrieving (with its provider) and is fetched: once readable and
    // still in focus it is completed, patched into the listing and presented;
    // a failure shows failed with its reason and marks it unavailable. Each
    // request overtakes the one before.
    void retrieveViewerItemIfNeeded(const FileItem& item) override;
    // The available file to the viewer of the current mode (image, video or
    // audio; the others are quieted).
    void presentViewerItem(const FileItem& item) override;
    // The retrieval overlay's Retry: the focused item's observation dropped
    // and requested again; nothing without one or in the browser.
    void retryViewerRetrieval() override;
    // Closing the viewer: the running retrieval stops (its request
    // cancelled, the generation grows) and no retrieval state remains.
    void cancelViewerRetrieval() override;
    // A retrieval is under way (its download or its metadata completion).
    bool hasViewerAccessTask() const override;
    std::uint64_t viewerAccessGeneration() const { return m_viewerAccessGeneration; }

private:
    void buildViewers();
    // Outside the document and file viewers find lets go of its document;
    // then viewerModeAssigned.
    void viewerModeDidSet(const ViewerMode& previous);
    void documentTextSizeDidSet(const double& previous);
    void rawDocumentRenderersDidSet(const std::set<std::string>& previous);

    StatePreferences& m_preferences;
    DesktopState& m_desktop;
    Services m_services;
    Links m_links;

    Property<ViewerMode> m_viewerMode{*this, ViewersProperty::viewerMode, ViewerMode::browser,
                                      followUp(this, &ViewersState::viewerModeDidSet)};
    std::shared_ptr<VisualViewerPresentationMemory> m_visualViewerPresentationMemory;
    std::shared_ptr<VideoPlaybackProgressStore> m_videoPlaybackProgressStore;
    Property<std::shared_ptr<ImageViewerState>> m_imageViewerState{*this, ViewersProperty::imageViewerState};
    Property<std::shared_ptr<VideoViewerState>> m_videoViewerState{*this, ViewersProperty::videoViewerState};
    Property<std::shared_ptr<AudioViewerState>> m_audioViewerState;
    Property<std::optional<ViewerRetrievalState>> m_viewerRetrievalState{*this, ViewersProperty::viewerRetrievalState};
    Property<std::optional<FileItem>> m_detachedViewerItem{*this, ViewersProperty::detachedViewerItem};

    Property<std::optional<DocumentAnchorRequest>> m_documentAnchorRequest{*this,
                                                                           ViewersProperty::documentAnchorRequest};
    Property<std::int64_t> m_documentAnchorRequestSequence{*this, ViewersProperty::documentAnchorRequestSequence, 0};
    Property<std::optional<DocumentOutline>> m_documentOutline{*this, ViewersProperty::documentOutline};
    Property<std::optional<DocumentOutline::Target>> m_documentOutlineCurrent{*this,
                                                                              ViewersProperty::documentOutlineCurrent};
    Property<std::optional<DocumentReadingStats>> m_documentReadingStats{*this, ViewersProperty::documentReadingStats};
    Property<std::optional<DocumentOutline::Target>> m_pendingOutlineTarget{*this,
                                                                            ViewersProperty::pendingOutlineTarget};
    Property<std::optional<DocumentWebJump>> m_documentWebJump{*this, ViewersProperty::documentWebJump};
    Property<std::int64_t> m_documentWebJumpSequence{*this, ViewersProperty::documentWebJumpSequence, 0};
    Property<std::optional<DocumentOutline>> m_mediaChapters{*this, ViewersProperty::mediaChapters};
    Property<double> m_documentTextSize;
    Property<std::set<std::string>> m_rawDocumentRenderers{
        *this, ViewersProperty::rawDocumentRenderers, {},
        followUp(this, &ViewersState::rawDocumentRenderersDidSet)};
    bool m_isLimitingDocumentTextSize = false;

    Property<std::vector<ViewerReturnEntry>> m_viewerReturnStack{*this, ViewersProperty::viewerReturnStack};
    bool m_preservesViewerReturns{false};

    std::shared_ptr<ViewerStateCalls> m_viewerCalls;  // none: the viewer states themselves
    TextClipboard m_textClipboard;
    MediaChapterLoad m_mediaChapterLoad;

    // The opening and the retrieval
    // The viewers go quiet while a cloud file is fetched or another is shown.
    void quietVideoViewer();
    void finishViewerRetrieval(const URL& url, std::uint64_t generation, const FileItem& item, bool succeeded,
                               std::optional<FileAvailabilityFailureReason> reason);
    std::shared_ptr<FileAccessRequest> m_viewerAccessRequest;
    bool m_isCompletingRetrievedItem = false;  // a downloaded file's metadata is on its way
    TaskHandle m_viewerAccessTask;
    std::uint64_t m_viewerAccessGeneration{0};
    std::optional<SourceMediaRequest> m_lastSourceMediaRequest;
    FileFactsRead m_fileFactsRead;
    std::uint64_t m_directOpenGeneration{0};
};

}  // namespace tovrin

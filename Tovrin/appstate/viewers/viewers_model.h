#pragma once
// The viewers as the views and the areas above see them: the image, video
// and audio viewer states, the item shown without being listed, the return
// stack, the commands on the viewer in front, the document viewer's requests
// and a file's retrieval before it is shown. ViewersState implements it; a
// view takes a ViewersModel& and includes this header only.
//
//   viewers.togglePlayback();
//   binder.bind(this, viewers, {ViewersProperty::viewerReturnStack}, [&] { refresh(); });

#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/files/document_outline.h"
#include "Tovrin/observation/observable.h"

#include <QFuture>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QUrl;

namespace tovrin {

class AudioViewerState;
class ImageViewerState;
class VideoPlaybackProgressStore;
class VideoViewerState;
class ViewerStateCalls;
class VisualViewerPresentationMemory;
enum class DocumentRenderer;
enum class ViewerZoomCommand;
struct DocumentAnchorRequest;
struct DocumentReadingStats;
struct DocumentWebJump;
struct FileItem;
struct SourceMediaRequest;
struct ViewerRetrievalState;

// The ids changed() carries (this area's from 8001; the areas' ids are distinct).
struct ViewersProperty {
    enum Id : PropertyId {
        imageViewerState = 8001,
        videoViewerState,
        audioViewerState,
        viewerRetrievalState,
        detachedViewerItem,
        documentAnchorRequest,
        documentAnchorRequestSequence,
        documentOutline,
        documentOutlineCurrent,
        documentReadingStats,
        pendingOutlineTarget,
        documentWebJump,
        documentWebJumpSequence,
        mediaChapters,
        documentTextSize,
        rawDocumentRenderers,
        viewerReturnStack,
        // The browser's number, kept since the property came from there.
        viewerMode = 6011,
    };
};

class ViewersModel : public ObservableObject {
    Q_OBJECT
public:
    using URL = std::filesystem::path;

    // One entry of the viewer return stack: the file to return to and the
    // playback position to return to (none when there is none).
    struct ViewerReturnEntry {
        std::string sourcePath;
        std::optional<double> seconds;
        friend bool operator==(const ViewerReturnEntry&, const ViewerReturnEntry&) = default;
    };

    // ---- What the window shows: the browser or one viewer. Its follow-up
    // runs on every assignment, changed or not, then viewerModeAssigned.
    virtual ViewerMode viewerMode() const = 0;
    virtual void setViewerMode(ViewerMode value) = 0;

    // ---- The viewer states
    virtual VisualViewerPresentationMemory& visualViewerPresentationMemory() const = 0;
    virtual VideoPlaybackProgressStore& videoPlaybackProgressStore() const = 0;
    virtual const std::shared_ptr<ImageViewerState>& imageViewerState() const = 0;
    virtual void setImageViewerState(std::shared_ptr<ImageViewerState> value) = 0;
    virtual const std::shared_ptr<VideoViewerState>& videoViewerState() const = 0;
    virtual void setVideoViewerState(std::shared_ptr<VideoViewerState> value) = 0;
    virtual const std::shared_ptr<AudioViewerState>& audioViewerState() const = 0;
    virtual void setAudioViewerState(std::shared_ptr<AudioViewerState> value) = 0;
    virtual const std::optional<ViewerRetrievalState>& viewerRetrievalState() const = 0;
    virtual void setViewerRetrievalState(std::optional<ViewerRetrievalState> value) = 0;
    // A file shown without being listed.
    virtual const std::optional<FileItem>& detachedViewerItem() const = 0;
    virtual void setDetachedViewerItem(std::optional<FileItem> value) = 0;
    // The installed calls of the viewer states, else the states themselves.
    virtual ViewerStateCalls& viewerCalls() = 0;
    virtual void tearDownViewers() = 0;
    virtual void leaveViewersForMomentWatch() = 0;
    virtual void reportViewerPlayback() = 0;
    // The time of the audio or video in front while it holds exactly this file.
    virtual std::optional<double> currentPlaybackSeconds(const URL& url) const = 0;

    // ---- The return stack
    virtual const std::vector<ViewerReturnEntry>& viewerReturnStack() const = 0;
    virtual void setViewerReturnStack(std::vector<ViewerReturnEntry> value) = 0;
    virtual std::optional<ViewerReturnEntry> popViewerReturn() = 0;
    virtual void dropNewestViewerReturn() = 0;
    virtual bool preservesViewerReturns() const = 0;
    virtual void setPreservesViewerReturns(bool preserves) = 0;
    // The newest return entry reopened in a task, else the viewer closed.
    virtual void goBackFromViewer() = 0;
    // A source at a time, the position of the source in front kept on the stack.
    virtual QFuture<void> openSourceWithViewerReturn(const std::string& targetPath, std::optional<double> seconds,
                                                     const std::string& sourcePath) = 0;

    // ---- Commands on the viewer in front (nothing in a mode a command does not serve)
    virtual void toggleImageImmersive() = 0;
    virtual void toggleVideoImmersive() = 0;
    virtual void exitImageImmersive() = 0;
    virtual void exitVideoImmersive() = 0;
    virtual void togglePlayback() = 0;
    virtual void skipBackward() = 0;
    virtual void skipForward() = 0;
    virtual void adjustPlaybackRate(float step) = 0;
    virtual void setPlaybackRate(float rate) = 0;
    virtual void copyCurrentPlaybackTime() = 0;
    virtual QFuture<void> copyCurrentVideoFrame() = 0;
    virtual void zoomIn() = 0;
    virtual void zoomOut() = 0;
    virtual void zoomToFit() = 0;
    virtual void zoomToActualSize() = 0;
    virtual void zoomViewer(ViewerZoomCommand command) = 0;

    // ---- The document viewer's requests and the media's chapters
    virtual const std::optional<DocumentAnchorRequest>& documentAnchorRequest() const = 0;
    virtual void setDocumentAnchorRequest(std::optional<DocumentAnchorRequest> value) = 0;
    virtual std::int64_t documentAnchorRequestSequence() const = 0;
    virtual void setDocumentAnchorRequestSequence(std::int64_t value) = 0;
    virtual void incrementDocumentAnchorRequestSequence() = 0;
    virtual const std::optional<DocumentOutline>& documentOutline() const = 0;
    virtual void setDocumentOutline(std::optional<DocumentOutline> value) = 0;
    virtual const std::optional<DocumentOutline::Target>& documentOutlineCurrent() const = 0;
    virtual void setDocumentOutlineCurrent(std::optional<DocumentOutline::Target> value) = 0;
    virtual const std::optional<DocumentReadingStats>& documentReadingStats() const = 0;
    virtual void setDocumentReadingStats(std::optional<DocumentReadingStats> value) = 0;
    virtual const std::optional<DocumentOutline::Target>& pendingOutlineTarget() const = 0;
    virtual void setPendingOutlineTarget(std::optional<DocumentOutline::Target> value) = 0;
    virtual const std::optional<DocumentWebJump>& documentWebJump() const = 0;
    virtual void setDocumentWebJump(std::optional<DocumentWebJump> value) = 0;
    virtual std::int64_t documentWebJumpSequence() const = 0;
    virtual void setDocumentWebJumpSequence(std::int64_t value) = 0;
    virtual void incrementDocumentWebJumpSequence() = 0;
    virtual const std::optional<DocumentOutline>& mediaChapters() const = 0;
    virtual void setMediaChapters(std::optional<DocumentOutline> value) = 0;
    virtual double documentTextSize() const = 0;
    virtual void setDocumentTextSize(double value) = 0;
    virtual const std::set<std::string>& rawDocumentRenderers() const = 0;
    virtual void setRawDocumentRenderers(std::set<std::string> value) = 0;
    virtual void requestDocumentAnchor(const std::string& anchor, const URL& document) = 0;
    virtual void jumpToDocumentLocation(const DocumentOutline::Target& target) = 0;
    // A raw document switches to its rendered form first.
    virtual void jumpToOutlineEntry(const DocumentOutline::Target& target) = 0;
    virtual void performDocumentLinkAction(const QUrl& link, const URL& document) = 0;
    virtual bool showsRawDocument(DocumentRenderer renderer) const = 0;
    virtual void setShowsRawDocument(bool raw, DocumentRenderer renderer) = 0;
    virtual QFuture<void> loadMediaChapters(const URL& media) = 0;

    // ---- Showing a file: directly, and after its retrieval
    virtual void openDirectViewer(const URL& url, std::optional<double> seconds, bool autoplay,
                                  bool hasTranscript) = 0;
    virtual const std::optional<SourceMediaRequest>& lastSourceMediaRequest() const = 0;
    virtual void retrieveViewerItemIfNeeded(const FileItem& item) = 0;
    virtual void presentViewerItem(const FileItem& item) = 0;
    virtual void retryViewerRetrieval() = 0;
    virtual void cancelViewerRetrieval() = 0;
    virtual bool hasViewerAccessTask() const = 0;

signals:
    // After each openSourceWithViewerReturn call starts.
    void sourceMediaRequested();
    // After each assignment of viewerMode (changed or not), with the mode before it.
    void viewerModeAssigned(tovrin::ViewerMode previous);

protected:
    using ObservableObject::ObservableObject;
};

}  // namespace tovrin

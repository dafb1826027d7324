#pragma once
// What a quick viewer session drives and asks, as small interfaces: the
// file access coordinator, the sidecar reader, the document text loader and
// the session's own viewers. The real ones wrap the application's objects;
// tests and the replay tool give fakes that answer when told.
//
//   session = std::make_unique<QuickViewerSession>(request, history, services);
//
// Main thread: every completion is called there, never inside the call that
// started it.

#include "Tovrin/browser/file_access_coordinator.h"
#include "Tovrin/documentrendering/loaded_text_document.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/transcripts/transcript_sidecar.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

// Cancels the work it was given for; calling it after the work ended does nothing.
using QuickViewerCancel = std::function<void()>;

class QuickViewerFileAccess {
public:
    virtual ~QuickViewerFileAccess() = default;
    virtual FileAvailabilityState currentAvailability(const std::filesystem::path& url) = 0;
    virtual void invalidateObservation(const std::filesystem::path& url) = 0;
    // Fetches a file kept only in cloud storage.
    virtual QuickViewerCancel prepareAccess(const std::filesystem::path& url,
                                            std::function<void(const FileAccessOutcome&)> done) = 0;
};

// The application's coordinator.
class CoordinatorFileAccess final : public QuickViewerFileAccess {
public:
    explicit CoordinatorFileAccess(FileAccessCoordinator& coordinator) : m_coordinator(coordinator) {}
    FileAvailabilityState currentAvailability(const std::filesystem::path& url) override;
    void invalidateObservation(const std::filesystem::path& url) override;
    QuickViewerCancel prepareAccess(const std::filesystem::path& url,
                                    std::function<void(const FileAccessOutcome&)> done) override;

private:
    FileAccessCoordinator& m_coordinator;
};

class QuickViewerTranscriptReader {
public:
    virtual ~QuickViewerTranscriptReader() = default;
    // Reads, decodes and validates the media file's sidecar off the main thread.
    virtual QuickViewerCancel read(const std::filesystem::path& media,
                                   std::function<void(TranscriptSidecarResult<TranscriptDocument>)> done) = 0;
};

// TranscriptSidecar::load on the global thread pool.
class SidecarTranscriptReader final : public QuickViewerTranscriptReader {
public:
    QuickViewerCancel read(const std::filesystem::path& media,
                           std::function<void(TranscriptSidecarResult<TranscriptDocument>)> done) override;
};

class QuickViewerDocumentLoader {
public:
    virtual ~QuickViewerDocumentLoader() = default;
    // The document's text as its renderer shows it, loaded off the main thread.
    virtual QuickViewerCancel load(const std::filesystem::path& url, DocumentRenderer renderer,
                                   std::function<void(TextDocumentLoad)> done) = 0;
};

// LoadedTextDocument::read on the global thread pool, without the cloud
// check (the session settled availability first).
class TextDocumentLoader final : public QuickViewerDocumentLoader {
public:
    QuickViewerCancel load(const std::filesystem::path& url, DocumentRenderer renderer,
                           std::function<void(TextDocumentLoad)> done) override;
};

// The session's own image, video and audio viewers and its find session.
// Each show call hands the item to that viewer, which shows it when it is of
// its kind and unloads otherwise; none unloads.
class QuickViewerViewers {
public:
    virtual ~QuickViewerViewers() = default;
    virtual void showImage(const std::optional<FileItem>& item) = 0;
    // For a video, an ordinary open without autoplay on the "quickViewer" route first.
    virtual void showVideo(const std::optional<FileItem>& item) = 0;
    // resumeAt: a seek the audio viewer applies, paused, once the file is loaded.
    virtual void showAudio(const std::optional<FileItem>& item, std::optional<double> resumeAt) = 0;
    // Records the position in the progress store at once, then pauses.
    virtual void pauseVideo() = 0;
    virtual void pauseAudio() = 0;
    virtual bool isVideoPlaying() const = 0;
    virtual bool isAudioPlaying() const = 0;
    virtual std::optional<std::filesystem::path> audioLoadedURL() const = 0;
    virtual double audioCurrentTime() const = 0;
    virtual void seekAudioAndPlay(double seconds) = 0;
    virtual void seekVideoFromTranscript(double seconds) = 0;
    // The document find commands search this file (none: nothing).
    virtual void bindDocumentFind(const std::optional<std::filesystem::path>& url,
                                  std::optional<DocumentRenderer> renderer) = 0;
};

struct QuickViewerServices {
    std::shared_ptr<QuickViewerFileAccess> fileAccess;
    std::shared_ptr<QuickViewerTranscriptReader> transcripts;
    std::shared_ptr<QuickViewerDocumentLoader> documents;
    std::shared_ptr<QuickViewerViewers> viewers;
    // Makes the item of a history URL; prepareExternalFileItem unless given.
    std::function<FileItem(const std::filesystem::path&)> prepareItem;
    // Whether the URL's path exists now; a stat unless given.
    std::function<bool(const std::filesystem::path&)> pathExists;
};

}  // namespace tovrin

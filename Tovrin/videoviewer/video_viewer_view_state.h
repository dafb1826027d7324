#pragma once
// The video viewer's own view state behind its transport: the transcript
// match marks and the one hovered, the selected spans, the transcript scroll
// request, the timeline hover with its preview request and image, the
// scrubber's measured width and top, and whether the time readout sits on
// the control row. The widgets measure and report; this decides.
//
//   TimelineThumbnailPreviewSource source(appState.timelineThumbnails());
//   VideoViewerViewState view(source);
//   view.setTranscriptSeek([&](double s) { video.seekFromTranscript(s); });
//   view.handleTimelineHover(TimelineHover{30, 96, 960}, facts);  // a new bucket: cached image now, exact later
//   view.seekToTranscriptTime(42);                                 // scroll request token 1
//
// A preview that arrives for a bucket no longer shown is dropped. Main
// thread only; one change signal.

#include "Tovrin/thumbnails/timeline_hover.h"
#include "Tovrin/thumbnails/timeline_thumbnail_request.h"
#include "Tovrin/transcriptclips/transcript_clip_slicer.h"
#include "Tovrin/transcripts/transcript_status.h"

#include <QImage>
#include <QObject>
#include <QSizeF>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace tovrin {

class TimelineThumbnailService;

// Where preview thumbnails come from: the timeline thumbnail service, or a
// recording fake in tests.
class TimelinePreviewSource {
public:
    using Done = std::function<void(std::optional<QImage>)>;
    virtual ~TimelinePreviewSource() = default;
    // The bucket's image held in memory, at once; never generates.
    virtual std::optional<QImage> cachedThumbnail(const TimelineThumbnailRequest& request) = 0;
    // The bucket's exact image later, on the main thread; none when it cannot be had.
    virtual void thumbnail(const TimelineThumbnailRequest& request, Done done) = 0;
    // The file (none while it awaits readiness), playing state, duration and track width.
    virtual void updateContext(const std::optional<std::filesystem::path>& url, bool playing, double duration,
                               double trackWidth) = 0;
};

class TimelineThumbnailPreviewSource final : public TimelinePreviewSource {
public:
    explicit TimelineThumbnailPreviewSource(TimelineThumbnailService& service) : m_service(service) {}
    std::optional<QImage> cachedThumbnail(const TimelineThumbnailRequest& request) override;
    void thumbnail(const TimelineThumbnailRequest& request, Done done) override;
    void updateContext(const std::optional<std::filesystem::path>& url, bool playing, double duration,
                       double trackWidth) override;

private:
    TimelineThumbnailService& m_service;
};

// What the hover and the thumbnail context read of the video model.
struct VideoTimelineFacts {
    std::optional<std::filesystem::path> loadedURL;
    double duration = 0;
    bool isAwaitingReadiness = false;
    bool isPlaying = false;
};

class VideoViewerViewState final : public QObject {
    Q_OBJECT
public:
    explicit VideoViewerViewState(TimelinePreviewSource& previews, QObject* parent = nullptr);
    ~VideoViewerViewState() override;

    // ---- Transcript marks, spans and scrolling

    const std::vector<TranscriptMatchMark>& transcriptMatchMarks() const { return m_marks; }
    // A different list clears the hovered mark.
    void setTranscriptMatchMarks(std::vector<TranscriptMatchMark> marks);
    const std::optional<std::size_t>& hoveredMatchIndex() const { return m_hoveredMatch; }
    // Start sets the hovered mark; an end clears it only while it still names
    // that mark, so a neighbour entered first stays hovered.
    void setMatchHover(bool hovering, std::size_t index);
    // The hovered mark when it is in the list.
    const TranscriptMatchMark* hoveredMatch() const;
    QSizeF hoverBubbleSize() const { return m_hoverBubbleSize; }
    void setHoverBubbleSize(QSizeF size);

    const std::vector<ClipSelectionSpan>& selectionSpans() const { return m_spans; }
    void setSelectionSpans(std::vector<ClipSelectionSpan> spans);

    // The model's seek from the transcript (it plays from there).
    void setTranscriptSeek(std::function<void(double)> seek) { m_transcriptSeek = std::move(seek); }
    // Seeks from the transcript, then asks the panel to scroll there with a new token.
    void seekToTranscriptTime(double seconds);
    const std::optional<TranscriptScrollRequest>& transcriptScrollRequest() const { return m_scrollRequest; }

    // ---- Timeline hover preview

    // The scrubber's hover (none when the pointer leaves): builds the request
    // and, for a new bucket only, shows the cached image at once and asks for
    // the exact one.
    void handleTimelineHover(const std::optional<TimelineHover>& hover, const VideoTimelineFacts& facts);
    // Forgets the pending preview and clears the hover, request and image.
    void resetTimelinePreview();
    const std::optional<TimelineHover>& timelineHover() const { return m_hover; }
    const std::optional<TimelineThumbnailRequest>& timelinePreviewRequest() const { return m_previewRequest; }
    const std::optional<QImage>& timelinePreviewImage() const { return m_previewImage; }
    bool hasPendingPreview() const { return m_pendingPreview; }

    double timelineTrackWidth() const { return m_trackWidth; }
    // A new width is kept and handed to the thumbnail context.
    void setTimelineTrackWidth(double width, const VideoTimelineFacts& facts);
    double timelineTopInWindow() const { return m_topInWindow; }
    void setTimelineTopInWindow(double top);
    // The thumbnail context of the facts and the track width; no file while
    // the model awaits readiness.
    void updateTimelineThumbnailContext(const VideoTimelineFacts& facts);

    // ---- Controls

    bool transportTimeOnControls() const { return m_timeOnControls; }
    void setTransportTimeOnControls(bool onControls);

signals:
    void changed();

private:
    void loadTimelinePreview(const TimelineThumbnailRequest& request);

    TimelinePreviewSource& m_previews;
    std::vector<TranscriptMatchMark> m_marks;
    std::optional<std::size_t> m_hoveredMatch;
    QSizeF m_hoverBubbleSize;
    std::vector<ClipSelectionSpan> m_spans;
    std::function<void(double)> m_transcriptSeek;
    std::optional<TranscriptScrollRequest> m_scrollRequest;
    std::optional<TimelineHover> m_hover;
    std::optional<TimelineThumbnailRequest> m_previewRequest;
    std::optional<QImage> m_previewImage;
    // Each new bucket and each reset moves it on; an answer of an older one is dropped.
    std::uint64_t m_previewGeneration = 0;
    bool m_pendingPreview = false;
    double m_trackWidth = 0;
    double m_topInWindow = std::numeric_limits<double>::max();
    bool m_timeOnControls = true;
};

}  // namespace tovrin

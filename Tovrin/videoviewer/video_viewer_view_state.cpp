/*
 * Holds what the video viewer currently shows around its transport and emits one changed signal
 * when a stored value really differs. A timeline hover becomes a thumbnail request; a new bucket
 * takes the cached image first, then waits for an asynchronous answer from the preview source. A
 * generation counter ties each answer to the request that asked for it, so bucket changes and
 * resets make older answers void without cancelling them at the source.
 */
#include "Tovrin/videoviewer/video_viewer_view_state.h"

#include "Tovrin/thumbnails/timeline_thumbnail_service.h"
#include "Tovrin/videoviewer/video_transport_decisions.h"

#include <QPointer>

#include <cmath>

namespace tovrin {

std::optional<QImage> TimelineThumbnailPreviewSource::cachedThumbnail(const TimelineThumbnailRequest& request) {
    return m_service.cachedImage(request);
}

void TimelineThumbnailPreviewSource::thumbnail(const TimelineThumbnailRequest& request, Done done) {
    m_service.thumbnail(request, std::move(done));
}

void TimelineThumbnailPreviewSource::updateContext(const std::optional<std::filesystem::path>& url, bool playing,
                                                   double duration, double trackWidth) {
    m_service.update(url, playing, duration, trackWidth);
}

VideoViewerViewState::VideoViewerViewState(TimelinePreviewSource& previews, QObject* parent)
    : QObject(parent), m_previews(previews) {}

VideoViewerViewState::~VideoViewerViewState() = default;

void VideoViewerViewState::setTranscriptMatchMarks(std::vector<TranscriptMatchMark> marks) {
    if (marks == m_marks) return;
    m_marks = std::move(marks);
    // The hovered index referred to the old list and could name a different mark in the new one.
    m_hoveredMatch.reset();
    emit changed();
}

void VideoViewerViewState::setMatchHover(bool hovering, std::size_t index) {
    std::optional<std::size_t> next = m_hoveredMatch;
    if (hovering) {
        // The index is not checked against the list here; hoveredMatch() does that when it is
        // read.
        next = index;
    } else if (m_hoveredMatch == index) {
        // Entering mark 3 and then leaving mark 2 keeps 3, because 2 no longer equals the stored
        // index.
        next.reset();
    }
    if (next == m_hoveredMatch) return;
    m_hoveredMatch = next;
    emit changed();
}

const TranscriptMatchMark* VideoViewerViewState::hoveredMatch() const {
    // The pointer returned below points into m_marks, so it is valid only until the list is
    // replaced.
    if (!m_hoveredMatch || *m_hoveredMatch >= m_marks.size()) return nullptr;
    return &m_marks[*m_hoveredMatch];
}

void VideoViewerViewState::setHoverBubbleSize(QSizeF size) {
    if (size == m_hoverBubbleSize) return;
    m_hoverBubbleSize = size;
    emit changed();
}

void VideoViewerViewState::setSelectionSpans(std::vector<ClipSelectionSpan> spans) {
    if (spans == m_spans) return;
    m_spans = std::move(spans);
    emit changed();
}

void VideoViewerViewState::seekToTranscriptTime(double seconds) {
    if (m_transcriptSeek) m_transcriptSeek(seconds);
    // Made even when no seek callback is set, and for a repeated time too: the token rises, so
    // there is no equality check before the signal.
    m_scrollRequest = nextTranscriptScrollRequest(m_scrollRequest, seconds);
    emit changed();
}

void VideoViewerViewState::handleTimelineHover(const std::optional<TimelineHover>& hover,
                                               const VideoTimelineFacts& facts) {
    // The negated comparisons also reject NaN, which a plain <= 0 test would let through.
    if (facts.isAwaitingReadiness || !hover || !facts.loadedURL || !(facts.duration > 0) || !(hover->trackWidth > 0)) {
        resetTimelinePreview();
        return;
    }
    bool changedAny = false;
    // Compared apart from the bucket: a move within one bucket still moves the bubble but requests
    // no thumbnail.
    if (m_hover != hover) {
        m_hover = hover;  // the bubble follows the pointer from here on
        changedAny = true;
    }
    const TimelineThumbnailRequest request = tovrin::timelinePreviewRequest(*facts.loadedURL, facts.duration, *hover);
    if (request.bucketCount >= 1 && !isSameTimelineBucket(m_previewRequest, request)) {
        m_previewRequest = request;
        // Must advance before loadTimelinePreview, which captures the new number for its callback.
        ++m_previewGeneration;  // the answer of the previous bucket is no longer wanted
        m_pendingPreview = false;
        // Replaces the old bucket's image even when nothing is cached, so a stale picture is not
        // shown for the new position.
        m_previewImage = m_previews.cachedThumbnail(request);
        loadTimelinePreview(request);
        changedAny = true;
    }
    if (changedAny) emit changed();
}

void VideoViewerViewState::loadTimelinePreview(const TimelineThumbnailRequest& request) {
    // Set before the call so that a source answering immediately can clear it again.
    m_pendingPreview = true;
    const std::uint64_t generation = m_previewGeneration;
    // The callback may outlive this object; QPointer becomes null when the QObject is destroyed.
    QPointer<VideoViewerViewState> self(this);
    m_previews.thumbnail(request, [self, generation, request](std::optional<QImage> image) {
        // The null test comes first, as the generation can only be read from a living object.
        if (!self || self->m_previewGeneration != generation) return;  // cancelled meanwhile
        if (!isSameTimelineBucket(self->m_previewRequest, request)) return;
        self->m_pendingPreview = false;
        self->m_previewImage = std::move(image);  // none brings the placeholder back
        emit self->changed();
    });
}

void VideoViewerViewState::resetTimelinePreview() {
    // Advanced even when nothing is shown, so no earlier answer can bring a preview back after a
    // reset.
    ++m_previewGeneration;
    // Taken before the fields are cleared; a reset that finds nothing to clear emits no signal.
    const bool had = m_pendingPreview || m_hover || m_previewRequest || m_previewImage;
    m_pendingPreview = false;
    m_hover.reset();
    m_previewRequest.reset();
    m_previewImage.reset();
    if (had) emit changed();
}

void VideoViewerViewState::setTimelineTrackWidth(double width, const VideoTimelineFacts& facts) {
    if (width == m_trackWidth) return;
    // Stored before the context update, which reads m_trackWidth rather than taking the width as
    // an argument.
    m_trackWidth = width;
    updateTimelineThumbnailContext(facts);
    emit changed();
}

void VideoViewerViewState::setTimelineTopInWindow(double top) {
    if (top == m_topInWindow) return;
    m_topInWindow = top;
    emit changed();
}

void VideoViewerViewState::updateTimelineThumbnailContext(const VideoTimelineFacts& facts) {
    m_previews.updateContext(facts.isAwaitingReadiness ? std::nullopt : facts.loadedURL, facts.isPlaying,
                             facts.duration, m_trackWidth);
}

void VideoViewerViewState::setTransportTimeOnControls(bool onControls) {
    if (onControls == m_timeOnControls) return;
    m_timeOnControls = onControls;
    emit changed();
}

}  // namespace tovrin

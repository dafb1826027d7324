// The playback half of the video viewer model: play, pause, seeks, steps,
// rate, volume, ticks, the end of the item and Moments play; then its Now
// Playing title and the zoom and pan of the picture.
#include "Tovrin/mediaviewers/video_viewer_state.h"

#include <algorithm>
#include <cmath>

namespace tovrin {

// With a known duration, an item within kRestartThresholdSeconds of its playable end starts again
// from 0. With an unknown one there is no end to compare with, and playback goes on from where it
// is.
void VideoViewerState::play() {
    if (!canPlay()) return;
    // While an open is being timed, the player's time is kept as the origin that a later tick must
    // pass before handlePlaybackTick() reports the advancing stage.
    if (m_openTimeline->openID() && m_player) {
        const double origin = m_player->currentTime();
        m_openAdvanceOrigin = std::isfinite(origin) ? origin : 0;
    }
    // playableEnd() may lie before the duration: with a duration of 60 and picture data that ends
    // at 40, the restart is judged against 40.
    const double end = playableEnd();
    if (isPositiveFinite(m_duration.get()) && m_currentTime.get() >= end - kRestartThresholdSeconds) {
        m_currentTime.set(0);
        if (m_player) m_player->seek(0, false);
    }
    if (m_player) {
        m_player->play(m_playbackRate.get());
        if (m_player->isTimeControlPlaying()) m_openTimeline->markReached(VideoOpenTimeline::Stage::playing);
    }
    m_isPlaying.set(true);
}

void VideoViewerState::pausePlayer() {
    recordProgress(true);
    if (m_player) m_player->pause();
    m_isPlaying.set(false);
}

void VideoViewerState::pause() { pausePlayer(); }

void VideoViewerState::togglePlayback() {
    // A manual toggle ends Moments play and drops its return time too, so playback stays at the
    // place it has reached.
    endRangePreview();
    if (m_isPlaying.get())
        pausePlayer();
    else
        play();
}

void VideoViewerState::stepFrames(int count) {
    if (count == 0 || !m_player || !m_player->currentItem()) return;
    // Pausing first also records the position from before the step.
    if (m_isPlaying.get()) pausePlayer();
    m_player->step(count);
    const double now = m_player->currentTime();
    if (std::isfinite(now)) m_currentTime.set(now);
}

void VideoViewerState::setPlaybackRate(float rate) {
    if (!std::isfinite(rate) || rate <= 0) return;
    m_playbackRate.set(rate);
    // While paused the rate is only kept for the next play(), since handing it to the player here
    // would start playback.
    if (m_isPlaying.get() && m_player) m_player->play(rate);
}

PlaybackVolume VideoViewerState::currentVolume() const {
    return PlaybackVolume{m_volume.get(), m_isMuted.get(), m_lastAudibleVolume};
}

// setVolume() and setMuted() change a copy from currentVolume() and store it here whole, so
// volume, mute flag and last audible volume stay in step with each other and with the player.
void VideoViewerState::storeVolume(const PlaybackVolume& volume) {
    m_volume.set(volume.volume);
    m_isMuted.set(volume.isMuted);
    m_lastAudibleVolume = volume.lastAudibleVolume;
    if (m_player) {
        m_player->setVolume(m_volume.get());
        m_player->setMuted(m_isMuted.get());
    }
}

void VideoViewerState::setVolume(float volume) {
    PlaybackVolume v = currentVolume();
    if (v.setVolume(volume)) storeVolume(v);
}

void VideoViewerState::setMuted(bool muted) {
    PlaybackVolume v = currentVolume();
    v.setMuted(muted);
    storeVolume(v);
}

void VideoViewerState::seek(double seconds) {
    if (!std::isfinite(seconds)) return;
    endRangePreview();
    const double target = clampedToDuration(seconds);
    m_currentTime.set(target);

    // Recording is armed for this one call, so the target is noted at once but not flushed. It
    // then stays off until the seek has ended, so that no position in between replaces it.
    m_isProgressRecordingArmed = true;
    recordProgress(false);
    m_isProgressRecordingArmed = false;

    // The callback acts only while its number is the latest. If seek 5 starts while seek 4 is
    // under way, the end of 4 is ignored and m_pendingTimelineSeek stays set for 5.
    const std::int64_t seekGeneration = ++m_seekGeneration;
    m_pendingTimelineSeek = seekGeneration;
    if (!m_player) return;
    PlayerItem* item = m_player->currentItem();
    const QPointer<PlayerItem> captured(item);
    const bool hadItem = item != nullptr;
    m_player->seek(target, true, [self = QPointer<VideoViewerState>(this), loadGeneration = m_loadGeneration,
                                  seekGeneration, captured, hadItem, target](bool finished) {
        if (!self) return;
        self->later([=] {
            if (!self || loadGeneration != self->m_loadGeneration || seekGeneration != self->m_seekGeneration) return;
            if (!self->isCurrentItem(captured, hadItem)) return;
            self->m_pendingTimelineSeek.reset();
            if (finished) {
                self->m_currentTime.set(target);
                // Counts the target's second as recorded: after a seek to 12.7 a tick at 12.9
                // records nothing, and the first one from 13 on does.
                self->m_lastRecordedWholeSecond = static_cast<std::int64_t>(std::floor(target));
            }
            self->m_isProgressRecordingArmed = true;
        });
    });
}

void VideoViewerState::seekFromTranscript(double seconds) {
    if (!std::isfinite(seconds)) return;
    if (PlayerItem* item = m_player ? m_player->currentItem() : nullptr) {
        m_openTimeline->begin("transcript", true);
        // An item that is already ready need not send another status change, so its ready stage is
        // marked here.
        if (item->status() == PlayerItem::Status::readyToPlay)
            m_openTimeline->markReached(VideoOpenTimeline::Stage::ready);
    }
    seek(seconds);
    play();
    // The player may still have reported its time from before the seek when play() took its
    // origin. On a jump from 100 back to 30, ticks just after 30 would then not count as
    // advancing.
    m_openAdvanceOrigin = m_currentTime.get();
}

// Drops the return time along with the ranges, so unlike stopPlayingMoments() this leaves the
// playhead where it is.
void VideoViewerState::endRangePreview() {
    m_isPreviewingSelection.set(false);
    m_isPlayingMoments.set(false);
    m_momentsReturnTime.reset();
    m_previewRanges.clear();
    m_previewIndex = 0;
}

void VideoViewerState::playMoments(const std::vector<ClipRange>& ranges) {
    if (ranges.empty()) return;
    // A second call during Moments play keeps the first return time, so stopping goes back to the
    // place from before the first call.
    if (!m_isPlayingMoments.get()) m_momentsReturnTime = m_currentTime.get();
    m_isPreviewingSelection.set(false);
    m_isPlayingMoments.set(true);
    m_previewRanges = ranges;
    m_previewIndex = 0;
    m_currentTime.set(ranges.front().start);
    if (m_player) m_player->seek(ranges.front().start, false);
    play();
}

void VideoViewerState::stopPlayingMoments() {
    if (!m_isPlayingMoments.get()) return;
    const auto returnTime = std::exchange(m_momentsReturnTime, std::nullopt);
    m_isPlayingMoments.set(false);
    m_previewRanges.clear();
    m_previewIndex = 0;
    if (!returnTime) return;
    const double target = clampedToDuration(*returnTime);
    m_currentTime.set(target);
    if (m_player) m_player->seek(target, false);
    play();
}

void VideoViewerState::advanceRangePreview() {
    if (!m_isPlayingMoments.get()) return;
    if (m_previewIndex < m_previewRanges.size()) {
        if (m_currentTime.get() < m_previewRanges[m_previewIndex].end - kRangeEndLeadSeconds) return;
        // After the last range the index returns to 0: three ranges play as 0, 1, 2, 0 and so on
        // until something ends Moments play.
        m_previewIndex = m_previewIndex + 1 < m_previewRanges.size() ? m_previewIndex + 1 : 0;
        const double start = m_previewRanges[m_previewIndex].start;
        m_currentTime.set(start);
        if (m_player) m_player->seek(start, false);
        return;
    }
    endRangePreview();
    pausePlayer();
}

void VideoViewerState::handlePlaybackTick(double seconds) {
    if (m_player && m_player->currentItem()) {
        const double itemDuration = m_player->itemDuration();
        if (std::isfinite(itemDuration)) m_duration.set(itemDuration);
    }
    // A tick during a seek can carry the time from before it and would throw the playhead back.
    if (m_pendingTimelineSeek) return;
    // With an origin of 5, a tick at 5.0005 is not yet progress, but one at 5.02 is. The origin is
    // then dropped, so later ticks skip this step.
    if (m_openAdvanceOrigin && m_player && m_player->isTimeControlPlaying() && seconds > *m_openAdvanceOrigin + 0.001) {
        m_openTimeline->markReached(VideoOpenTimeline::Stage::advancing);
        m_openAdvanceOrigin.reset();
    }
    m_currentTime.set(std::isfinite(seconds) ? seconds : 0);
    // Both calls read m_currentTime, so it has to be set before them. If the first jumps to
    // another range, the second sees the new start.
    advanceRangePreview();
    recordProgressAtWholeSecond();
}

void VideoViewerState::handlePlaybackEnded() {
    m_isPlaying.set(false);
    if (!m_loadedProgressIdentity) return;
    // An item played to its end gives up its stored resume position, and the flush follows at once
    // instead of waiting for the next pause.
    m_playbackProgress->forget(m_loadedProgressIdentity->url);
    m_playbackProgress->flush();
}

// MARK: Now Playing

std::optional<std::string> VideoViewerState::nowPlayingTitle() const {
    const auto& url = m_loadedURL.get();
    if (!url) return std::nullopt;
    return url->filename().string();
}

// MARK: zoom and pan

double VideoViewerState::minimumZoomScale() const { return std::max(m_fitScale.get() * 0.5, kSmallestScale); }

// The upper limit rises with the fit scale, so a small picture enlarged to fill a big viewport can
// still reach its fit.
double VideoViewerState::maximumZoomScale() const { return std::max(m_fitScale.get(), kLargestScaleFloor); }

double VideoViewerState::clampedZoom(double scale) const {
    return std::min(std::max(scale, minimumZoomScale()), maximumZoomScale());
}

// The smaller ratio wins: 1920 by 1080 in a viewport of 960 by 600 gives 0.5 from the width, not
// 0.56 from the height. While either size is unknown the scale is 1. Callers bring m_zoomScale
// into line themselves.
void VideoViewerState::updateFitScale() {
    const auto& size = m_pixelSize.get();
    const auto& viewport = m_viewportSize.get();
    double fit = 1;
    if (size && size->width > 0 && size->height > 0 && viewport.width > 0 && viewport.height > 0)
        fit = std::max(std::min(viewport.height / double(size->height), viewport.width / double(size->width)),
                       kSmallestScale);
    m_fitScale.set(fit);
}

// The offset is counted from the centred picture. A width of 1000 at scale 2 in a viewport of 1200
// hangs over by 400 on each side, so x stays between -400 and 400; an axis that fits is held at 0.
VideoViewerPoint VideoViewerState::clampedOffset(VideoViewerPoint offset) const {
    const auto& size = m_pixelSize.get();
    if (!size) return {};
    const auto& viewport = m_viewportSize.get();
    const double scale = m_zoomScale.get();
    const auto clampAxis = [scale](double value, double extent, double viewportExtent) {
        const double overhang = std::max(0.0, (scale * extent - viewportExtent) * 0.5);
        if (overhang == 0) return 0.0;
        return std::min(std::max(value, -overhang), overhang);
    };
    return {clampAxis(offset.x, double(size->width), viewport.width),
            clampAxis(offset.y, double(size->height), viewport.height)};
}

void VideoViewerState::clampContentOffset() { m_contentOffset.set(clampedOffset(m_contentOffset.get())); }

void VideoViewerState::zoomIn() {
    m_isZoomedToFit.set(false);
    m_zoomScale.set(std::min(m_zoomScale.get() * kZoomStep, maximumZoomScale()));
    // The overhang depends on the scale, so the offset is clamped only after the new scale is set.
    clampContentOffset();
    m_presentationMemory->rememberCustomZoom(m_zoomScale.get());
}

void VideoViewerState::zoomOut() {
    m_isZoomedToFit.set(false);
    m_zoomScale.set(std::max(m_zoomScale.get() / kZoomStep, minimumZoomScale()));
    clampContentOffset();
    m_presentationMemory->rememberCustomZoom(m_zoomScale.get());
}

// Remembers the wish to fit and not the number, so another video gets its own fit scale in
// applyRememberedZoom().
void VideoViewerState::zoomToFit() {
    m_isZoomedToFit.set(true);
    m_zoomScale.set(m_fitScale.get());
    m_contentOffset.set({});
    m_presentationMemory->rememberFit();
}

void VideoViewerState::zoomToActualSize() {
    m_isZoomedToFit.set(false);
    m_zoomScale.set(1);
    clampContentOffset();
    m_presentationMemory->rememberActualSize();
}

void VideoViewerState::setZoomScale(double scale) {
    if (!std::isfinite(scale)) return;
    m_isZoomedToFit.set(false);
    m_zoomScale.set(clampedZoom(scale));
    clampContentOffset();
    m_presentationMemory->rememberCustomZoom(m_zoomScale.get());
}

void VideoViewerState::setViewportSize(double width, double height) {
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) return;
    m_viewportSize.set({width, height});
    updateFitScale();
    // In fit mode the picture follows the viewport. Otherwise the scale is kept and only the
    // offset is brought within its new limits.
    if (m_isZoomedToFit.get()) {
        m_zoomScale.set(m_fitScale.get());
        m_contentOffset.set({});
    } else {
        clampContentOffset();
    }
}

bool VideoViewerState::canPan() const {
    const auto& size = m_pixelSize.get();
    if (!size) return false;
    const auto& viewport = m_viewportSize.get();
    // One overflowing axis is enough, as clampedOffset() holds the other at 0.
    return m_zoomScale.get() * double(size->width) > viewport.width ||
           m_zoomScale.get() * double(size->height) > viewport.height;
}

void VideoViewerState::pan(double dx, double dy) {
    if (!std::isfinite(dx) || !std::isfinite(dy) || !canPan()) return;
    const auto& offset = m_contentOffset.get();
    m_contentOffset.set(clampedOffset({offset.x + dx, offset.y + dy}));
}

void VideoViewerState::applyRememberedZoom() {
    // Reads m_fitScale, which must already belong to the current picture and viewport, and writes
    // nothing back to the memory.
    const auto& intent = m_presentationMemory->zoomIntent();
    switch (intent.kind) {
    case VisualViewerZoomIntent::Kind::fit:
        m_isZoomedToFit.set(true);
        m_zoomScale.set(m_fitScale.get());
        m_contentOffset.set({});
        break;
    case VisualViewerZoomIntent::Kind::actualSize:
        m_isZoomedToFit.set(false);
        m_zoomScale.set(1);
        clampContentOffset();
        break;
    case VisualViewerZoomIntent::Kind::custom:
        m_isZoomedToFit.set(false);
        // The limits depend on this video's fit scale, so a scale remembered from another one is
        // limited anew.
        m_zoomScale.set(std::isfinite(intent.scale) ? clampedZoom(intent.scale) : 1.0);
        clampContentOffset();
        break;
    }
}

}  // namespace tovrin

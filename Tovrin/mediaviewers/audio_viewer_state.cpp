#include "audio_viewer_state.h"

#include "Tovrin/playback/now_playing_coordinator.h"

#include <algorithm>
#include <cmath>

namespace tovrin {

AudioViewerState::AudioViewerState() = default;

void AudioViewerState::setPendingSeek(std::optional<PendingSeek> seek) {
    if (seek == m_pendingSeek) return;
    m_pendingSeek = std::move(seek);
    emit changed();
}

void AudioViewerState::load(const QUrl& url, std::optional<double> duration) {
    ++m_loadGeneration;
    m_loadedURL = url;
    m_duration = duration && std::isfinite(*duration) && *duration > 0 ? *duration : 0;
    m_currentTime = 0;
    m_isPlaying = false;
    m_isPreviewingRange = false;
    m_errorMessage.reset();
    if (m_pendingSeek && m_pendingSeek->url == url) {
        const PendingSeek seek = *m_pendingSeek;
        m_pendingSeek.reset();
        m_currentTime = std::max(0.0, m_duration > 0 ? std::min(seek.seconds, m_duration) : seek.seconds);
        m_isPlaying = seek.autoplay;
    }
    emit changed();
}

void AudioViewerState::unload() {
    ++m_loadGeneration;
    m_loadedURL.reset();
    m_isPlaying = false;
    m_currentTime = 0;
    m_duration = 0;
    m_playbackRate = 1;
    m_volume = 1;
    m_isMuted = false;
    m_isPreviewingRange = false;
    m_errorMessage.reset();
    emit changed();
}

void AudioViewerState::play() {
    if (m_isPlaying) return;
    m_isPlaying = true;
    emit changed();
}

void AudioViewerState::pause() {
    if (!m_isPlaying) return;
    m_isPlaying = false;
    emit changed();
}

void AudioViewerState::seek(double seconds) {
    if (!std::isfinite(seconds)) return;
    m_isPreviewingRange = false;
    m_currentTime = std::max(0.0, m_duration > 0 ? std::min(seconds, m_duration) : seconds);
    emit changed();
}

void AudioViewerState::setPlaybackRate(float rate) {
    if (!std::isfinite(rate) || rate <= 0 || rate == m_playbackRate) return;
    m_playbackRate = rate;
    emit changed();
}

void AudioViewerState::clearRangePreview() {
    if (!m_isPreviewingRange) return;
    m_isPreviewingRange = false;
    emit changed();
}

void AudioViewerState::beginRangePreview() {
    if (m_isPreviewingRange) return;
    m_isPreviewingRange = true;
    emit changed();
}

}  // namespace tovrin

#include "Tovrin/mergerender/detail/pictured_soundtrack.h"

#include <algorithm>

namespace tovrin::detail {

namespace {
constexpr int kChannels = MergeAudioSource::kChannels;
}

PicturedSoundtrack::PicturedSoundtrack(std::vector<Window> windows, std::int64_t endSample) : m_windows(std::move(windows)) {
    std::int64_t last = 0;
    for (std::size_t k = 0; k < m_windows.size(); ++k) last = std::max(last, windowEnd(k));
    m_end = std::max<std::int64_t>(0, std::min(last, endSample));
}

PicturedSoundtrack::~PicturedSoundtrack() {
    close();
}

std::int64_t PicturedSoundtrack::windowEnd(std::size_t k) const {
    const Window& window = m_windows[k];
    std::int64_t end = window.startSample + std::max<std::int64_t>(0, window.sampleCount);
    if (k + 1 < m_windows.size()) end = std::min(end, std::max(window.startSample, m_windows[k + 1].startSample));
    return end;
}

std::vector<std::int16_t> PicturedSoundtrack::next(int maxFrames) {
    std::lock_guard lock(m_mutex);
    if (m_closed || maxFrames <= 0) return {};
    // Past windows that have nothing left before the current position.
    while (m_current < m_windows.size() && windowEnd(m_current) <= m_position) {
        m_source.reset();
        m_windows[m_current].asset.reset();
        m_exhausted = false;
        ++m_current;
    }
    if (m_position >= m_end || m_current >= m_windows.size()) return {};
    const Window& window = m_windows[m_current];
    if (m_position < window.startSample) {
        // Silence up to the window's start.
        const auto frames = std::min<std::int64_t>({maxFrames, window.startSample - m_position, m_end - m_position});
        m_position += frames;
        return std::vector<std::int16_t>(static_cast<size_t>(frames) * kChannels, 0);
    }
    const auto frames = static_cast<int>(std::min<std::int64_t>({maxFrames, windowEnd(m_current) - m_position, m_end - m_position}));
    std::vector<std::int16_t> samples;
    if (!m_exhausted) {
        if (!m_source) {
            Window& opening = m_windows[m_current];
            if (!opening.asset) opening.asset = MediaSourceAsset::open(opening.path);
            // A file that has lost its sound since it was checked plays as silence.
            if (opening.asset->audioStream() >= 0) m_source = std::make_unique<MergeAudioSource>(opening.asset, opening.range);
            else m_exhausted = true;
            // Out of order after an earlier window: what lies before the position is not heard.
            for (std::int64_t skip = m_position - opening.startSample; m_source && skip > 0;) {
                const auto n = static_cast<int>(std::min<std::int64_t>(skip, 4096));
                if (static_cast<int>(m_source->read(n).size() / kChannels) < n) {
                    m_exhausted = true;
                    m_source.reset();
                }
                skip -= n;
            }
        }
        if (m_source) samples = m_source->read(frames);
        // A short read is the end of the file's sound: the rest of the window is silent.
        if (m_source && static_cast<int>(samples.size() / kChannels) < frames) {
            m_exhausted = true;
            m_source.reset();
        }
    }
    samples.resize(static_cast<size_t>(frames) * kChannels, 0);
    m_position += frames;
    return samples;
}

void PicturedSoundtrack::close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    if (m_source) m_source->close();
    m_source.reset();
}

bool PicturedSoundtrack::closed() const {
    std::lock_guard lock(m_mutex);
    return m_closed;
}

}  // namespace tovrin::detail

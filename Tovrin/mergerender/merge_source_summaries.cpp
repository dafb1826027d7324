/*
 * Reports whether a media file has picture and sound and how large its picture stands upright, and
 * remembers the answer while the file looks unchanged. lookup() pairs the standardised path with a
 * stamp from stat() and returns the stored summary when both match. Otherwise it probes with the
 * mutex released and locks again to store the result. The map is touched only under that mutex;
 * the probe counter is atomic.
 */
#include "Tovrin/mergerender/merge_source_summaries.h"

#include "Tovrin/clipexport/clip_export_options.h"
#include "Tovrin/files/ffmpeg_media.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/library/filesystem_asset_observation.h"
#include "Tovrin/mergerender/merge_render_errors.h"

#include <cmath>
#include <sys/stat.h>

namespace tovrin {

MergeSourceSummary probeMergeSource(const std::string& path) {
    const ffmpeg::MediaInput input = ffmpeg::openMediaInput(path);
    if (!input) {
        // Throws SourceMissingError when the file is gone, so the general error below is left for
        // a path where something exists but does not open.
        requireSourceFile(path);
        throw MediaReadError(clipExportFileName(path) + " could not be opened as media.");
    }
    const auto tracks = ffmpeg::mediaTracks(input.get());
    MergeSourceSummary summary;
    const AVStream* firstVideo = nullptr;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].type == MediaTrack::Type::audio) summary.hasAudio = true;
        if (tracks[i].type != MediaTrack::Type::video) continue;
        summary.hasVideo = true;
        if (!firstVideo) firstVideo = input->streams[i];
    }
    if (!firstVideo) return summary;
    // Some containers leave the picture size to the first packets.
    if ((firstVideo->codecpar->width <= 0 || firstVideo->codecpar->height <= 0) &&
        avformat_find_stream_info(input.get(), nullptr) < 0)
        throw MediaReadError(clipExportFileName(path) + " could not be read as media.");
    const double width = firstVideo->codecpar->width;
    const double height = firstVideo->codecpar->height;
    const auto [a, b, c, d] = ffmpeg::displayTransform(firstVideo);
    // A quarter turn has a = d = 0 and b, c = ±1, so 1920 × 1080 gives |c × 1080| = 1080 by |b ×
    // 1920| = 1920. The absolute value drops the sign that a turn or mirror brings.
    summary.displaySize = {std::fabs(a * width + c * height), std::fabs(b * width + d * height)};
    return summary;
}

MergeSourceSummaries& MergeSourceSummaries::shared() {
    static MergeSourceSummaries instance;
    return instance;
}

MergeSourceSummaries::MergeSourceSummaries(Probe probe) : m_probe(std::move(probe)) {}

std::string MergeSourceSummaries::stamp(const std::string& path) {
    // Seconds from 1970-01-01 to the reference date 2001-01-01, both UTC.
    constexpr std::int64_t kReferenceDate = 978307200;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "-1/" + shortestDecimalText(-1.0);
    const double date = static_cast<double>(static_cast<std::int64_t>(st.st_mtim.tv_sec) - kReferenceDate) +
                        static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    return std::to_string(static_cast<std::int64_t>(st.st_size)) + "/" + shortestDecimalText(date);
}

MergeSourceSummaries::Lookup MergeSourceSummaries::lookup(const std::string& path) {
    const std::string key = standardizedPath(path);
    // Taken before the probe: if the file changes while it is being read, the entry keeps the
    // older stamp and the next lookup probes again instead of trusting a stale summary.
    std::string current = stamp(path);
    {
        std::lock_guard lock(m_mutex);
        if (const auto entry = m_cache.find(key); entry != m_cache.end() && entry->second.stamp == current)
            return {entry->second.summary, std::move(current), true};
    }
    ++m_probes;
    const Summary fresh = m_probe(path);
    std::lock_guard lock(m_mutex);
    // No eviction order: the whole cache goes, keeping its buckets.
    if (m_cache.size() >= kCacheLimit) m_cache.clear();
    // With 1024 entries held, the clearing above leaves this as the sole entry. current is copied
    // here because the return below still needs it.
    m_cache.insert_or_assign(key, Entry{current, fresh});
    return {fresh, std::move(current), false};
}

std::size_t MergeSourceSummaries::cachedCount() const {
    std::lock_guard lock(m_mutex);
    return m_cache.size();
}

}  // namespace tovrin

/*
 * Reuses a video's asset only while a status fingerprint taken at lookup equals the one stored
 * with it. With reuse on, a lookup standardises the path, fingerprints the file and searches a
 * list ordered by use. Making an asset does not run the loader; the first facts() call does, and
 * holders of a reused asset share that result.
 */
#include "Tovrin/mediaviewers/video_source_assets.h"

#include "Tovrin/mediaviewers/detail/video_file_path.h"
#include "Tovrin/volumes/file_status.h"

#include <algorithm>

namespace tovrin {

namespace {

// Whole seconds and nanoseconds as the status call reports them (times before 1970 included).
std::string secondsAndNanoseconds(std::int64_t ns) {
    std::int64_t seconds = ns / 1'000'000'000;
    std::int64_t rest = ns % 1'000'000'000;
    // Division truncates toward zero, so -1 ns gives 0 and -1; the borrow turns that into
    // "-1:999999999".
    if (rest < 0) {
        rest += 1'000'000'000;
        seconds -= 1;
    }
    return std::to_string(seconds) + ":" + std::to_string(rest);
}

}  // namespace

VideoSourceAsset::VideoSourceAsset(std::filesystem::path url, Loader loader)
    : m_url(std::move(url)), m_loader(loader ? std::move(loader) : Loader(&readMediaOpenFacts)) {}

const MediaOpenFacts& VideoSourceAsset::facts() {
    if (!m_facts) m_facts = m_loader(m_url);
    return *m_facts;
}

VideoSourceAssets::VideoSourceAssets(bool reusesAssets, VideoSourceAsset::Loader loader)
    : m_reusesAssets(reusesAssets), m_loader(std::move(loader)) {}

std::optional<std::string> VideoSourceAssets::revisionFingerprint(const std::filesystem::path& path) {
    if (path.empty()) return std::nullopt;
    const auto status = followedFileStatusOf(path);
    if (!status || !status->isRegularFile()) return std::nullopt;
    return std::to_string(status->deviceID) + ":" + std::to_string(status->inode) + ":" + std::to_string(status->size) +
           ":" + secondsAndNanoseconds(status->modifiedNs) + ":" + secondsAndNanoseconds(status->changedNs);
}

std::shared_ptr<VideoSourceAsset> VideoSourceAssets::asset(const std::filesystem::path& url) {
    m_lastLookupReused = false;
    auto made = [&] { return std::make_shared<VideoSourceAsset>(url, m_loader); };
    if (!m_reusesAssets) return made();
    const std::string key = detail::standardizedVideoPath(url);
    // Taken before any facts are read, so a file changed in between mismatches at the next lookup.
    const auto revision = revisionFingerprint(key);
    // Without a fingerprint a cached asset cannot be checked, so the path's entry goes and the new
    // asset stays uncached.
    if (!revision) {
        removeEntries(key);
        return made();
    }
    const auto hit = std::find_if(m_recent.begin(), m_recent.end(),
                                  [&](const Entry& e) { return e.url == key && e.revision == *revision; });
    if (hit != m_recent.end()) {
        // Most recently used goes last.
        std::rotate(hit, hit + 1, m_recent.end());
        m_lastLookupReused = true;
        return m_recent.back().asset;
    }
    // Drops the outdated revision before the push, so a changed a in [a, b] gives [b, a] and b is
    // not evicted.
    removeEntries(key);
    m_recent.push_back({key, *revision, made()});
    // One push exceeds the capacity by at most one: [a, b] plus c leaves [b, c].
    if (m_recent.size() > kCapacity) m_recent.erase(m_recent.begin());
    return m_recent.back().asset;
}

void VideoSourceAssets::discard(const std::filesystem::path& url) { removeEntries(detail::standardizedVideoPath(url)); }

void VideoSourceAssets::removeEntries(const std::string& url) {
    std::erase_if(m_recent, [&](const Entry& e) { return e.url == url; });
}

}  // namespace tovrin

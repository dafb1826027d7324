#pragma once
// What a merge source holds: whether it has video and sound, and the upright
// size of its first picture track, read from the container header through
// the restricted media open. One process-wide instance caches the answers
// by standardised path, size and modification time.
//
//   MergeSourceSummary s = MergeSourceSummaries::shared().summary("/m/clip.mov");
//   s.displaySize;   // {1080, 1920} for a 1920 × 1080 clip shot upright on a phone
//
// Any thread; calls may overlap (probes run outside the cache's lock).

#include "Tovrin/composition/merge_source_summary.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

namespace tovrin {

// Opens the file and reads its tracks (an attached cover picture is no
// video track). displaySize is the first video track's width × height under
// its display matrix, absolute, unrounded; 0 × 0 without video. Throws
// MediaReadError when the file is not a regular file FFmpeg can open.
MergeSourceSummary probeMergeSource(const std::string& path);

class MergeSourceSummaries {
public:
    static constexpr std::size_t kCacheLimit = 1024;
    using Probe = std::function<MergeSourceSummary(const std::string& path)>;

    // The shared instance, made on first use with an empty cache.
    static MergeSourceSummaries& shared();

    explicit MergeSourceSummaries(Probe probe = probeMergeSource);

    // The cached summary while the file's size and modification time are
    // unchanged, else a fresh probe. A cache already holding more than
    // kCacheLimit − 1 entries is emptied before a new one is stored. Throws
    // MediaReadError when the file cannot be read (nothing is cached).
    MergeSourceSummary summary(const std::string& path);

    std::size_t cachedCount() const;

private:
    struct Key {
        std::string path;
        std::int64_t size = 0;
        std::int64_t modifiedSeconds = 0;
        std::int64_t modifiedNanoseconds = 0;
        friend auto operator<=>(const Key&, const Key&) = default;
    };

    Probe m_probe;
    mutable std::mutex m_mutex;
    std::map<Key, MergeSourceSummary> m_cache;  // guarded by m_mutex
};

}  // namespace tovrin

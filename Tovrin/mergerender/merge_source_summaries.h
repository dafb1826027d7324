#pragma once
// What a merge source holds: whether it has video and sound, and the upright
// size of its first picture track, read from the container header through
// the restricted media open. One process-wide instance caches the answers:
// one entry per standardised path, valid while the file's stamp (its size
// and modification date) is the one it was read with.
//
//   MergeSourceSummary s = MergeSourceSummaries::shared().summary("/m/clip.mov");
//   s.displaySize;   // {1080, 1920} for a 1920 × 1080 clip shot upright on a phone
//
// A hit costs one stat() and one text comparison; the file is not opened.
// Any thread; calls may overlap (probes run outside the cache's lock, so two
// requests for one uncached file both probe and the later store wins).

#include "Tovrin/composition/merge_source_summary.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tovrin {

// Opens the file and reads its tracks (an attached cover picture is no
// video track). displaySize is the first video track's width × height under
// its display matrix, absolute, unrounded; 0 × 0 without video. Throws
// MediaReadError when the file is not a regular file FFmpeg can open. The
// shared instance's loader.
MergeSourceSummary probeMergeSource(const std::string& path);

class MergeSourceSummaries {
public:
    using Summary = MergeSourceSummary;
    // Reaching this many entries empties the cache before the next store.
    static constexpr std::size_t kCacheLimit = 1024;
    using Probe = std::function<Summary(const std::string& path)>;

    // One answer with how it was found.
    struct Lookup {
        Summary summary;
        std::string stamp;
        bool hit = false;
    };

    // The shared instance, made on first use (thread-safe) with an empty cache
    // and probeMergeSource as its loader.
    static MergeSourceSummaries& shared();

    explicit MergeSourceSummaries(Probe probe = probeMergeSource);

    // The file's stamp: "<size>/<date>", the size in bytes and the
    // modification date in seconds since 2001-01-01 00:00:00 UTC as the
    // shortest decimal that reads back the same ("1024/7.5e8" is written
    // "1024/750000000.0"); "-1/-1.0" when stat() of the path as given fails.
    static std::string stamp(const std::string& path);

    // The cached summary while the path's stamp is the one it was read with,
    // else the probe's (stored under the standardised path, replacing the
    // entry of an older stamp). Unreadable attributes do not fail here: the
    // probe runs and gives its own error. A probe's error reaches the caller
    // unchanged and leaves the cache as it was.
    Summary summary(const std::string& path) { return lookup(path).summary; }
    Lookup lookup(const std::string& path);

    std::size_t cachedCount() const;
    // How many times the probe has been called.
    std::uint64_t probeCount() const { return m_probes.load(); }

private:
    struct Entry {
        std::string stamp;
        Summary summary;
    };

    Probe m_probe;
    std::atomic<std::uint64_t> m_probes{0};
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_cache;  // by standardised path; guarded by m_mutex
};

}  // namespace tovrin

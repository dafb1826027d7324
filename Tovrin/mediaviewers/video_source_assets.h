#pragma once
// The opened files of the last two videos a viewer showed, so that going
// back to one that has not changed reuses what was learnt about it. A file is
// unchanged while its status fingerprint (device, inode, size, modification
// and status-change times, a final link followed) is the one it had when its
// asset was made.
//
//   VideoSourceAssets assets;
//   auto a = assets.asset("/media/a.mov");   // new
//   auto b = assets.asset("/media/b.mov");   // new
//   assets.asset("/media/a.mov") == a;       // reused: lastLookupReused()
//   assets.discard("/media/a.mov");          // its open failed: never handed out again
//   a->facts().durationSeconds;              // read from the file once, on first use
//
// Main thread only.

#include "Tovrin/files/media_open_facts.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

// One video file as a player opens it. Its facts are read from the file the
// first time they are asked for and kept.
class VideoSourceAsset {
public:
    using Loader = std::function<MediaOpenFacts(const std::filesystem::path&)>;

    // The loader reads the facts (readMediaOpenFacts when empty).
    explicit VideoSourceAsset(std::filesystem::path url, Loader loader = {});

    // The path exactly as it was asked for.
    const std::filesystem::path& url() const { return m_url; }
    bool isLoaded() const { return m_facts.has_value(); }
    // Whether the restricted media open accepts the file, its duration,
    // tracks, size and display matrix. Reads the file on the first call only;
    // never fails (a file that does not open gives facts with opened false).
    const MediaOpenFacts& facts();

private:
    std::filesystem::path m_url;
    Loader m_loader;
    std::optional<MediaOpenFacts> m_facts;
};

class VideoSourceAssets {
public:
    static constexpr std::size_t kCapacity = 2;

    struct Entry {
        std::string url;       // the standardised absolute path
        std::string revision;  // its fingerprint when the asset was made
        std::shared_ptr<VideoSourceAsset> asset;
    };

    // With reuse off every lookup makes a new asset and nothing is kept.
    explicit VideoSourceAssets(bool reusesAssets = true, VideoSourceAsset::Loader loader = {});

    // The asset to open url with: the cached one while the file is unchanged,
    // else a new one (cached when the file has a fingerprint). Never fails.
    std::shared_ptr<VideoSourceAsset> asset(const std::filesystem::path& url);
    // Drops the cached asset of the file.
    void discard(const std::filesystem::path& url);

    bool reusesAssets() const { return m_reusesAssets; }
    // Least recently used first.
    const std::vector<Entry>& recent() const { return m_recent; }
    bool lastLookupReused() const { return m_lastLookupReused; }

    // "dev:ino:size:mtime-s:mtime-ns:ctime-s:ctime-ns" of a regular file (a
    // final link followed); none for anything else. Reads the disk; any thread.
    static std::optional<std::string> revisionFingerprint(const std::filesystem::path& path);

private:
    void removeEntries(const std::string& url);

    bool m_reusesAssets;
    VideoSourceAsset::Loader m_loader;
    std::vector<Entry> m_recent;
    bool m_lastLookupReused = false;
};

}  // namespace tovrin

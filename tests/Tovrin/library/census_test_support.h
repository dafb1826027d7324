#pragma once
// Folders for census tests: files with chosen contents and times, sidecars,
// and a volume table that makes the scratch folder a volume with a UUID.

#include "Tovrin/transcripts/transcripts.h"
#include "Tovrin/volumes/volumes.h"
#include "library_test_support.h"
#include "tests/support/injected_volumes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>

namespace tovrin::test {

inline void writeFile(const std::filesystem::path& path, const std::string& text, double mtimeSeconds = 0) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    if (mtimeSeconds > 0) {
        struct timespec times[2];
        for (auto& t : times) {
            t.tv_sec = static_cast<time_t>(mtimeSeconds);
            t.tv_nsec = static_cast<long>((mtimeSeconds - static_cast<double>(t.tv_sec)) * 1e9);
        }
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
}

// A valid sidecar beside media naming the asset.
inline void writeSidecar(const std::filesystem::path& media, const std::optional<std::string>& assetID,
                         double durationSeconds = 2) {
    TranscriptDocument d;
    d.engine = "pocketsphinx";
    d.sourceURL = media.string();
    d.languageCode = "en-US";
    d.createdAt = SystemTime(std::chrono::seconds(1'740'837'909));
    d.durationSeconds = durationSeconds;
    d.fullText = "one";
    d.segments = {{0, 0, 1, std::nullopt, "one"}};
    d.assetID = assetID;
    std::ofstream(media.string() + ".transcript.json", std::ios::binary | std::ios::trunc) << encodeTranscriptJson(d);
}

inline std::string realPathOf(const std::filesystem::path& path) { return std::filesystem::canonical(path).string(); }

}  // namespace tovrin::test

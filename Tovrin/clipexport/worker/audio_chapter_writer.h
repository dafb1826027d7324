#pragma once
// Adds chapters to a merged audio file: the file is copied with its
// chapters into a hidden folder beside it (".tovrin-chapters-<UUID>") and
// then renamed over the original, so a failure leaves the original as it
// was. Streams are copied, never re-encoded.
//
//   AudioChapterWriter::write({{"Talk.m4a", 0, 12.5}, {"Notes.m4a", 12.5, 8}}, "/out/Merged.m4a", stop);
//
// Blocks; any thread.

#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace tovrin {

struct AudioChapterWriter {
    struct Chapter {
        std::string title;
        double start = 0;     // seconds
        double duration = 0;  // seconds

        friend bool operator==(const Chapter&, const Chapter&) = default;
    };

    struct WriteError : std::runtime_error {
        enum class Case { cannotWrite = 1, noAudioTrack };
        WriteError(Case kind, const std::string& detail);
        Case kind;
    };

    // With no chapters, nothing happens. Throws WriteError noAudioTrack (the
    // file has no sound), cannotWrite (it cannot be read or the copy cannot
    // be written or moved; the original is then untouched),
    // std::filesystem::filesystem_error, or CancellationError before the
    // copy replaces the file.
    static void write(const std::vector<Chapter>& chapters, const std::string& filePath, std::stop_token stop = {});
};

}  // namespace tovrin

#pragma once
// Gives an audio file a chapter track in place. The file's first audio
// stream is copied packet by packet (never decoded) into "chapters.m4a", an
// M4A with its movie header at the front, inside a new hidden folder beside
// the file (".tovrin-chapters-<UUID>"), together with one chapter per entry:
// a disabled text track that the audio track references as its chapter
// list. That file is then renamed over the original, keeping its permission
// bits. The folder is gone when the call returns or throws; until the rename
// the original is only read, so a failure leaves it as it was.
//
//   AudioChapterWriter::addChapters({{"Talk", 0, 12.5}, {"Notes", 12.5, 8}}, "/out/Merged.m4a");
//
// Blocks the calling thread; any thread. Memory stays flat whatever the
// file's length.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

struct AudioChapterWriter {
    struct Chapter {
        std::string title;
        double start = 0;     // seconds from the start of the file
        double duration = 0;  // seconds

        friend bool operator==(const Chapter&, const Chapter&) = default;
    };

    // cannotWrite carries its message as what(); noAudioTrack has none of its own.
    struct WriteError : std::runtime_error {
        enum class Case { cannotWrite = 1, noAudioTrack };
        static WriteError cannotWrite(const std::string& message) { return {Case::cannotWrite, message}; }
        static WriteError noAudioTrack() { return {Case::noAudioTrack, "noAudioTrack"}; }
        WriteError(Case kind, const std::string& message) : std::runtime_error(message), kind(kind) {}
        Case kind;
    };

    static constexpr const char* kTemporaryFolderPrefix = ".tovrin-chapters-";
    static constexpr const char* kTemporaryFileName = "chapters.m4a";
    // Chapter times are counted in 1/44,100 s.
    static constexpr std::int64_t kTimescale = 44100;
    static constexpr std::size_t kMaximumTitleBytes = 65535;

    // The messages of cannotWrite.
    static constexpr const char* kCannotAddTrackMessage = "The chapter track cannot be added to this file.";
    static constexpr const char* kCannotReadMessage = "The merged audio could not be read.";
    static constexpr const char* kCannotWriteMessage = "The chaptered audio could not be written.";
    static constexpr const char* kUnknownMessage = "unknown";

    // Told the temporary folder's path before the folder is made, so that the
    // caller can record it where the next launch's clean-up finds it.
    using TemporaryFolderObserver = std::function<void(const std::filesystem::path& folder)>;

    // Gives the file these chapters, in the order given (never sorted; each
    // chapter must start at or after the one before it). An empty list
    // returns at once and makes nothing. Throws WriteError (noAudioTrack, or
    // cannotWrite with one of the messages above, the muxer's reason, or
    // "Chapter block ", "Chapter bytes ", "Chapter sample ", "Chapter text
    // format " followed by FFmpeg's error code), MediaReadError when the file
    // cannot be opened as media, MediaWriteError, std::filesystem::filesystem_error
    // (the folder cannot be made, the rename fails), whatever the observer
    // throws (nothing is made then), or CancellationError while it copies.
    static void addChapters(const std::vector<Chapter>& chapters, const std::filesystem::path& file,
                            std::stop_token stop = {}, const TemporaryFolderObserver& beforeCreatingFolder = {});

    // One chapter as the chapter track holds it: the sample's bytes (the
    // title's length as a big-endian 16-bit number, its UTF-8 bytes and the
    // 12-byte 'encd' box 00 00 00 0C 65 6E 63 64 00 00 01 00) and its time in
    // 1/44,100 s: it starts at the chapter's start, ends at the asset's end
    // when the chapter runs past it, and lasts at least 1/44,100 s.
    struct ChapterSample {
        std::string title;  // as written: valid UTF-8, at most kMaximumTitleBytes
        std::string bytes;
        std::int64_t start = 0;
        std::int64_t duration = 0;

        friend bool operator==(const ChapterSample&, const ChapterSample&) = default;
    };
    // assetDuration in 1/44,100 s; nullopt when the file does not say (no cut).
    // Throws WriteError cannotWrite "Chapter sample -22" when a time is not a
    // finite number of seconds that 1/44,100 s ticks can count, or the start
    // is negative.
    static ChapterSample makeChapterSample(const std::string& title, std::optional<std::int64_t> assetDuration,
                                           double start, double duration);
    // The title as a chapter holds it: ill-formed UTF-8 replaced by U+FFFD, up
    // to a NUL, cut after the last whole character that ends at or below
    // kMaximumTitleBytes bytes.
    static std::string chapterTitle(std::string_view title);

    // Whether a file name is that of the temporary folder:
    // kTemporaryFolderPrefix followed by an upper-case UUID.
    static bool isTemporaryFolderName(std::string_view name);

    // What libavformat reads back from a written file: its streams, its
    // chapters and the chapter track's samples (the text track that is no
    // audio, picture or subtitle stream). Throws MediaReadError.
    struct ReadBack {
        struct Stream {
            int index = 0;
            std::string type;   // "audio", "video", "data", ...
            std::string codec;  // FFmpeg's codec name, "none" for the chapter track
            std::string tag;    // the sample entry's four characters ("mp4a", "text")
            bool enabled = false;
        };
        struct Chapter {
            std::string title;
            double start = 0;  // seconds
            double end = 0;
        };
        struct Sample {
            std::string bytes;
            double start = 0;  // seconds
            double duration = 0;
        };
        std::vector<Stream> streams;
        std::vector<Chapter> chapters;
        std::optional<int> chapterTrack;  // the stream index
        std::vector<Sample> chapterSamples;
        double duration = 0;  // seconds, the file's
    };
    static ReadBack readBack(const std::filesystem::path& file);
};

}  // namespace tovrin

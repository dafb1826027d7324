#pragma once
// The sidecar file next to each media file: "clip.mov" keeps its transcript in
// "clip.mov.transcript.json". Every reader and writer of a transcript goes
// through here, so every sidecar is read with the same safety checks and
// written whole.
//
//   auto loaded = TranscriptSidecar::load("/Media/clip.mov");      // read, decode, validate
//   if (loaded) index(loaded.value());
//   auto written = TranscriptSidecar::write(doc, "/Media/clip.mov"); // validated, atomic
//
// Synchronous, stateless, callable from any thread; each call sees the file as
// it is at that moment. Two writers never corrupt a sidecar: the last wins.

#include "Tovrin/transcripts/transcript_document.h"
#include "Tovrin/transcripts/transcript_sidecar_failure.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tovrin {

// What lies at a media file's sidecar path: nothing, a transcript, or a file
// that cannot be read as one.
struct TranscriptSidecarState {
    enum class Kind { missing = 1, readable, unreadable };
    Kind kind = Kind::missing;
    std::optional<TranscriptSidecarFailure> failure;  // unreadable only

    // From a load's result: no such file is missing, any other failure unreadable.
    static TranscriptSidecarState of(const TranscriptSidecarResult<TranscriptDocument>& loaded);

    friend bool operator==(const TranscriptSidecarState&, const TranscriptSidecarState&) = default;
};

class TranscriptSidecar {
public:
    static constexpr const char* kSuffix = ".transcript.json";

    // The media path with ".transcript.json" appended (trailing separators
    // dropped first). The media need not exist.
    static std::filesystem::path url(const std::filesystem::path& media);

    // Whether anything is at the sidecar path, following links (a dangling link does not count).
    static bool exists(const std::filesystem::path& media);

    // The sidecar's content modification time, nanoseconds kept; nothing when
    // its attributes cannot be read.
    static std::optional<SystemTime> modificationDate(const std::filesystem::path& media);

    // The sidecar's bytes after the safety checks: never a cloud placeholder,
    // a symbolic link, anything but a regular file, or more than 64 MiB, even
    // when the file is swapped or grows between the checks and the read. Never
    // blocks on a FIFO. Does not decode, and gives a partial transcript's base
    // without the windows of its checkpoint journal (what publication puts back).
    static TranscriptSidecarResult<std::string> read(const std::filesystem::path& media);

    // read, decode, validate; the first failure is returned as it is. A
    // partial transcript comes with its checkpoint journal applied
    // (TranscriptCheckpoints), so it ends at the run's last finished window.
    static TranscriptSidecarResult<TranscriptDocument> load(const std::filesystem::path& media);

    // load's answer as a state. Blocks on file input.
    static TranscriptSidecarState state(const std::filesystem::path& media);

    // Validates, refuses to replace a cloud placeholder, encodes, then
    // replaces the sidecar atomically. Returns the sidecar path. On any
    // failure the file system is left as it was.
    static TranscriptSidecarResult<std::filesystem::path> write(const TranscriptDocument& document,
                                                                const std::filesystem::path& media);

    // read and load for a sidecar given by its own path (tools, census); no journal is applied.
    static TranscriptSidecarResult<std::string> readFile(const std::filesystem::path& sidecar);
    static TranscriptSidecarResult<TranscriptDocument> loadFile(const std::filesystem::path& sidecar);
    // Decode and validate bytes already read.
    static TranscriptSidecarResult<TranscriptDocument> decodeAndValidate(const std::string& bytes);
};

}  // namespace tovrin

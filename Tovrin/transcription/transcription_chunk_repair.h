#pragma once
// Rescue of a chunk whose last second cannot be decoded: find where the
// readable part ends and copy that part into a linear PCM file (CAF,
// 16-bit little-endian interleaved, the source's rate and channels).
//
//   if (auto tail = TranscriptionChunkRepair::unreadableTail(chunk, 1.0)) {
//       auto copy = TranscriptionChunkRepair::makeRepairedFileURL(folder);
//       TranscriptionChunkRepair::repair(chunk, tail->readableFrameCount, copy, stop);
//   }

#include "Tovrin/transcription/audio_file_reader.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>

namespace tovrin {

namespace TranscriptionChunkRepair {

inline constexpr double kDroppableTailSeconds = 1.0;
inline constexpr std::int64_t kProbeLeadInFrames = 8192;
inline constexpr std::int64_t kProbeBlockFrames = 4096;
inline constexpr std::int64_t kCopyBlockFrames = 32768;
inline constexpr const char* kRepairedFilePrefix = "tovrin-transcription-repaired-";
inline constexpr const char* kRepairedFileExtension = "caf";

class RepairError : public std::runtime_error {
public:
    enum class Kind { unreadableBeforeTail = 1, emptyAudio };
    static RepairError unreadableBeforeTail(std::int64_t framePosition);
    static RepairError emptyAudio();
    Kind kind() const { return m_kind; }
    std::int64_t framePosition() const { return m_framePosition; }
    friend bool operator==(const RepairError& a, const RepairError& b) {
        return a.m_kind == b.m_kind && a.m_framePosition == b.m_framePosition;
    }

private:
    RepairError(Kind kind, std::int64_t position, const char* what)
        : std::runtime_error(what), m_kind(kind), m_framePosition(position) {}
    Kind m_kind;
    std::int64_t m_framePosition;
};

struct UnreadableTail {
    std::int64_t frameCount = 0;
    std::int64_t readableFrameCount = 0;  // where the first failing read began
    double sampleRate = 0;
    friend bool operator==(const UnreadableTail&, const UnreadableTail&) = default;
};

// A new "tovrin-transcription-repaired-<UUID>.caf" name in the folder; nothing is created.
std::filesystem::path makeRepairedFileURL(const std::filesystem::path& folder);
// Throws AudioFileError.
std::unique_ptr<AudioFileReader> openForReading(const std::filesystem::path& file);
// Where reading fails within tailSeconds of the end (and after frame 0), or
// nothing when the tail reads or the damage lies elsewhere. Throws AudioFileError
// when the file cannot be opened.
std::optional<UnreadableTail> unreadableTail(const std::filesystem::path& file, double tailSeconds);
// Copies frames [0, frameCount) of source into a new PCM file at destination.
// Throws RepairError, AudioFileError (open or write) or CancellationError.
void repair(const std::filesystem::path& source, std::int64_t frameCount, const std::filesystem::path& destination,
            std::stop_token stop = {});

}  // namespace TranscriptionChunkRepair

}  // namespace tovrin

#pragma once
// Encoding one time window of a media file's best audio stream as AAC in an
// M4A file (the "ipod" muxer, moov at the front).

#include <filesystem>
#include <stop_token>

namespace tovrin::detail {

// Writes into an existing (empty) output file. Throws
// TranscriptionEngineError::audioExtractionUnavailable when there is no
// usable audio decoder or encoder, AudioFileError on a read or write
// failure, CancellationError once stop is requested. The caller removes the
// output on failure.
void exportAudioWindow(const std::filesystem::path& media, double startSeconds, double endSeconds,
                       const std::filesystem::path& output, std::stop_token stop);

}  // namespace tovrin::detail

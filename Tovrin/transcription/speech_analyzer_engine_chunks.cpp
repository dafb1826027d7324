// Window extraction, the stale sweep and chunk recognition with tail recovery.
#include "Tovrin/transcription/speech_analyzer_engine.h"

#include "Tovrin/transcription/detail/audio_window_export.h"
#include "Tovrin/transcription/detail/speech_logging.h"
#include "Tovrin/transcription/transcription_chunk_repair.h"
#include "Tovrin/transcription/transcription_temporary_folder.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <cstdio>

namespace tovrin {

namespace {

// Shared by extractAudio, which names files with it, and the sweep, which finds them by it. After
// a change here, leftovers with the former prefix no longer match.
constexpr const char* kChunkFilePrefix = "tovrin-transcription-";
constexpr const char* kChunkFileExtension = "m4a";

}  // namespace

std::filesystem::path SpeechAnalyzerEngine::extractAudio(const std::filesystem::path& media,
                                                         const TranscriptionProgressHandler& progress,
                                                         double startSeconds, double endSeconds, double totalDuration,
                                                         std::stop_token stop) const {
    // An empty member means no folder was configured, so the private one is looked up on each
    // call.
    const auto folder = m_temporaryFolder.empty() ? TranscriptionTemporaryFolder::privateFolder() : m_temporaryFolder;
    const auto output = TranscriptionTemporaryFolder::createFile(folder, kChunkFilePrefix, kChunkFileExtension);
    if (progress) {
        progress({TranscriptionWorkStage::extractingAudio, progressFraction(startSeconds, totalDuration), startSeconds,
                  totalDuration});
    }
    const Signposter& trace = signposter();
    auto interval = trace.beginInterval("Audio extraction");
    try {
        detail::exportAudioWindow(media, startSeconds, endSeconds, output, stop);
    } catch (...) {
        // The caller never receives the path when the export fails, so the file has to go here.
        removeTemporaryFile(output);
        trace.endInterval("Audio extraction", interval);
        throw;
    }
    trace.endInterval("Audio extraction", interval);
    return output;
}

void SpeechAnalyzerEngine::sweepStaleTemporaryFiles(const std::filesystem::path& folder,
                                                    std::filesystem::file_time_type now, double maxAgeSeconds) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    // A folder that is missing or cannot be read ends the sweep quietly.
    if (error) return;
    const std::string prefix = kChunkFilePrefix;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        std::string extension = entry.path().extension().string();
        // The cast matters: tolower is undefined for negative char values other than EOF. Lowering
        // the extension makes ".M4A" match as well.
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extension != std::string(".") + kChunkFileExtension) continue;
        std::error_code timeError;
        const auto modified = std::filesystem::last_write_time(entry.path(), timeError);
        // The file may have vanished since it was listed, for instance because another process
        // removed it.
        if (timeError) continue;
        // A modification time later than now gives a negative age, so with a positive limit such a
        // file stays. At a limit of 86400, a file exactly 86400 s old is removed.
        const double ageSeconds = std::chrono::duration<double>(now - modified).count();
        if (ageSeconds >= maxAgeSeconds) removeTemporaryFile(entry.path());
    }
}

// Tries the chunk as it is, and after a failure looks for an unreadable tail, writes a shortened
// copy and tries that once. If the copy cannot be made, the caller gets the first error, which
// tells more about the chunk than a failed repair would.
SpeechAnalyzerEngine::SpeechResult SpeechAnalyzerEngine::recognizeChunk(const std::filesystem::path& chunkFile,
                                                                        const std::string& localeIdentifier,
                                                                        const TranscriptionProgressHandler& progress,
                                                                        double timeOffset, double totalDuration,
                                                                        std::stop_token stop) const {
    std::exception_ptr firstError;
    try {
        return recognize(chunkFile, localeIdentifier, progress, timeOffset, totalDuration, stop);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        // Once a stop is requested, no repair is started, whatever the error was.
        if (stop.stop_requested()) throw;
        firstError = std::current_exception();
    }

    std::optional<TranscriptionChunkRepair::UnreadableTail> tail;
    try {
        tail = TranscriptionChunkRepair::unreadableTail(chunkFile, TranscriptionChunkRepair::kDroppableTailSeconds);
    } catch (...) {
        std::rethrow_exception(firstError);
    }
    // No droppable tail was found, so the failure has another cause and a shorter copy would not
    // help.
    if (!tail) std::rethrow_exception(firstError);

    std::filesystem::path folder;
    try {
        folder = m_temporaryFolder.empty() ? TranscriptionTemporaryFolder::privateFolder() : m_temporaryFolder;
    } catch (...) {
        std::rethrow_exception(firstError);
    }
    const auto repaired = TranscriptionChunkRepair::makeRepairedFileURL(folder);
    try {
        // Cancellation during the repair is passed on as itself; any other failure gives way to
        // the first error. Both paths remove the unfinished copy.
        TranscriptionChunkRepair::repair(chunkFile, tail->readableFrameCount, repaired, stop);
    } catch (const CancellationError&) {
        removeTemporaryFile(repaired);
        throw;
    } catch (...) {
        removeTemporaryFile(repaired);
        std::rethrow_exception(firstError);
    }

    char line[160];
    std::snprintf(line, sizeof line, "Recovered transcription chunk at %fs with a short audio tail of %fs", timeOffset,
                  static_cast<double>(tail->frameCount - tail->readableFrameCount) / tail->sampleRate);
    detail::speechLogger().write(LogLevel::notice, line);

    try {
        // The time offset is unchanged because only the end was cut. An error from this second
        // attempt goes out as it is, without another repair.
        auto result = recognize(repaired, localeIdentifier, progress, timeOffset, totalDuration, stop);
        // Only the copy is removed; the original chunk still belongs to the caller.
        removeTemporaryFile(repaired);
        return result;
    } catch (...) {
        removeTemporaryFile(repaired);
        throw;
    }
}

}  // namespace tovrin

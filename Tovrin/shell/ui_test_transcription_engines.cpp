/*
 * Gives window tests transcription outcomes they can predict: a cancellation, a partial result
 * followed by an error, or an outcome chosen through marker files. The engines report the
 * preparing stage first and then go their own ways; the partial and controlled ones build their
 * documents with the same helper. The controlled engine talks to the test through the file system
 * alone, looking for marker files between short pauses that a stop can interrupt.
 */
#include "Tovrin/shell/ui_test_transcription_engines.h"

#include "Tovrin/transcription/transcription_engine_error.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QByteArray>
#include <QStringDecoder>

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

namespace tovrin {

namespace fs = std::filesystem;

namespace {

// Puts the whole text into a single segment. The segment's length is separate from the media's so
// that a document can cover only part of it: the partial engine passes 100 and 10, the controlled
// one 1 and 1. The creation time comes from the clock, so tests cannot expect two documents to be
// equal in that field.
TranscriptDocument fixtureDocument(const fs::path& media, const char* engine, double duration, const char* text,
                                   double segmentDuration) {
    TranscriptDocument document;
    document.engine = engine;
    document.sourceURL = media.string();
    document.languageCode = "en-US";
    document.createdAt = std::chrono::system_clock::now();
    document.durationSeconds = duration;
    document.processingSeconds = 0.01;
    document.fullText = text;
    document.segments = {TranscriptSegment{0, 0.0, segmentDuration, 1.0f, text}};
    return document;
}

bool present(const fs::path& path) {
    std::error_code error;
    // With the error_code form, a path that cannot be examined counts as absent, and the polling
    // loop simply tries again.
    return fs::exists(path, error);
}

std::string readWhole(const fs::path& file) {
    // Binary mode keeps the bytes unchanged for the UTF-8 check that follows.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw fs::filesystem_error("the failure file cannot be read", file, std::make_error_code(std::errc::io_error));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw fs::filesystem_error("the failure file cannot be read", file, std::make_error_code(std::errc::io_error));
    return bytes;
}

std::optional<std::string> validUtf8(const std::string& bytes) {
    // Stateless makes a multi-byte character cut off at the end an error instead of holding it
    // back for more input. Empty input is valid and gives an empty string, not nullopt.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (decoder.hasError()) return std::nullopt;
    return text.toStdString();
}

// Sleeps the interval unless stop comes first; then throws when it did.
void pause(std::chrono::milliseconds interval, const std::stop_token& stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // Nothing notifies this condition and its predicate never holds, so only the timeout or a stop
    // request ends the wait. The mutex is local because it guards no data; the wait just needs a
    // lock.
    wake.wait_for(lock, stop, interval, [] { return false; });
    checkCancellation(stop);
}

}  // namespace

void UITestTranscriptionEngine::reportPreparing(const TranscriptionProgressHandler& progress) {
    if (progress) progress(TranscriptionProgressEvent{TranscriptionWorkStage::preparing, 0, std::nullopt, std::nullopt});
}

TranscriptDocument UITestTranscriptionEngine::transcribePlain(const fs::path& media, std::stop_token stop) {
    // The empty handlers mean that nobody hears of progress or checkpoints. Through this form the
    // partial engine therefore yields only its error, never its partial document.
    return transcribe(media, std::nullopt, {}, {}, std::move(stop));
}

TranscriptDocument UITestDisabledTranscriptionEngine::transcribe(const fs::path&, const std::optional<TranscriptDocument>&,
                                                                 const TranscriptionProgressHandler& progress,
                                                                 const TranscriptCheckpoint&, std::stop_token) {
    reportPreparing(progress);
    throw CancellationError();
}

TranscriptDocument UITestPartialTranscriptionEngine::partialDocument(const fs::path& media,
                                                                     const TranscriptSourceRevision& revision) {
    TranscriptDocument document = fixtureDocument(media, kUITestPartialEngineName, 100.0, kText, 10.0);
    // The 10.0 here has to agree with the segment length passed above: 10 of the 100 seconds are
    // done.
    document.completion = TranscriptCompletion{TranscriptCompletion::State::partial, 10.0,
                                               std::string(SpeechAnalyzerEngine::kPartialFailureCode), revision, std::nullopt};
    return document;
}

TranscriptDocument UITestPartialTranscriptionEngine::transcribe(const fs::path& media,
                                                                const std::optional<TranscriptDocument>&,
                                                                const TranscriptionProgressHandler& progress,
                                                                const TranscriptCheckpoint& checkpoint, std::stop_token) {
    reportPreparing(progress);
    const auto revision = TranscriptSourceRevision::forFile(media);
    if (!revision) throw fs::filesystem_error("the media file cannot be examined", media, revision.failure().fileError());
    // The checkpoint is the only way the partial document gets out, since the call itself always
    // ends in an exception.
    if (checkpoint) checkpoint(partialDocument(media, revision.value()));
    throw TranscriptionEngineError::audioExtractionUnavailable();
}

TranscriptDocument UITestControlledTranscriptionEngine::controlledDocument(const fs::path& media) {
    return fixtureDocument(media, kUITestControlledEngineName, 1.0, kText, 1.0);
}

TranscriptDocument UITestControlledTranscriptionEngine::transcribe(const fs::path& media,
                                                                   const std::optional<TranscriptDocument>&,
                                                                   const TranscriptionProgressHandler& progress,
                                                                   const TranscriptCheckpoint&, std::stop_token stop) {
    reportPreparing(progress);
    const fs::path folder = controlFolder();
    fs::create_directories(folder);  // throws the file system's error
    // Two media with the same file name share their markers: "/a/talk.mp4" and "/b/talk.mp4" both
    // use "started-talk.mp4".
    const std::string name = media.filename().string();
    {
        // The inner scope closes the marker before polling begins. Truncating lets a marker left
        // by an earlier run be written again.
        std::ofstream started(folder / (kStartedPrefix + name), std::ios::binary | std::ios::trunc);
        if (!started)
            throw fs::filesystem_error("the start marker cannot be written", folder / (kStartedPrefix + name),
                                       std::make_error_code(std::errc::permission_denied));
    }
    const fs::path release = folder / (kReleasePrefix + name);
    const fs::path failure = folder / (kFailurePrefix + name);
    for (;;) {
        // Markers are not removed here, so a release file that already exists ends the call on the
        // first pass, without a pause.
        if (present(release) || present(failure)) {
            // A stop requested by now wins over either marker file.
            checkCancellation(stop);
            if (present(failure)) {
                const std::string bytes = readWhole(failure);
                // The fallback text stands in only for bytes that are not UTF-8; an empty failure
                // file gives an empty message.
                throw ControlledFailure(validUtf8(bytes).value_or(kFallbackFailureMessage));
            }
            return controlledDocument(media);
        }
        checkCancellation(stop);
        // A stop during the pause throws from here at once instead of waiting out the interval.
        pause(kPollInterval, stop);
    }
}

}  // namespace tovrin

/*
 * Carries out the transcribe, get-transcript and open actions by checking the given files and
 * passing the work on to the interfaces it is handed. Transcribing and opening return futures and
 * put a missing path inside them as a failure, while reading a transcript is synchronous and
 * throws. Files without a path are dropped from a transcription batch, but are an error where one
 * file is expected.
 */
#include "Tovrin/externalopen/intent_actions.h"

#include "Tovrin/transcripts/transcript_export.h"
#include "Tovrin/transcripts/transcript_sidecar.h"

#include <QString>

#include <system_error>

namespace tovrin {

namespace {

template <typename T>
QFuture<T> failed(std::exception_ptr error) {
    return QtFuture::makeExceptionalFuture<T>(std::move(error));
}

}  // namespace

std::vector<std::filesystem::path> intentFileURLs(const std::vector<IntentFile>& files) {
    std::vector<std::filesystem::path> urls;
    for (const auto& file : files)
        if (file) urls.push_back(*file);
    return urls;
}

std::string transcribeOnceDialog(std::int64_t count) {
    return "Tovrin queued " + std::to_string(count) + " file(s) for transcription. Follow progress in Jobs.";
}

QFuture<TranscribeOnceIntentResult> performTranscribeOnce(const std::vector<IntentFile>& files, bool replaceExisting,
                                                          OneTimeTranscriptionPlanner& planner,
                                                          OneTimeTranscriptionStarter& starter) {
    const std::vector<std::filesystem::path> urls = intentFileURLs(files);
    if (urls.empty())
        return failed<TranscribeOnceIntentResult>(
            std::make_exception_ptr(TovrinIntentError(TovrinIntentError::Case::fileUnavailable)));
    TranscribeOnceIntentPlan plan;
    QFuture<void> started;
    // Either call may throw before there is a future to carry the error; catching here gives
    // callers a single failure route.
    try {
        plan = planner.planTranscribeOnce(urls, replaceExisting);
        started = starter.transcribeOnce(plan.preflight, replaceExisting);
    } catch (...) {
        return failed<TranscribeOnceIntentResult>(std::current_exception());
    }
    const TranscribeOnceIntentResult result{plan.fileCount, transcribeOnceDialog(plan.fileCount)};
    // Runs in the thread that finishes the start, or at once if it has already finished. If the
    // start fails, the lambda is skipped and the exception reaches the returned future.
    return started.then(QtFuture::Launch::Sync, [result] { return result; });
}

std::string transcriptIntentText(const std::filesystem::path& media, TranscriptIntentFormat format) {
    std::error_code error;
    // The overload with an error code returns false instead of throwing, so a path that cannot be
    // examined also counts as unavailable.
    if (!std::filesystem::exists(media, error)) throw TovrinIntentError(TovrinIntentError::Case::fileUnavailable);
    const auto noTranscript = [&] { return TovrinIntentError::noTranscript(media.filename().string()); };
    const auto bytes = TranscriptSidecar::read(media);
    if (!bytes) throw noTranscript();
    const auto document = TranscriptSidecar::decodeAndValidate(bytes.value());
    if (!document) throw noTranscript();
    const std::optional<TranscriptExportFormat> exported = transcriptExportFormat(format);
    if (!exported) {
        std::string text;
        // A flag rather than a test for empty text, so a blank first segment keeps its line: ""
        // and "Hi" give a line feed, then "Hi".
        bool first = true;
        for (const auto& segment : document.value().segments) {
            if (!first) text += '\n';
            text += segment.text;
            first = false;
        }
        return text;
    }
    return utf8TextReplacingInvalid(exportData(document.value(), *exported));
}

std::string performGetTranscript(const IntentFile& file, TranscriptIntentFormat format) {
    if (!file) throw TovrinIntentError(TovrinIntentError::Case::fileUnavailable);
    return transcriptIntentText(*file, format);
}

QFuture<void> performOpenInTovrin(const IntentFile& target, ExternalOpenDispatcher& dispatcher) {
    if (!target) return failed<void>(std::make_exception_ptr(TovrinIntentError(TovrinIntentError::Case::fileUnavailable)));
    return dispatcher.dispatchExternalOpen({*target}, std::nullopt);
}

std::string utf8TextReplacingInvalid(std::string_view bytes) {
    // The length is passed explicitly, so zero bytes inside the text do not cut it short.
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

}  // namespace tovrin

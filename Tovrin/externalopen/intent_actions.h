#pragma once
// The bodies of the three outside actions, over the small parts of the
// application they call: a one-time transcription planner and its starter
// (the transcription coordinator), and the external-open dispatcher.
//
//   auto result = performTranscribeOnce(files, false, planner, coordinator);  // 2, "Tovrin queued 2 file(s)…"
//   std::string text = performGetTranscript(file, TranscriptIntentFormat::srt);
//   performOpenInTovrin(folder, dispatcher);
//
// A file given without a usable file path (another scheme than file://) is
// an IntentFile without a value. Failures are TovrinIntentError values (the
// planner's nothingToTranscribe passes through unchanged); an error of the
// JSON export or of the starter passes through as it is. A failed action has
// queued and dispatched nothing. QtCore only; main thread for the two that
// call the application, any thread for Get Transcript.

#include "Tovrin/externalopen/tovrin_intent_error.h"
#include "Tovrin/externalopen/transcript_intent_format.h"
#include "Tovrin/transcription/transcription_work_models.h"

#include <QFuture>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

// One file argument: its path, or nothing when it came without a file URL.
using IntentFile = std::optional<std::filesystem::path>;

struct TranscribeOnceIntentPlan {
    TranscriptionSelectionPreflight preflight;
    // The files to transcribe, and with replacing those that have transcripts.
    std::int64_t fileCount = 0;
};

class OneTimeTranscriptionPlanner {
public:
    virtual ~OneTimeTranscriptionPlanner() = default;
    // Throws TovrinIntentError nothingToTranscribe when the count is 0.
    virtual TranscribeOnceIntentPlan planTranscribeOnce(const std::vector<std::filesystem::path>& urls,
                                                        bool replaceExisting) = 0;
};

class OneTimeTranscriptionStarter {
public:
    virtual ~OneTimeTranscriptionStarter() = default;
    // Finishes once the plan's files have been queued as one job.
    virtual QFuture<void> transcribeOnce(const TranscriptionSelectionPreflight& plan, bool replaceExisting) = 0;
};

class ExternalOpenDispatcher {
public:
    virtual ~ExternalOpenDispatcher() = default;
    // Opens the URLs in the main window; never fails.
    virtual QFuture<void> dispatchExternalOpen(std::vector<std::filesystem::path> urls,
                                               std::optional<std::filesystem::path> item) = 0;
};

struct TranscribeOnceIntentResult {
    std::int64_t value = 0;
    std::string dialog;
    friend bool operator==(const TranscribeOnceIntentResult&, const TranscribeOnceIntentResult&) = default;
};

// The file paths of the files, in order, leaving out those without one.
std::vector<std::filesystem::path> intentFileURLs(const std::vector<IntentFile>& files);

// "Tovrin queued 3 file(s) for transcription. Follow progress in Jobs."
std::string transcribeOnceDialog(std::int64_t count);

// fileUnavailable without any path; the planner's failure; else the plan
// started with the same flag, answered with its count once it has.
QFuture<TranscribeOnceIntentResult> performTranscribeOnce(const std::vector<IntentFile>& files, bool replaceExisting,
                                                          OneTimeTranscriptionPlanner& planner,
                                                          OneTimeTranscriptionStarter& starter);

// The saved transcript of the media as text, read with the sidecar's checks:
// fileUnavailable when nothing is at the media's path (even with a sidecar
// left beside it); noTranscript with the file's name when the sidecar is
// missing, unreadable, damaged or invalid. A partial transcript that
// validates is used as it is. Plain text is the segment texts joined by
// single line feeds; the others are the exports, as UTF-8 text. Synchronous;
// the sidecar reader's 64 MiB limit bounds it. Changes nothing on disk.
std::string transcriptIntentText(const std::filesystem::path& media, TranscriptIntentFormat format);
std::string performGetTranscript(const IntentFile& file, TranscriptIntentFormat format);

// fileUnavailable without a path; else the one URL dispatched, no item.
QFuture<void> performOpenInTovrin(const IntentFile& target, ExternalOpenDispatcher& dispatcher);

// The bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string utf8TextReplacingInvalid(std::string_view bytes);

}  // namespace tovrin

// A media file's transcript exported from its sidecar as SubRip, WebVTT or
// JSON, whole or reduced to a query's segments, into the transcript-export
// destination under a free name (committed without ever replacing a file)
// or where the save chooser says; and the label of where a Moment export
// goes.
#include "Tovrin/appstate/intelligence/intelligence_state.h"

#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/values/output_destination_error.h"
#include "Tovrin/appstate/values/shown_path_name.h"
#include "Tovrin/core/failure_reporter.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/outputs/destination/output_destination_service.h"
#include "Tovrin/outputs/destination/output_naming.h"
#include "Tovrin/transcripts/transcript_export.h"
#include "Tovrin/transcripts/transcript_sidecar.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"
#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <QSaveFile>

#include <system_error>

namespace tovrin {

namespace {

// What the export makes of the sidecar before it knows where to write.
struct PreparedTranscriptExport {
    // The outcome says which fields may be read: ready fills baseName and bytes, encodingFailed
    // fills error, and noTranscript and noMatches leave bytes and error empty.
    enum class Outcome { ready = 1, noTranscript, noMatches, encodingFailed };
    // Starting as noTranscript lets a sidecar that does not load return at once, and gives the
    // same answer when the worker's future ends without a result.
    Outcome outcome = Outcome::noTranscript;
    std::string baseName;
    std::string bytes;
    // Caught on the worker and carried as a value, so the failure is reported back on the state's
    // thread.
    std::exception_ptr error;
};

// Runs on the worker, so it takes plain values and touches no state. An exception from exportData
// becomes an outcome here; one thrown while loading or matching leaves through the future, and
// exportTranscript treats it as encodingFailed too.
PreparedTranscriptExport prepareTranscriptExport(const std::filesystem::path& media, TranscriptExportFormat format,
                                                 const std::optional<std::string>& query) {
    PreparedTranscriptExport prepared;
    auto loaded = TranscriptSidecar::load(media);
    // Whatever stopped the sidecar from loading, the user is told that no transcript was found.
    if (!loaded) return prepared;
    TranscriptDocument document = std::move(loaded.value());
    // A sidecar without a completion record is complete; the document keeps what it read.
    const bool partial = document.completion && document.completion->state == TranscriptCompletion::State::partial;
    // An empty query counts as no query: the whole transcript is exported and the name gets no
    // "(matches)".
    const bool filters = query && !query->empty();
    if (filters) {
        std::vector<TranscriptSegment> matching =
            TranscriptSearchController::matchingSegments(*query, document.segments);
        // A query that matches nothing ends here with its own message, so no file without segments
        // is written.
        if (matching.empty()) {
            prepared.outcome = PreparedTranscriptExport::Outcome::noMatches;
            return prepared;
        }
        // The full text is rebuilt from the kept segments, so the document does not carry words
        // its segments no longer have. Segments "Hello" and "world" give "Hello world"; the test
        // for an empty text keeps a space off the front.
        std::string fullText;
        for (const TranscriptSegment& segment : matching) fullText += (fullText.empty() ? "" : " ") + segment.text;
        document.segments = std::move(matching);
        document.fullText = std::move(fullText);
    }
    // The name is made here because whether the transcript is partial or filtered is known only
    // while the document is at hand.
    prepared.baseName = IntelligenceState::transcriptExportBaseName(media, partial, filters);
    try {
        prepared.bytes = exportData(document, format);
    } catch (...) {
        prepared.outcome = PreparedTranscriptExport::Outcome::encodingFailed;
        prepared.error = std::current_exception();
        return prepared;
    }
    // Set last, once both the name and the bytes exist.
    prepared.outcome = PreparedTranscriptExport::Outcome::ready;
    return prepared;
}

// The chosen path, written whole; the dialog has confirmed any replacement.
void writeChosenTranscriptExport(const std::filesystem::path& path, const std::string& bytes) {
    // QSaveFile writes to a temporary file and renames it on commit, so a file already at the path
    // keeps its old content if anything fails before that.
    QSaveFile file(QString::fromStdString(path.string()));
    // The chain stops at the first failure, so commit is reached only after all bytes were
    // accepted. A short write counts as a failure, as does the -1 that write returns on an error.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.commit())
        throw std::runtime_error("the transcript export could not be written: " + file.errorString().toStdString());
}

}  // namespace

// Turns a row into the texts, code and operation the user and the reporter see. The first three
// rows belong to transcript export; the Moment row is filed under clipExport, though it shares the
// same reporting path.
TovrinFailure IntelligenceState::transcriptExportFailure(TranscriptExportFailureRow row,
                                                         const std::exception_ptr& error) {
    const auto context = TovrinDiagnosticContext::fromException(error, std::nullopt);
    switch (row) {
    case TranscriptExportFailureRow::prepared:
        return TovrinFailure(TovrinErrorCode::transcriptExportFailed, TovrinOperationID::transcriptExport,
                             {"Transcript Export Failed", "The transcript copy could not be prepared.",
                              "Try the export again."},
                             context);
    case TranscriptExportFailureRow::written:
        return TovrinFailure(TovrinErrorCode::transcriptExportFailed, TovrinOperationID::transcriptExport,
                             {"Transcript Export Failed", "The transcript copy could not be written.",
                              "Choose another destination and try again."},
                             context);
    case TranscriptExportFailureRow::destination:
        return TovrinFailure(TovrinErrorCode::destinationUnavailable, TovrinOperationID::transcriptExport,
                             {"Transcript Destination Unavailable",
                              "The transcript export destination could not be resolved.",
                              "Review Output settings and try again."},
                             context);
    // Leaves the switch for the return below it, so the function has a return on each path without
    // a default label.
    case TranscriptExportFailureRow::momentDestination:
        break;
    }
    return TovrinFailure(TovrinErrorCode::destinationUnavailable, TovrinOperationID::clipExport,
                         {"Moment Destination Unavailable", "The Moment destination could not be resolved.",
                          "Review Output settings and try again."},
                         context);
}

// Only the last extension is dropped, and the marks follow in a fixed order: a shown name of
// "talk.final.mp4", partial and filtered, gives "talk.final (partial) (matches)". The caller adds
// the export's extension.
std::string IntelligenceState::transcriptExportBaseName(const URL& media, bool partial, bool matches) {
    std::string base = std::filesystem::path(detail::shownPathName(media)).stem().string();
    if (partial) base += " (partial)";
    if (matches) base += " (matches)";
    return base;
}

// Writes under a partial name first and moves to the final name last, so a half-written transcript
// does not appear under the planned name. The path to use afterwards is the returned one, not the
// planned one, because the move also gets baseName and has the last word.
std::filesystem::path IntelligenceState::commitTranscriptExport(
    const std::filesystem::path& folder, const std::string& baseName, const std::string& extension,
    const std::string& bytes, const std::function<void(const std::filesystem::path&)>& beforeCommit) {
    const std::filesystem::path planned = availableOutputURL(folder, baseName, extension);
    const std::filesystem::path partial = partialOutputURL(planned);
    // An error code becomes an exception here, which exportTranscript later reports as the written
    // row.
    if (const std::error_code error = writeFileAtomically(partial, bytes, AtomicWriteOptions{0644, 0}))
        throw std::system_error(error, "the transcript export could not be written");
    try {
        // The optional hook runs when the bytes are on disk but not yet under their final name. If
        // it throws, the partial file is removed and the commit does not happen.
        if (beforeCommit) beforeCommit(planned);
        return movePartialOutput(partial, planned, baseName);
    } catch (...) {
        // The error_code overload keeps a failed removal from throwing in place of the first
        // error. The bare throw then passes on the original exception with its type, which
        // exportTranscript needs to tell an OutputNamingError from other failures.
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw;
    }
}

// One failure goes two ways: to the failure reporter in full, and to the desktop as the message
// the user reads.
void IntelligenceState::reportTranscriptExportFailure(TranscriptExportFailureRow row, const std::exception_ptr& error) {
    const TovrinFailure failure = transcriptExportFailure(row, error);
    reportFailure(failure, TovrinErrorArea::export_);
    m_desktop.setLastErrorMessage(failure.errorDescription());
}

// The work alternates between threads: prepare on the worker, resolve the destination from the
// state's thread, write on the worker, then reveal the file from the state's thread. The future
// holds a path when a file was written and nullopt for a missing transcript, no matches, a
// cancelled dialog or a failure. Those cases look alike to the caller; the user learns the
// difference from the desktop message.
QFuture<std::optional<std::filesystem::path>> IntelligenceState::exportTranscript(
    const URL& media, TranscriptExportFormat format, const std::optional<std::string>& query) {
    using Written = std::optional<std::filesystem::path>;
    // Held by shared_ptr because a QPromise can only be moved, while the callbacks below each keep
    // a copy of finish.
    auto answer = std::make_shared<QPromise<Written>>();
    answer->start();
    // Must run once on each way out, or whoever waits on the future waits on. That is why the
    // branches below return straight after calling it.
    const auto finish = [answer](Written written) {
        answer->addResult(std::move(written));
        answer->finish();
    };
    // Becomes null when the state is destroyed, so later callbacks can tell and still finish the
    // answer.
    const QPointer<IntelligenceState> self(this);
    const std::string extension = fileExtension(format);

    // Runs on the worker; the state is only touched back on its thread.
    const auto write = [self, finish](std::function<std::filesystem::path(std::stop_token)> work) {
        const QFuture<std::filesystem::path> written = launchFuture<std::filesystem::path>(
            self->m_transcriptExportWork, "transcript.export.write", std::move(work), self.data());
        // Brings the result back to the state's thread, where messages may be set and the file
        // revealed.
        continueOn(self.data(), written, [self, finish](QFuture<std::filesystem::path> done) {
            std::optional<std::filesystem::path> path;
            try {
                path = firstResult(done);
            } catch (const OutputNamingError&) {
                // Running out of free names has its own message and is not sent to the failure
                // reporter. This handler must stand before the general one, which would otherwise
                // take the exception.
                if (self) self->m_desktop.setLastErrorMessage(std::string(kNoAvailableExportNameMessage));
                finish(std::nullopt);
                return;
            } catch (...) {
                if (self)
                    self->reportTranscriptExportFailure(TranscriptExportFailureRow::written, std::current_exception());
                finish(std::nullopt);
                return;
            }
            // The path is empty when the worker ended without a result; then there is nothing to
            // reveal and nullopt is passed on.
            if (self && path)
                self->m_desktop.revealInFileManager({QUrl::fromLocalFile(QString::fromStdString(path->string()))});
            finish(path);
        });
    };

    // Uses self without a test, so it must be called right after one, as the continuation at the
    // end of this method does.
    const auto place = [self, media, extension, finish, write](PreparedTranscriptExport prepared) {
        self->m_services.outputDestinations->resolveDestination(
            OutputType::transcriptExport, media.string(),
            [self, media, extension, finish, write, prepared](OutputDestinationResult<OutputDestination> result) {
                // Tested again because the destination may be answered after the state is gone.
                if (!self) return finish(std::nullopt);
                if (const auto* failure = std::get_if<OutputDestinationFailure>(&result)) {
                    self->reportTranscriptExportFailure(TranscriptExportFailureRow::destination,
                                                        detail::outputDestinationError(*failure));
                    return finish(std::nullopt);
                }
                const auto& destination = std::get<OutputDestination>(result);
                const std::string fileName = prepared.baseName + "." + extension;
                if (destination.kind == OutputDestination::Kind::ask) {
                    // Without a chooser the answer is the same as a cancelled dialog. The dialog
                    // opens with the suggested name in the media's own folder.
                    const auto chosen = self->m_saveLocationChooser ? self->m_saveLocationChooser->chooseSaveLocation(
                                                                          fileName, parentDirectoryPath(media.string()))
                                                                    : std::nullopt;
                    // Cancelling is a choice and not a failure, so no message is set.
                    if (!chosen) return finish(std::nullopt);
                    // The path and bytes are copied into the work, since the worker runs after
                    // this callback has returned.
                    return write([path = *chosen, bytes = prepared.bytes](std::stop_token) {
                        writeChosenTranscriptExport(path, bytes);
                        return path;
                    });
                }
                // The folder's notice is not shown for a transcript.
                write([folder = destination.folderPath, prepared, extension](std::stop_token) {
                    // No hook is passed, so the file goes from its partial name to its final one
                    // without a stop.
                    return commitTranscriptExport(folder, prepared.baseName, extension, prepared.bytes, {});
                });
            });
    };

    // The work captures values alone, so it does not depend on the state while it runs.
    const QFuture<PreparedTranscriptExport> prepared = launchFuture<PreparedTranscriptExport>(
        m_transcriptExportWork, "transcript.export.prepare",
        [media, format, query](std::stop_token) { return prepareTranscriptExport(media, format, query); }, this);
    continueOn(this, prepared, [self, media, finish, place](QFuture<PreparedTranscriptExport> done) {
        if (!self) return finish(std::nullopt);
        PreparedTranscriptExport result;
        try {
            // No result becomes a default value, whose outcome is noTranscript.
            result = firstResult(done).value_or(PreparedTranscriptExport{});
        } catch (...) {
            // Whatever else was thrown while preparing is reported as encodingFailed, with the
            // exception kept for the report.
            result.outcome = PreparedTranscriptExport::Outcome::encodingFailed;
            result.error = std::current_exception();
        }
        switch (result.outcome) {
        case PreparedTranscriptExport::Outcome::noTranscript:
            self->m_desktop.setLastErrorMessage("No transcript found for " + detail::shownPathName(media) + ".");
            return finish(std::nullopt);
        case PreparedTranscriptExport::Outcome::noMatches:
            self->m_desktop.setLastErrorMessage(std::string(kNoMatchingSegmentsMessage));
            return finish(std::nullopt);
        case PreparedTranscriptExport::Outcome::encodingFailed:
            self->reportTranscriptExportFailure(TranscriptExportFailureRow::prepared, result.error);
            return finish(std::nullopt);
        case PreparedTranscriptExport::Outcome::ready: break;
        }
        place(std::move(result));
    });
    // Returned while the work is still under way; finish completes it later.
    return answer->future();
}

// Resolves the destination just to name it and writes nothing. The label is the folder's shown
// name, or the ask text when the user will choose at export. Nullopt means the destination could
// not be resolved, which has been reported if the state still exists.
QFuture<std::optional<std::string>> IntelligenceState::momentDestinationLabel(const URL& source, bool merged) {
    auto answer = std::make_shared<QPromise<std::optional<std::string>>>();
    answer->start();
    const QPointer<IntelligenceState> self(this);
    m_services.outputDestinations->resolveDestination(
        merged ? OutputType::mergedClip : OutputType::clip, source.string(),
        [self, answer](OutputDestinationResult<OutputDestination> result) {
            std::optional<std::string> label;
            if (const auto* failure = std::get_if<OutputDestinationFailure>(&result)) {
                if (self)
                    self->reportTranscriptExportFailure(TranscriptExportFailureRow::momentDestination,
                                                        detail::outputDestinationError(*failure));
            } else {
                const auto& destination = std::get<OutputDestination>(result);
                label = destination.kind == OutputDestination::Kind::ask
                            ? std::string(kAskOnExportLabel)
                            : detail::shownPathName(destination.folderPath);
            }
            // Reached on both branches and also when the state is gone, so the caller's future
            // completes in each case.
            answer->addResult(std::move(label));
            answer->finish();
        });
    return answer->future();
}

}  // namespace tovrin

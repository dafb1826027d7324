// The evidence log of selected transcript results: rendered as CSV or
// Markdown, placed by the transcript-export destination of "Search
// Evidence" in the browsed folder, written under a free name without ever
// replacing a file (or where the save chooser answers), then revealed.
#include "Tovrin/appstate/search/search_state.h"

#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/locations/locations_state.h"

#include "Tovrin/appstate/values/output_destination_error.h"

#include "Tovrin/core/failure_reporter.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/outputs/destination/output_destination_service.h"
#include "Tovrin/outputs/destination/output_naming.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"
#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <QDateTime>
#include <QPromise>

#include <system_error>

namespace tovrin {

// Turns the failed step into the code and text the user reads. Both rows share the transcript
// export operation, and the exception contributes only the diagnostic context; every row other
// than destination is worded as a failed write.
TovrinFailure SearchState::searchEvidenceFailure(SearchEvidenceFailureRow row, const std::exception_ptr& error) {
    const auto context = TovrinDiagnosticContext::fromException(error, std::nullopt);
    if (row == SearchEvidenceFailureRow::destination)
        return TovrinFailure(TovrinErrorCode::destinationUnavailable, TovrinOperationID::transcriptExport,
                             {"Evidence Destination Unavailable", "The evidence log destination could not be resolved.",
                              "Review Output settings and try again."},
                             context);
    return TovrinFailure(TovrinErrorCode::transcriptExportFailed, TovrinOperationID::transcriptExport,
                         {"Evidence Export Failed", "The evidence log could not be written.",
                          "Choose another destination and try again."},
                         context);
}

// One failure goes two ways: to the failure reporter under the export area, and to the desktop
// state as its last error message.
void SearchState::reportSearchEvidenceFailure(SearchEvidenceFailureRow row, const std::exception_ptr& error) {
    const TovrinFailure failure = searchEvidenceFailure(row, error);
    reportFailure(failure, TovrinErrorArea::export_);
    m_desktop.setLastErrorMessage(failure.errorDescription());
}

// Renders the log at once, then resolves the destination, writes on a worker and answers through
// one promise. Each path through the callbacks must call finish exactly once, or the caller's
// future would stay pending. Failures are shown here and answered as none, so a caller cannot tell
// them from a cancel by the future alone.
QFuture<std::optional<std::filesystem::path>> SearchState::exportSearchEvidence(std::vector<SearchEvidenceEntry> entries,
                                                                             SearchEvidenceLogFormat format) {
    using Written = std::optional<std::filesystem::path>;
    // Shared because QPromise can only be moved, while finish is copied into several callbacks
    // that outlive this call.
    auto answer = std::make_shared<QPromise<Written>>();
    answer->start();
    const auto finish = [answer](Written written) {
        answer->addResult(std::move(written));
        answer->finish();
    };
    // No entries means no destination lookup and no message: the future is already finished with
    // none when it is returned.
    if (entries.empty()) {
        finish(std::nullopt);
        return answer->future();
    }
    // Taken once, so browsing elsewhere while the destination resolves changes neither the base
    // path nor the folder the save chooser opens in.
    const URL folder = m_locations.currentFolder();
    const std::string extension = searchEvidenceExtension(format);
    // Rendered before any waiting, so the query and time in the Markdown are those of the request.
    // The CSV takes the entries alone.
    std::string bytes = format == SearchEvidenceLogFormat::markdown
                            ? searchEvidenceMarkdown(entries, m_services.transcriptSearch->requestedQuery(), folder.string(),
                                                     QDateTime::currentDateTimeUtc())
                            : searchEvidenceCSV(entries);
    // The state may be destroyed before a callback runs; the guard then reads null.
    const QPointer<SearchState> self(this);

    // Runs on the worker; the state is only touched back on its thread.
    const auto write = [self, finish](std::function<std::filesystem::path(std::stop_token)> work) {
        // Dereferences self without a check, so write may be called only on the state's thread
        // after self was tested, as both calls below do.
        const QFuture<std::filesystem::path> written = launchFuture<std::filesystem::path>(
            self->m_intelligence.exportWork(), "search.evidence.write", std::move(work), self.data());
        continueOn(self.data(), written, [self, finish](QFuture<std::filesystem::path> done) {
            std::optional<std::filesystem::path> path;
            try {
                // Rethrows what the worker threw, which is how a failed write reaches the handlers
                // below.
                path = firstResult(done);
            } catch (const OutputNamingError&) {
                // Running out of free names only sets a message; it does not go through the
                // failure reporter as other write errors do.
                if (self) self->m_desktop.setLastErrorMessage(std::string(kNoAvailableEvidenceNameMessage));
                return finish(std::nullopt);
            } catch (...) {
                if (self) self->reportSearchEvidenceFailure(SearchEvidenceFailureRow::written, std::current_exception());
                return finish(std::nullopt);
            }
            // Revealing needs the state, the answer does not: a file already written is still
            // reported to the caller when the state is gone.
            if (self && path)
                self->m_desktop.revealInFileManager({QUrl::fromLocalFile(QString::fromStdString(path->string()))});
            finish(path);
        });
    };

    m_services.outputDestinations->resolveDestination(
        OutputType::transcriptExport, (folder / kSearchEvidenceBaseName).string(),
        [self, folder, extension, bytes = std::move(bytes), finish, write](OutputDestinationResult<OutputDestination> result) {
            if (!self) return finish(std::nullopt);
            if (const auto* failure = std::get_if<OutputDestinationFailure>(&result)) {
                self->reportSearchEvidenceFailure(SearchEvidenceFailureRow::destination,
                                                  detail::outputDestinationError(*failure));
                return finish(std::nullopt);
            }
            const auto& destination = std::get<OutputDestination>(result);
            // The ask kind names no folder to write into, so the user picks the full path. The
            // suggested name is the base name, a dot and the extension of the format.
            if (destination.kind == OutputDestination::Kind::ask) {
                const std::optional<std::filesystem::path> chosen =
                    self->m_intelligence.saveLocationChooser()
                        ? self->m_intelligence.saveLocationChooser()->chooseSaveLocation(
                              std::string(kSearchEvidenceBaseName) + "." + extension, folder)
                        : std::nullopt;
                // A cancelled dialog and a missing chooser end alike, with none and no error
                // message.
                if (!chosen) return finish(std::nullopt);
                // The dialog has confirmed any replacement of the chosen file.
                return write([path = *chosen, bytes](std::stop_token) {
                    // The writer returns an error code instead of throwing, so it is turned into
                    // an exception here to reach the same handler as the other write failures.
                    if (const std::error_code error = writeFileAtomically(path, bytes, AtomicWriteOptions{0644, 0}))
                        throw std::system_error(error, "the evidence log could not be written");
                    return path;
                });
            }
            // The folder, bytes and hook are copied into the work because the result ends with
            // this callback and the worker must not read the state.
            write([into = destination.folderPath, extension, bytes, hook = self->m_searchEvidenceBeforeCommit](
                      std::stop_token) {
                return IntelligenceState::commitTranscriptExport(into, kSearchEvidenceBaseName, extension, bytes, hook);
            });
        });
    return answer->future();
}

}  // namespace tovrin

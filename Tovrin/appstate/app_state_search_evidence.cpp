// The evidence log of selected transcript results (being completed).
#include "Tovrin/appstate/app_state.h"

namespace tovrin {

// Answers an evidence export with a future that is already finished and holds no path, and
// describes a failed export as a TovrinFailure.
QFuture<std::optional<std::filesystem::path>> AppState::exportSearchEvidence(std::vector<SearchEvidenceEntry>,
                                                                             SearchEvidenceLogFormat) {
    return QtFuture::makeReadyFuture(std::optional<std::filesystem::path>());
}

// The wording is the same for each row passed in; what differs from one failure to the next is the
// diagnostic context taken from the exception.
TovrinFailure AppState::searchEvidenceFailure(SearchEvidenceFailureRow, const std::exception_ptr& error) {
    return TovrinFailure(TovrinErrorCode::transcriptExportFailed, TovrinOperationID::transcriptExport,
                         {"Evidence Export Failed", "The evidence log could not be written.",
                          "Choose another destination and try again."},
                         TovrinDiagnosticContext::fromException(error, std::nullopt));
}

void AppState::reportSearchEvidenceFailure(SearchEvidenceFailureRow, const std::exception_ptr&) {}

}  // namespace tovrin

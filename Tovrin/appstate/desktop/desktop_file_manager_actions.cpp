// The file manager's reveal and open-folder with their refusals turned into
// one failure and one notice, the report of a paused library observation,
// and the help links' web pages.
#include "Tovrin/appstate/desktop/desktop_state.h"

#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/core/failure_reporter.h"

#include <QUrl>

namespace tovrin {

namespace {

TovrinFailure fileManagerFailure(bool opensFolder, const FileManagerActionError& error) {
    TovrinDiagnosticContext::Values values;
    values.nativeErrorDomain = error.domain();
    values.nativeErrorCode = error.code();
    TovrinFailurePresentation presentation =
        opensFolder ? TovrinFailurePresentation{"The File Manager Couldn’t Open This Folder",
                                                "The requested folder could not be opened in the file manager.",
                                                "Confirm the folder is available and try again."}
                    : TovrinFailurePresentation{"The File Manager Couldn’t Show These Items",
                                                "The requested item could not be shown in the file manager.",
                                                "Confirm the item is available and try again."};
    return TovrinFailure(TovrinErrorCode::operationFailed, TovrinOperationID::fileManagerOpen, std::move(presentation),
                         TovrinDiagnosticContext(values));
}

}  // namespace

void DesktopState::performFileManagerAction(FileManagerAction action, const std::function<void()>& call) {
    try {
        call();
    } catch (const FileManagerActionError& error) {
        const TovrinFailure failure = fileManagerFailure(action == FileManagerAction::openFolder, error);
        // Its code is the app area's; the file area's log category carries it.
        reportFailure(failure, TovrinErrorArea::file);
        setFileManagerActionErrorMessage(failure.errorDescription());
        emit fileManagerActionFinished(false);
        return;
    }
    emit fileManagerActionFinished(true);
}

void DesktopState::revealInFileManager(const std::vector<QUrl>& urls) {
    performFileManagerAction(FileManagerAction::reveal, [&] { m_services.fileManagerActions->reveal(urls); });
}

void DesktopState::openFolderInFileManager(const QUrl& url) {
    performFileManagerAction(FileManagerAction::openFolder, [&] { m_services.fileManagerActions->openFolder(url); });
}

void DesktopState::reportLibraryObservationFailure(const std::exception_ptr& error) {
    const TovrinFailure failure(TovrinErrorCode::operationFailed, TovrinOperationID::appLaunch,
                                {"Library Observation Paused",
                                 "Tovrin could not continue observing one or more monitored folders.",
                                 "Reconnect the folder and rescan it from Settings."},
                                TovrinDiagnosticContext::fromException(error, TovrinDiagnosticStage::restore));
    reportFailure(failure, TovrinErrorArea::app);
}

bool DesktopState::openWebLink(WebPage page) {
    return openWebAddress(QUrl(QString::fromStdString(m_services.webPages.address(page)), QUrl::StrictMode));
}

bool DesktopState::openWebAddress(const QUrl& url) {
    // A test or demonstration run opens nothing outside the application.
    if (m_services.runtimeMode != AppRuntimeMode::production) return false;
    // Only a web page: neither the configuration nor a document is a place
    // to start other handlers from.
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != "https" && url.scheme() != "http")) return false;
    return m_services.webPageOpener ? m_services.webPageOpener(url) : openWithXdgOpen(url);
}

}  // namespace tovrin

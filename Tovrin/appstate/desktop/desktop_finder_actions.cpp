// The file manager's reveal and open-folder with their refusals turned into
// one failure and one notice, the report of a paused library observation,
// and the help links' web pages.
#include "Tovrin/appstate/desktop/desktop_state.h"

#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/core/failure_reporter.h"

#include <QUrl>

namespace tovrin {

namespace {

TovrinFailure finderFailure(bool opensFolder, const FinderActionError& error) {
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
    return TovrinFailure(TovrinErrorCode::operationFailed, TovrinOperationID::finderOpen, std::move(presentation),
                         TovrinDiagnosticContext(values));
}

}  // namespace

void DesktopState::performFinderAction(FinderAction action, const std::function<void()>& call) {
    try {
        call();
    } catch (const FinderActionError& error) {
        const TovrinFailure failure = finderFailure(action == FinderAction::openFolder, error);
        // Its code is the app area's; the file area's log category carries it.
        reportFailure(failure, TovrinErrorArea::file);
        setFinderActionErrorMessage(failure.errorDescription());
        emit finderActionFinished(false);
        return;
    }
    emit finderActionFinished(true);
}

void DesktopState::revealInFinder(const std::vector<QUrl>& urls) {
    performFinderAction(FinderAction::reveal, [&] { m_services.finderActions->reveal(urls); });
}

void DesktopState::openFolderInFinder(const QUrl& url) {
    performFinderAction(FinderAction::openFolder, [&] { m_services.finderActions->openFolder(url); });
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

#include "Tovrin/appstate/app_state.h"

#include "Tovrin/core/core.h"
#include "Tovrin/jobs/jobs.h"
#include "Tovrin/shell/ui_test_drag_event_recorder.h"

#include <QPointer>

#include <string>

namespace tovrin {

namespace {

// Signed counters wrap instead of overflowing.
std::int64_t wrappingIncrement(std::int64_t value) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(value) + 1U);
}

TovrinFailure revealFailure(const FinderActionError& error) {
    TovrinDiagnosticContext::Values values;
    values.nativeErrorDomain = error.domain;
    values.nativeErrorCode = error.code;
    return TovrinFailure(TovrinErrorCode::operationFailed, TovrinOperationID::finderOpen,
                         {"Finder Couldn’t Show These Items", "The requested item could not be shown in Finder.",
                          "Confirm the item is available and try again."},
                         TovrinDiagnosticContext(values));
}

}  // namespace

AppState::AppState(BackgroundActivityCenter& backgroundActivities, std::unique_ptr<FinderActioning> finderActions,
                   QObject* parent)
    : QObject(parent), m_backgroundActivities(backgroundActivities), m_finderActions(std::move(finderActions)) {}

AppState::~AppState() = default;

void AppState::setJobNotifications(std::unique_ptr<JobCompletionNotifier> notifier) {
    m_jobNotifications = std::move(notifier);
}

void AppState::setJobsPresentationRequest(std::int64_t value) {
    if (value == m_jobsPresentationRequest) return;
    m_jobsPresentationRequest = value;
    emit jobsPresentationRequestChanged(value);
}

void AppState::requestJobsPresentation() { setJobsPresentationRequest(wrappingIncrement(m_jobsPresentationRequest)); }

void AppState::setSettingsPresented(bool presented) {
    if (presented == m_isSettingsPresented) return;
    m_isSettingsPresented = presented;
    emit settingsPresentedChanged(presented);
}

void AppState::requestSettingsDismissal() {
    if (!m_isSettingsPresented) return;
    m_settingsDismissRequest = wrappingIncrement(m_settingsDismissRequest);
    emit settingsDismissRequestChanged(m_settingsDismissRequest);
}

void AppState::navigateToLocation(const QUrl& url) {
    if (m_navigationHandler) m_navigationHandler(url);
}

void AppState::revealInFinder(const std::vector<QUrl>& urls) {
    if (!m_finderActions) {
        const FinderActionError error = FinderActionError::refusal(FinderActionError::Kind::couldNotOpen);
        const TovrinFailure failure = revealFailure(error);
        reportFailure(failure, TovrinErrorArea::file);
        setFinderActionErrorMessage(failure.errorDescription());
        emit finderActionFinished(false);
        return;
    }
    QPointer<AppState> self(this);
    m_finderActions->reveal(urls, [self](std::optional<FinderActionError> error) {
        if (!self) return;
        if (error) {
            const TovrinFailure failure = revealFailure(*error);
            reportFailure(failure, TovrinErrorArea::file);
            self->setFinderActionErrorMessage(failure.errorDescription());
        }
        emit self->finderActionFinished(!error);
    });
}

void AppState::setFinderActionErrorMessage(std::optional<std::string> message) {
    if (message == m_finderActionErrorMessage) return;
    m_finderActionErrorMessage = std::move(message);
    emit finderActionErrorMessageChanged();
}

void AppState::setDroppedItemsTransfer(std::unique_ptr<DroppedItemsTransferring> transfer) {
    m_droppedItemsTransfer = std::move(transfer);
}

void AppState::transferDroppedItems(const std::vector<std::filesystem::path>& urls,
                                    const std::filesystem::path& destination, LibraryDropOperation operation,
                                    std::function<void(bool)> done) {
    UITestDragEventRecorder::record(std::string("app-state operation=") + rawValue(operation) +
                                    " urls=" + std::to_string(urls.size()) + "\n");
    auto answer = [&done](bool accepted) {
        if (done) done(accepted);
    };
    if (urls.empty() || m_isFileTransferInProgress || !m_droppedItemsTransfer) return answer(false);

    m_isFileTransferInProgress = true;
    QPointer<AppState> self(this);
    m_droppedItemsTransfer->transfer(urls, destination, operation,
                                     [self, done = std::move(done)](bool succeeded) {
                                         if (self) self->m_isFileTransferInProgress = false;
                                         if (done) done(succeeded);
                                     });
}

}  // namespace tovrin

#pragma once
// The observable application state: what views read and call to reach the
// application's services. Only the members that exist so far are here; the
// browser and the windows fill in their parts as they land.
//
//   AppState state(center, std::make_unique<FileManagerFinderActionService>(QDBusConnection::sessionBus()));
//   QObject::connect(&state, &AppState::jobsPresentationRequestChanged, button, &JobsButton::open);
//   state.requestJobsPresentation();
//   state.revealInFinder({url});   // a refusal sets finderActionErrorMessage
//
// Main thread only. Every change is announced by its *Changed signal; setters
// stay quiet when the value does not change, request counters always notify.

#include "Tovrin/appstate/dropped_items_transfer.h"
#include "Tovrin/appstate/finder_action_service.h"

#include <QObject>
#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

class BackgroundActivityCenter;
class JobCompletionNotifier;

class AppState final : public QObject {
    Q_OBJECT
public:
    using NavigationHandler = std::function<void(const QUrl&)>;

    // The centre is not owned and must outlive the state.
    AppState(BackgroundActivityCenter& backgroundActivities, std::unique_ptr<FinderActioning> finderActions,
             QObject* parent = nullptr);
    ~AppState() override;

    BackgroundActivityCenter& backgroundActivities() const { return m_backgroundActivities; }

    // The job-completion notifier the state owns once the composition root
    // gives it one; none before.
    JobCompletionNotifier* jobNotifications() const { return m_jobNotifications.get(); }
    void setJobNotifications(std::unique_ptr<JobCompletionNotifier> notifier);

    // A counter whose every change asks the main window to show the Jobs
    // panel; the value carries no meaning. Starts at 0 and wraps.
    std::int64_t jobsPresentationRequest() const { return m_jobsPresentationRequest; }
    void setJobsPresentationRequest(std::int64_t value);
    // Adds one through the setter, so observers always hear of it.
    void requestJobsPresentation();

    // True while the settings window is shown; the window sets it.
    bool isSettingsPresented() const { return m_isSettingsPresented; }
    void setSettingsPresented(bool presented);
    // Counter the settings window watches to close itself.
    std::int64_t settingsDismissRequest() const { return m_settingsDismissRequest; }
    // Asks the settings window to close when it is shown; otherwise nothing.
    void requestSettingsDismissal();

    // Shows a location in the browser: a folder is loaded, a file has its
    // folder loaded and is selected. The browser installs the handler; until
    // it does, the call does nothing.
    void setNavigationHandler(NavigationHandler handler) { m_navigationHandler = std::move(handler); }
    void navigateToLocation(const QUrl& url);

    // Shows the items in the file manager. A refusal is reported ("Finder
    // Couldn’t Show These Items", TVR-APP-0001, in the file area) and its
    // text, "\n\nCode: TVR-APP-0001" appended, stored in finderActionErrorMessage.
    void revealInFinder(const std::vector<QUrl>& urls);

    // The latest failed file-manager action, for the main window's alert;
    // the window sets it back to none when the alert is dismissed.
    const std::optional<std::string>& finderActionErrorMessage() const { return m_finderActionErrorMessage; }
    void setFinderActionErrorMessage(std::optional<std::string> message);

    // The service dropped files are handed to; none until the composition
    // root gives one, and then every drop is refused.
    void setDroppedItemsTransfer(std::unique_ptr<DroppedItemsTransferring> transfer);
    // True from the hand-off of a drop until its transfer answers.
    bool isFileTransferInProgress() const { return m_isFileTransferInProgress; }

    // Copies or moves files dropped on a library folder into it. With the
    // drag event recorder installed, first logs "app-state operation=<op>
    // urls=<count>", refusals included. Refuses (false) an empty drop, a drop
    // while a transfer runs and a drop without a transfer service; refusals
    // answer before the call returns. `done` may be empty. Main thread only.
    void transferDroppedItems(const std::vector<std::filesystem::path>& urls, const std::filesystem::path& destination,
                              LibraryDropOperation operation, std::function<void(bool)> done = {});

signals:
    void jobsPresentationRequestChanged(std::int64_t value);
    void settingsPresentedChanged(bool presented);
    void settingsDismissRequestChanged(std::int64_t value);
    void finderActionErrorMessageChanged();
    // After each revealInFinder has its answer, success or failure.
    void finderActionFinished(bool succeeded);

private:
    BackgroundActivityCenter& m_backgroundActivities;
    std::unique_ptr<FinderActioning> m_finderActions;
    std::unique_ptr<JobCompletionNotifier> m_jobNotifications;
    std::int64_t m_jobsPresentationRequest = 0;
    bool m_isSettingsPresented = false;
    std::int64_t m_settingsDismissRequest = 0;
    NavigationHandler m_navigationHandler;
    std::optional<std::string> m_finderActionErrorMessage;
    std::unique_ptr<DroppedItemsTransferring> m_droppedItemsTransfer;
    bool m_isFileTransferInProgress = false;
};

}  // namespace tovrin

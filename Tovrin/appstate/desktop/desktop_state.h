#pragma once
// The window's message and what the application reaches of the desktop: the
// file manager (its reveal and open-folder, with the refusal's message), web
// pages, Live Text's availability and the run mode. The lowest area of the
// application state: it needs no other.
//
//   DesktopState desktop({.fileManagerActions = fileManager, .runtimeMode = mode});
//   desktop.revealInFileManager({url});          // a refusal lands in fileManagerActionErrorMessage
//   desktop.setLastErrorMessage("...");     // the message the window shows
//
// Every observed property follows the setter rule of Property; its changes
// come as changed(DesktopProperty::...). Main thread only.

#include "Tovrin/appstate/area/state_area.h"
#include "Tovrin/appstate/desktop/desktop_model.h"
#include "Tovrin/appstate/desktop/desktop_values.h"
#include "Tovrin/fileops/file_manager_action_service.h"

#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

class DesktopState final : public DesktopModel {
    Q_OBJECT
public:
    // What the window reaches of the desktop.
    struct Services {
        // The file manager's actions (required).
        std::shared_ptr<FileManagerActioning> fileManagerActions;
        AppRuntimeMode runtimeMode = AppRuntimeMode{1};  // production
        // The help links' addresses and how a page is opened (absent: xdg-open).
        WebPageAddresses webPages;
        UrlOpener webPageOpener;
        // Whether Live Text can run here (absent: it cannot).
        std::function<bool()> isLiveTextAvailable;
    };

    explicit DesktopState(Services services, QObject* parent = nullptr);

    AppRuntimeMode runtimeMode() const override { return m_services.runtimeMode; }
    FileManagerActioning& fileManagerActionService() const override { return *m_services.fileManagerActions; }

    // ---- Live Text, the demo studio and the window's messages

    bool isLiveTextEnabled() const override { return m_isLiveTextEnabled.get(); }
    void setLiveTextEnabled(bool value) override { m_isLiveTextEnabled.set(value); }
    // Live Text availability read again from the platform.
    void refreshLiveTextAvailability() override;
    bool isDemoStudioPreparationComplete() const override { return m_isDemoStudioPreparationComplete.get(); }
    void setDemoStudioPreparationComplete(bool value) override { m_isDemoStudioPreparationComplete.set(value); }
    const std::optional<std::string>& fileManagerActionErrorMessage() const override
        { return m_fileManagerActionErrorMessage.get(); }
    void setFileManagerActionErrorMessage(std::optional<std::string> value) override
        { m_fileManagerActionErrorMessage.set(std::move(value)); }
    // The last refusal or failure the window shows as a message.
    const std::optional<std::string>& lastErrorMessage() const override { return m_lastErrorMessage.get(); }
    void setLastErrorMessage(std::optional<std::string> value) override { m_lastErrorMessage.set(std::move(value)); }

    // ---- The file manager and web pages

    // Shows the items in the file manager. A refusal is reported ("The File
    // Manager Couldn’t Show These Items", TVR-APP-0001, in the file area) and
    // its text, "\n\nCode: TVR-APP-0001" appended, stored in fileManagerActionErrorMessage.
    void revealInFileManager(const std::vector<QUrl>& urls) override;
    // Opens the folder in the file manager; a refusal the same way ("The File
    // Manager Couldn’t Open This Folder").
    void openFolderInFileManager(const QUrl& url) override;
    // Monitored folders can no longer be observed: "Library Observation
    // Paused" (TVR-APP-0001, app area, stage restore) reported; no notice.
    void reportLibraryObservationFailure(const std::exception_ptr& error);
    // Opens the page in the default browser; false in the UI-testing and
    // demo-studio modes, without an http or https address, or when the
    // opener refuses.
    bool openWebLink(WebPage page) override;
    // Opens an http or https address in the default browser; nothing in the
    // UI-testing and demo-studio modes. False when nothing was opened.
    bool openWebAddress(const QUrl& url) override;

private:
    enum class FileManagerAction { reveal = 1, openFolder };
    void performFileManagerAction(FileManagerAction action, const std::function<void()>& call);

    Services m_services;

    Property<bool> m_isLiveTextEnabled{*this, DesktopProperty::isLiveTextEnabled, false};
    Property<bool> m_isDemoStudioPreparationComplete{*this, DesktopProperty::isDemoStudioPreparationComplete, false};
    Property<std::optional<std::string>> m_fileManagerActionErrorMessage{*this, DesktopProperty::fileManagerActionErrorMessage};
    Property<std::optional<std::string>> m_lastErrorMessage{*this, DesktopProperty::lastErrorMessage};
};

}  // namespace tovrin

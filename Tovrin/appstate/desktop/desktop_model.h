#pragma once
// The desktop as the views see it: the message the window shows, Live
// Text's switch, the demo studio's readiness, and the file manager and web
// pages the window reaches. DesktopState implements it; a view takes a
// DesktopModel& and includes this header only.
//
//   desktop.setLastErrorMessage("The folder is gone.");
//   binder.bind(this, desktop, {DesktopProperty::lastErrorMessage}, [&] { refresh(); });

#include "Tovrin/observation/observable.h"

#include <optional>
#include <string>
#include <vector>

class QUrl;

namespace tovrin {

enum class AppRuntimeMode;
enum class WebPage;
class FileManagerActioning;

// The ids changed() carries: one per observed property, in declaration order.
// They continue the window area's (1001 to 1025): the areas' ids are
// distinct, so one log of the whole state's changes reads without the area
// beside each id.
struct DesktopProperty {
    enum Id : PropertyId {
        isLiveTextEnabled = 1026,
        isDemoStudioPreparationComplete,
        fileManagerActionErrorMessage,
        lastErrorMessage,
    };
};

class DesktopModel : public ObservableObject {
    Q_OBJECT
public:
    virtual AppRuntimeMode runtimeMode() const = 0;
    virtual FileManagerActioning& fileManagerActionService() const = 0;

    // ---- Live Text, the demo studio and the window's messages
    virtual bool isLiveTextEnabled() const = 0;
    virtual void setLiveTextEnabled(bool value) = 0;
    virtual void refreshLiveTextAvailability() = 0;
    virtual bool isDemoStudioPreparationComplete() const = 0;
    virtual void setDemoStudioPreparationComplete(bool value) = 0;
    virtual const std::optional<std::string>& fileManagerActionErrorMessage() const = 0;
    virtual void setFileManagerActionErrorMessage(std::optional<std::string> value) = 0;
    virtual const std::optional<std::string>& lastErrorMessage() const = 0;
    virtual void setLastErrorMessage(std::optional<std::string> value) = 0;

    // ---- The file manager and web pages (a refusal lands in fileManagerActionErrorMessage)
    virtual void revealInFileManager(const std::vector<QUrl>& urls) = 0;
    virtual void openFolderInFileManager(const QUrl& url) = 0;
    // False when nothing was opened (test and demo runs open nothing).
    virtual bool openWebLink(WebPage page) = 0;
    virtual bool openWebAddress(const QUrl& url) = 0;

signals:
    // After each revealInFileManager and openFolderInFileManager, success or failure, before it returns.
    void fileManagerActionFinished(bool succeeded);

protected:
    using ObservableObject::ObservableObject;
};

}  // namespace tovrin

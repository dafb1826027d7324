#pragma once
// The Background Intelligence settings: a switch turned into login-item
// registration, and one line saying how the last change went.
//
//   auto model = BackgroundIntelligenceSettingsModel::make(QCoreApplication::arguments());
//   connect(model.get(), &BackgroundIntelligenceSettingsModel::statusChanged, view, &View::refresh);
//   model->setEnabled(true);   // later: status on, message "Background processing is on."
//
// Each property announces itself only when its value changes. A change runs
// one at a time: a request while one is under way is dropped, not queued, as
// is any request while the status is unavailable. The service's own error is
// never shown; only the fixed messages below reach the user. Main thread only.

#include "Tovrin/intelligenceruntime/agentlifecycle/background_intelligence_service.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

// The outcome lines, shown as they are.
namespace BackgroundIntelligenceMessages {
inline constexpr char turnedOn[] = "Background processing is on.";
inline constexpr char needsApproval[] = "Allow Tovrin to start at login to finish turning this on.";
inline constexpr char couldNotTurnOn[] =
    "Background processing could not be turned on. Check Tovrin’s autostart entry, then try again.";
inline constexpr char turnedOff[] = "Background processing is off.";
inline constexpr char couldNotTurnOff[] =
    "Background processing could not be turned off. Check Tovrin’s autostart entry, then try again.";
}  // namespace BackgroundIntelligenceMessages

class BackgroundIntelligenceSettingsModel final : public QObject {
    Q_OBJECT
public:
    // The flag that selects the in-memory service.
    static constexpr const char* uiTestingArgument = "--ui-testing";

    // The model for a process with these launch arguments: the UI-test
    // service under "--ui-testing" (`installation` is then never called, so
    // nothing of the installation is read), else the native service over
    // `installation()` (by default the running installation).
    static std::unique_ptr<BackgroundIntelligenceSettingsModel> make(
        const QStringList& arguments, const std::function<NativeBackgroundIntelligenceService::Installation()>& installation = {});

    // Reads the status from the service; no message, not changing.
    explicit BackgroundIntelligenceSettingsModel(std::unique_ptr<BackgroundIntelligenceServiceProviding> service,
                                                 QObject* parent = nullptr);
    ~BackgroundIntelligenceSettingsModel() override;

    BackgroundIntelligenceServiceProviding& service() const { return *m_service; }
    BackgroundIntelligenceServiceStatus status() const { return m_status; }
    const std::optional<QString>& operationMessage() const { return m_operationMessage; }
    bool isChanging() const { return m_isChanging; }

    void refreshStatus();
    // Registers (true) or unregisters (false) the login item. The future
    // finishes when the change is over, at once when the request is dropped.
    // Never fails: every failure becomes the message.
    QFuture<void> setEnabled(bool enabled);

signals:
    void statusChanged();
    void operationMessageChanged();
    void isChangingChanged();

private:
    void setStatus(BackgroundIntelligenceServiceStatus status);
    void setOperationMessage(std::optional<QString> message);
    void setIsChanging(bool changing);
    void finishChange(bool enabled, bool failed);

    std::unique_ptr<BackgroundIntelligenceServiceProviding> m_service;
    BackgroundIntelligenceServiceStatus m_status;
    std::optional<QString> m_operationMessage;
    bool m_isChanging = false;
};

}  // namespace tovrin

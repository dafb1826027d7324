#pragma once
// The settings' software-update section over the state's update service:
// "Check for Updates…", the switch "Automatically check for updates"
// (InteractionID::Settings::automaticUpdateChecks), the line "Scheduled
// checks require your permission. Tovrin asks before installing an
// update.", "Last checked: <date>" once the service has checked, and the
// status's message when it has one. A build without an update
// configuration shows only its status line (neither control could ever
// work); without a service the section shows nothing at all. The probe
// "settings.updates" holds "<status line>|controls|checked" ("status-only"
// without the controls, "never" before a check), and
// "settings.updates.geometry" the check button's rectangle in its window
// ("settings.updates.check=x,y,w,h"), for flows that click it.
//
//   auto* section = new UpdateSettingsSection(state.updates(), panel);
//
// Main thread only.

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace tovrin {

class Probe;
class SwitchToggle;
class UpdateService;

class UpdateSettingsSection final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "settings.updates";
    static constexpr char kProbe[] = "settings.updates";
    static constexpr char kExplanation[] =
        "Scheduled checks require your permission. Tovrin asks before installing an update.";

    explicit UpdateSettingsSection(std::shared_ptr<UpdateService> service, QWidget* parent = nullptr);

    bool isEmpty() const { return m_service == nullptr; }
    // "Last checked: …" in the locale's abbreviated date and short time; empty before a check.
    QString lastCheckedText() const;
    QString statusText() const;
    bool automaticChecksShown() const;
    // False for a service that can never start (no update configuration).
    bool controlsShown() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void publishGeometry();

    std::shared_ptr<UpdateService> m_service;
    QPushButton* m_check = nullptr;
    SwitchToggle* m_automatic = nullptr;
    QLabel* m_explanation = nullptr;
    QLabel* m_lastChecked = nullptr;
    QLabel* m_status = nullptr;
    Probe* m_probe = nullptr;
    Probe* m_geometry = nullptr;
};

}  // namespace tovrin

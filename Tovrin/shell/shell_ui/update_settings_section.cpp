/*
 * Lays out the update controls and keeps them in step with a shared update service. The service's
 * changed signal and a click on the switch both lead to refresh(), which reads every value from
 * the service again. The button's rectangle takes a separate path: event filters on the button and
 * its window queue publishGeometry(), which writes it to a probe. Without a service the
 * constructor stops early and the child pointers stay null, which the other methods allow for.
 */
#include "Tovrin/shell/shell_ui/update_settings_section.h"

#include "Tovrin/design/design.h"
#include "Tovrin/settings/update_service.h"
#include "Tovrin/shell/app_info_commands.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/switch_toggle.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovrin {

UpdateSettingsSection::UpdateSettingsSection(std::shared_ptr<UpdateService> service, QWidget* parent)
    : QWidget(parent), m_service(std::move(service)) {
    setAutomationIdentifier(this, kIdentifier);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The explicit hide also holds when the parent is shown later. Leaving here keeps m_geometry
    // null, the sign by which publishGeometry() knows there is no button to measure.
    if (!m_service) {
        // Nothing at all: no title, no space.
        setVisible(false);
        return;
    }
    // Compact, as it sits under every panel: the button, the switch and the
    // last check on one line, the note and the status under them.
    layout->setSpacing(4);
    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(16);
    m_check = new QPushButton(QString::fromUtf8(AppInfoCommands::kCheckForUpdatesTitle), this);
    setAutomationIdentifier(m_check, "settings.updates.check");
    m_check->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    controls->addWidget(m_check, 0, Qt::AlignVCenter);

    const QString automaticTitle = QStringLiteral("Automatically check for updates");
    m_automatic = new SwitchToggle(automaticTitle, this);
    m_automatic->setAccessibleName(automaticTitle);
    setAutomationIdentifier(m_automatic, InteractionID::Settings::automaticUpdateChecks);
    controls->addWidget(m_automatic, 0, Qt::AlignVCenter);
    controls->addStretch(1);

    m_lastChecked = new QLabel(this);
    setAutomationIdentifier(m_lastChecked, "settings.updates.last-checked");
    tovrinFont(m_lastChecked, TovrinTypographyRole::metadata);
    tovrinForeground(m_lastChecked, TovrinColorRole::secondaryText);
    controls->addWidget(m_lastChecked, 0, Qt::AlignVCenter);
    layout->addLayout(controls);

    m_explanation = new QLabel(QString::fromUtf8(kExplanation), this);
    m_explanation->setWordWrap(true);
    tovrinFont(m_explanation, TovrinTypographyRole::metadata);
    tovrinForeground(m_explanation, TovrinColorRole::secondaryText);
    layout->addWidget(m_explanation);

    m_status = new QLabel(this);
    setAutomationIdentifier(m_status, "settings.updates.status");
    m_status->setWordWrap(true);
    tovrinFont(m_status, TovrinTypographyRole::metadata);
    layout->addWidget(m_status);
    m_probe = new Probe(QString::fromUtf8(kProbe), this);
    m_geometry = new Probe(QStringLiteral("settings.updates.geometry"), this);
    m_check->installEventFilter(this);

    // The raw pointer stays valid because m_service keeps the service alive as long as the
    // section, and the connections end with the section, their context object.
    UpdateService* raw = m_service.get();
    connect(m_check, &QPushButton::clicked, this, [raw] { checkForUpdatesNow(raw); });
    // Listens to clicked, which setChecked() does not emit. With toggled, the setChecked() in
    // refresh() would write back to the service.
    connect(m_automatic, &QAbstractButton::clicked, this, [this, raw](bool checks) {
        setAutomaticChecks(raw, checks);
        // A service that could not start keeps its value: show it again.
        refresh();
    });
    connect(raw, &UpdateService::changed, this, &UpdateSettingsSection::refresh);
    refresh();
}

// Safe to repeat at any time, since it derives everything from the service and keeps no state
// between calls.
void UpdateSettingsSection::refresh() {
    if (!m_service) return;
    const bool controls = controlsShown();
    m_check->setVisible(controls);
    m_automatic->setVisible(controls);
    m_explanation->setVisible(controls);
    m_automatic->setChecked(m_service->automaticallyChecks());
    m_lastChecked->setText(lastCheckedText());
    // Tests the text rather than isVisible(), which would be false while the section itself is not
    // yet shown.
    m_lastChecked->setVisible(controls && !m_lastChecked->text().isEmpty());
    m_status->setText(statusText());
    // Does not depend on the controls, so a build without an update configuration can still show
    // its message.
    m_status->setVisible(!m_status->text().isEmpty());
    // With no message, a configuration and no check so far, the text is "|controls|never"; the
    // first field is then empty but its separator stays.
    m_probe->setText(statusText() + (controls ? QStringLiteral("|controls") : QStringLiteral("|status-only")) +
                     (m_service->lastCheck() ? QStringLiteral("|checked") : QStringLiteral("|never")));
}

void UpdateSettingsSection::showEvent(QShowEvent* event) {
    // Done here because the final window is known once the section is shown. Qt moves a filter
    // that is installed again instead of adding it twice, so repeated shows do no harm.
    QWidget::showEvent(event);
    // The button moves in its window when the window's size changes.
    if (window() != this) window()->installEventFilter(this);
    publishGeometry();
}

// The filter runs before the watched object handles the event, so the layout may still be the old
// one; the queued call measures after that. Several queued calls are harmless, as each writes the
// rectangle current at that time. The event itself goes on as usual.
bool UpdateSettingsSection::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide)
        QMetaObject::invokeMethod(this, &UpdateSettingsSection::publishGeometry, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void UpdateSettingsSection::publishGeometry() {
    if (!m_geometry) return;
    // Also false when a parent is hidden, so the probe empties and a reader does not click where
    // no button is.
    if (!m_check->isVisible()) return m_geometry->setText({});
    // Window coordinates, so moving the window leaves them unchanged. A 150 × 28 button at (16,
    // 400) gives "settings.updates.check=16,400,150,28".
    const QPoint at = m_check->mapTo(m_check->window(), QPoint(0, 0));
    m_geometry->setText(QStringLiteral("settings.updates.check=%1,%2,%3,%4")
                            .arg(at.x())
                            .arg(at.y())
                            .arg(m_check->width())
                            .arg(m_check->height()));
}

// The pattern fixes the order of month, day and year, while the month's name and the form of the
// time come from the default locale. An empty result makes refresh() hide the label.
QString UpdateSettingsSection::lastCheckedText() const {
    if (!m_service || !m_service->lastCheck()) return {};
    const QLocale locale;
    const QDateTime when = m_service->lastCheck()->toLocalTime();
    return QStringLiteral("Last checked: ") + locale.toString(when.date(), QStringLiteral("MMM d, yyyy")) +
           QStringLiteral(" ") + locale.toString(when.time(), QLocale::ShortFormat);
}

QString UpdateSettingsSection::statusText() const {
    if (!m_service) return {};
    const auto message = m_service->statusMessage();
    return message ? QString::fromStdString(*message) : QString();
}

bool UpdateSettingsSection::controlsShown() const {
    return m_service && m_service->configuration().has_value();
}

// Reads the switch, not the service; refresh() sets it even while the controls are hidden. False
// without a service, when there is no switch.
bool UpdateSettingsSection::automaticChecksShown() const { return m_automatic && m_automatic->isChecked(); }

}  // namespace tovrin

/*
 * Lays out a warning symbol, a message and a button in one row, and runs the caller's function
 * when the button is pressed. The Retry constructor delegates to the general one, so the two kinds
 * of strip differ only in the button's title.
 */
#include "Tovrin/settings/settings_ui/settings_error_banner.h"

#include "Tovrin/design/design.h"
#include "Tovrin/uikit/automation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tovrin {

SettingsErrorBanner::SettingsErrorBanner(const QString& message, std::function<void()> retry, QWidget* parent)
    : SettingsErrorBanner(message, tr("Retry"), std::move(retry), parent) {}

SettingsErrorBanner::SettingsErrorBanner(const QString& message, const QString& buttonTitle,
                                         std::function<void()> action, QWidget* parent)
    : QFrame(parent), m_action(std::move(action)) {
    setAutomationIdentifier(this, kIdentifier);
    tovrinStatusBackground(this, TovrinColorRole::error, 0.08, TovrinShape::roundedRectangle(8));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);

    auto* symbol = new TovrinSymbolLabel("exclamationmark.triangle", TovrinColorRole::error, QSize(14, 14));
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    m_message = new QLabel(message);
    // Markup characters in an error message are shown as they are and not read as rich text.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    tovrinFont(m_message, TovrinTypographyRole::metadata);
    tovrinForeground(m_message, TovrinColorRole::error);
    // The message takes the spare width and wraps in it; symbol and button keep their own.
    row->addWidget(m_message, 1, Qt::AlignVCenter);

    m_button = new QPushButton(buttonTitle);
    // Inside a QDialog a push button is auto-default, and Enter could then press it.
    m_button->setAutoDefault(false);
    setAutomationIdentifier(m_button, kButtonIdentifier);
    tovrinFont(m_button, TovrinTypographyRole::metadata);
    connect(m_button, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function would throw, so a banner without an action ignores the
        // press.
        if (m_action) m_action();
    });
    row->addWidget(m_button, 0, Qt::AlignVCenter);
}

QString SettingsErrorBanner::message() const { return m_message->text(); }

void SettingsErrorBanner::setMessage(const QString& message) {
    if (m_message->text() != message) m_message->setText(message);
}

}  // namespace tovrin

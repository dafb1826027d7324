/*
 * Turns the two ways a QMessageBox reports its end, buttonClicked and finished, into one signal
 * per showing. present() clears m_answered and the first handler to run sets it, so the finished
 * that follows a click adds nothing. withdraw() closes the box from code and reports neither
 * signal.
 */
#include "Tovrin/settings/settings_ui/settings_confirmation_alert.h"

#include "Tovrin/uikit/automation.h"

#include <QLabel>
#include <QPushButton>

namespace tovrin {

SettingsConfirmationAlert::SettingsConfirmationAlert(const QString& identifier, const QString& fallbackTitle,
                                                     const QString& confirmTitle, QMessageBox::ButtonRole confirmRole,
                                                     QWidget* parent)
    : QMessageBox(parent), m_fallbackTitle(fallbackTitle) {
    setAutomationIdentifier(this, identifier);
    setWindowModality(Qt::WindowModal);
    setTextFormat(Qt::PlainText);
    setIcon(QMessageBox::NoIcon);
    m_cancel = addButton(tr("Cancel"), QMessageBox::RejectRole);
    m_confirm = addButton(confirmTitle, confirmRole);
    setAutomationIdentifier(m_cancel, identifier + QStringLiteral(".cancel"));
    setAutomationIdentifier(m_confirm, identifier + QStringLiteral(".confirm"));
    setEscapeButton(m_cancel);
    // Return never confirms a destructive step by accident.
    setDefaultButton(confirmRole == QMessageBox::DestructiveRole ? m_cancel : m_confirm);
    setTexts(fallbackTitle, QString());
    // buttonClicked comes before the box hides and finishes.
    connect(this, &QMessageBox::buttonClicked, this, [this](QAbstractButton* button) {
        if (m_withdrawing || m_answered) return;
        m_answered = true;
        if (button == m_confirm) emit confirmed();
        else emit dismissed();
    });
    // Catches closes that involve no button click, such as the window's close button; after a
    // click m_answered is already set and this returns.
    connect(this, &QDialog::finished, this, [this] {
        if (m_withdrawing || m_answered) return;
        m_answered = true;
        emit dismissed();
    });
}

void SettingsConfirmationAlert::setTexts(const QString& title, const QString& message) {
    setWindowTitle(title);
    setText(title);
    setInformativeText(message);
    // The informative text has a label of its own; names may hold markup.
    for (QLabel* label : findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
}

void SettingsConfirmationAlert::present(const SettingsAlertText& text) {
    setTexts(QString::fromStdString(text.title), QString::fromStdString(text.message));
    // An open box only gets new texts. Resetting m_answered here would let a showing that has
    // already reported do so again on finishing.
    if (isVisible()) return;
    m_answered = false;
    open();
}

void SettingsConfirmationAlert::withdraw() {
    // Runs even when the box is hidden, so the last message does not linger in it.
    setTexts(m_fallbackTitle, QString());
    if (!isVisible()) return;
    // done() emits finished before it returns, so the flag must be up around the call or the
    // withdrawal would count as a dismissal.
    m_withdrawing = true;
    done(QDialog::Rejected);
    m_withdrawing = false;
}

}  // namespace tovrin

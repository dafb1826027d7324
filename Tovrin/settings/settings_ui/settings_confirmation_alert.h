#pragma once
// A settings confirmation: a window-modal message box of a title, a message,
// "Cancel" and one confirming button, shown while its page holds a pending
// value. The confirming button reports `confirmed` before the box hides; any
// other way it goes (Cancel, Escape, a window-manager close) reports
// `dismissed`. The page clears its value on either, and on `confirmed` only
// after taking what the action needs, so one confirmation acts at most once.
//
//   auto* alert = new SettingsConfirmationAlert(fallback, tr("Move to Trash"), QMessageBox::DestructiveRole, page);
//   alert->present(transcriptDeletionAlert(inventory));
//   alert->withdraw();     // the value went: the fallback texts, then hidden
//
// Main thread only.

#include "Tovrin/transcriptionsettings/transcription_settings_texts.h"

#include <QMessageBox>

class QPushButton;

namespace tovrin {

class SettingsConfirmationAlert final : public QMessageBox {
    Q_OBJECT
public:
    SettingsConfirmationAlert(const QString& identifier, const QString& fallbackTitle, const QString& confirmTitle,
                              QMessageBox::ButtonRole confirmRole, QWidget* parent);

    void present(const SettingsAlertText& text);
    void withdraw();
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    void confirmed();
    void dismissed();

private:
    void setTexts(const QString& title, const QString& message);

    QString m_fallbackTitle;
    QPushButton* m_confirm;
    QPushButton* m_cancel;
    bool m_withdrawing = false;
    bool m_answered = false;  // this showing has reported
};

}  // namespace tovrin

#pragma once
// The error strip of the settings pages: the message with a warning symbol
// and one small button (Retry, or Dismiss where the page says so) on a light
// error fill.
//
//   auto* banner = new SettingsErrorBanner(tr("The index is unavailable."), [&] { model.refresh(); });
//   banner->setMessage(newText);
//
// Main thread only.

#include <QFrame>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;

namespace tovrin {

class SettingsErrorBanner final : public QFrame {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "settings.error-banner";
    static constexpr char kButtonIdentifier[] = "settings.error-banner.retry";

    // `retry` runs on the main thread when the button is pressed.
    SettingsErrorBanner(const QString& message, std::function<void()> retry, QWidget* parent = nullptr);
    // The same strip whose button has another title.
    SettingsErrorBanner(const QString& message, const QString& buttonTitle, std::function<void()> action,
                        QWidget* parent = nullptr);

    QString message() const;
    void setMessage(const QString& message);
    QPushButton* button() const { return m_button; }
    QLabel* messageLabel() const { return m_message; }

private:
    QLabel* m_message;
    QPushButton* m_button;
    std::function<void()> m_action;
};

}  // namespace tovrin

#pragma once
// The one calm window content shown when start-up failed: the drive symbol,
// the failure's title, message and recovery suggestion, the buttons "Quit",
// "Reveal Data Folder" (only when the support folder is known) and "Try
// Again" (Return and Enter), and the selectable error reference. The view
// does nothing itself: the window hands it the three actions.
//
//   auto* view = new AppStartupRecoveryView(failure, retry, [](auto dir) { reveal(dir); }, quit);
//
// Main thread only.

#include "Tovrin/core/app_startup_failure_kind.h"

#include <QWidget>

#include <filesystem>
#include <functional>

class QLabel;
class QPushButton;

namespace tovrin {

class AppStartupRecoveryView final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "startup.recovery";
    static constexpr int kPadding = 40;
    static constexpr int kSpacing = 18;
    static constexpr int kTextSpacing = 8;
    static constexpr int kTextMaximumWidth = 520;
    static constexpr int kButtonSpacing = 10;
    static constexpr int kSymbolSize = 44;
    static constexpr int kMinimumWidth = 720;
    static constexpr int kMinimumHeight = 420;

    AppStartupRecoveryView(AppStartupFailure failure, std::function<void()> retry,
                           std::function<void(const std::filesystem::path&)> revealData, std::function<void()> quit,
                           QWidget* parent = nullptr);

    const AppStartupFailure& failure() const { return m_failure; }
    QPushButton* quitButton() const { return m_quit; }
    QPushButton* revealButton() const { return m_reveal; }  // null without a support folder
    QPushButton* retryButton() const { return m_retry; }
    QLabel* referenceLabel() const { return m_reference; }

private:
    AppStartupFailure m_failure;
    QPushButton* m_quit = nullptr;
    QPushButton* m_reveal = nullptr;
    QPushButton* m_retry = nullptr;
    QLabel* m_reference = nullptr;
};

}  // namespace tovrin

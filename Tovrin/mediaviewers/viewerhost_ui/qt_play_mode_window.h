#pragma once
// A Qt Widgets window as the play-mode chrome sees it: the main window's
// first QToolBar, the window state read back (a WindowStateChange into or
// out of full screen reports will and did at once), window-modal QDialogs
// of the window as its sheets, and the normal geometry as its windowed
// frame. A toolbar added or removed later is reported on the next turn.
//
//   auto window = std::make_shared<QtPlayModeWindow>(mainWindow);
//   coordinator.windowChanged(window);
//
// Main thread only.

#include "Tovrin/windowchrome/play_mode_window.h"

#include <QPointer>
#include <QWidget>

class QToolBar;

namespace tovrin {

class QtPlayModeWindow final : public PlayModeWindow {
public:
    explicit QtPlayModeWindow(QWidget* window);

    QObject* object() const override { return m_window.data(); }
    ToolbarWindowFacts facts() const override;
    bool hasToolbar() const override { return toolbar() != nullptr; }
    bool isToolbarVisible() const override;
    void setToolbarVisible(bool visible) override;
    bool isFullScreen() const override;
    bool hasAttachedSheet() const override;
    QRect frame() const override;
    void setFrame(const QRect& frame) override;
    std::unique_ptr<PlayModeWindowObservation> observe(PlayModeWindowEvents events) override;
    std::unique_ptr<PlayModeWindowObservation> observeToolbar(
        std::function<void(const std::optional<ToolbarFacts>& previous)> changed) override;

    // The toolbar the chrome changes: a main window's first, else none.
    QToolBar* toolbar() const;
    static QToolBar* toolbarOf(QWidget* window);
    static std::optional<ToolbarFacts> toolbarFacts(const QToolBar* toolbar);
    // A shown window-modal dialog whose parent is in window.
    static bool isSheetOf(const QWidget* dialog, const QWidget* window);

private:
    QPointer<QWidget> m_window;
};

}  // namespace tovrin

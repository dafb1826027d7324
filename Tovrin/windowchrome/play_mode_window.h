#pragma once
// The window the play-mode chrome changes, as far as the window system lets
// it: the toolbar's visibility, the full-screen state read back, an
// attached sheet and the windowed frame. The widgets side supplies one per
// window (QtPlayModeWindow); FakePlayModeWindow stands in for tests and
// the tool.
//
// Main thread only.

#include "Tovrin/shell/toolbar_diagnostics.h"

#include <QObject>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

// Ending one stops its reports.
class PlayModeWindowObservation {
public:
    virtual ~PlayModeWindowObservation() = default;
};

// The window's sheet and full-screen reports. A window system that reports a
// state change only once it has happened calls will and did back to back.
struct PlayModeWindowEvents {
    std::function<void()> sheetWillBegin;
    std::function<void()> sheetDidEnd;
    std::function<void()> willEnterFullScreen;
    std::function<void()> didEnterFullScreen;
    std::function<void()> willExitFullScreen;
    std::function<void()> didExitFullScreen;
};

class PlayModeWindow {
public:
    virtual ~PlayModeWindow() = default;

    // The window itself, for identity; null once it has gone.
    virtual QObject* object() const = 0;
    // Its number and toolbar, as the toolbar log names them.
    virtual ToolbarWindowFacts facts() const = 0;

    virtual bool hasToolbar() const = 0;
    virtual bool isToolbarVisible() const = 0;
    virtual void setToolbarVisible(bool visible) = 0;
    virtual bool isFullScreen() const = 0;
    virtual bool hasAttachedSheet() const = 0;
    // The windowed frame (also while full screen: the one it returns to).
    virtual QRect frame() const = 0;
    virtual void setFrame(const QRect& frame) = 0;

    virtual std::unique_ptr<PlayModeWindowObservation> observe(PlayModeWindowEvents events) = 0;
    // Reports each replacement of the window's toolbar with the one before.
    virtual std::unique_ptr<PlayModeWindowObservation> observeToolbar(
        std::function<void(const std::optional<ToolbarFacts>& previous)> changed) = 0;
};

}  // namespace tovrin

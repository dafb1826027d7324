#pragma once
// Whether the immersive viewer's floating controls show. The viewers report
// pointer movement, exits, focus, drags, scrubs and hovering over the
// controls; the window chrome attaches the window, whose menus pin the
// overlay while they are open. A shown overlay hides itself after an idle
// delay unless something pins it.
//
//   ImmersiveOverlayController overlay;
//   overlay.pointerMoved({10, 590}, {800, 600});   // arms
//   overlay.pointerMoved({20, 590}, {800, 600});   // shown; hides 2.5 s later
//   overlay.setPinned(ImmersiveOverlayController::PinReason::scrub, true);
//
// One change signal, for the three observed flags. Main thread only.

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace tovrin {

// A pending hide. Cancelling twice is harmless; a cancelled hide never runs.
class ImmersiveOverlayHideToken {
public:
    virtual ~ImmersiveOverlayHideToken() = default;
    virtual void cancel() = 0;
};

// Makes delayed hide actions; replaceable so that hiding runs without real
// time in tests and scripts.
class ImmersiveOverlayHideScheduling {
public:
    virtual ~ImmersiveOverlayHideScheduling() = default;
    virtual std::shared_ptr<ImmersiveOverlayHideToken> schedule(double delaySeconds, std::function<void()> action) = 0;
};

// A single-shot timer on the main thread (monotonic clock).
class LiveImmersiveOverlayHideScheduler final : public ImmersiveOverlayHideScheduling {
public:
    std::shared_ptr<ImmersiveOverlayHideToken> schedule(double delaySeconds, std::function<void()> action) override;
};

// Menu tracking of one window; destroying it stops the reports.
class ImmersiveOverlayMenuTracking {
public:
    virtual ~ImmersiveOverlayMenuTracking() = default;
};

// What the controller asks of the window it is attached to. The widgets side
// supplies it; without one, no window is ever active and nothing toggles.
class ImmersiveOverlayWindowSystem {
public:
    virtual ~ImmersiveOverlayWindowSystem() = default;
    virtual bool isActiveWindow(const QObject& window) const = 0;
    virtual void toggleFullScreen(QObject& window) = 0;
    // Reports each menu that opens (began) and the end of the last open one (ended).
    virtual std::unique_ptr<ImmersiveOverlayMenuTracking> trackMenus(QObject& window, std::function<void()> began,
                                                                      std::function<void()> ended) = 0;
};

class ImmersiveOverlayController final : public QObject {
    Q_OBJECT
public:
    enum class PinReason { pointer = 1, focus, drag, menu, scrub, nativeControl };

    static constexpr double kIdleHideSeconds = 2.5;
    static constexpr double kExitHideSeconds = 0.8;
    // Shorter pointer steps are jitter, not movement.
    static constexpr double kMovementThreshold = 0.75;
    static constexpr double kBottomBandHeight = 96;
    static constexpr double kTopLeadingCornerExtent = 104;

    explicit ImmersiveOverlayController(QObject* parent = nullptr);
    ImmersiveOverlayController(std::shared_ptr<ImmersiveOverlayHideScheduling> scheduler, QObject* parent = nullptr);
    ~ImmersiveOverlayController() override;

    bool isVisible() const { return m_isVisible; }
    void setVisible(bool visible);
    bool isNativeFullScreen() const { return m_isNativeFullScreen; }
    void setIsNativeFullScreen(bool nativeFullScreen);
    bool preservesImmersiveLayoutDuringNativeFullScreen() const { return m_preservesLayout; }
    void setPreservesImmersiveLayoutDuringNativeFullScreen(bool preserves);

    const std::set<PinReason>& pinReasons() const { return m_pinReasons; }
    bool isPinned(PinReason reason) const { return m_pinReasons.count(reason) != 0; }
    bool hasPendingHide() const { return m_hideToken != nullptr; }
    bool isPointerArmed() const { return m_isPointerArmed; }
    std::optional<QPointF> lastPointerLocation() const { return m_lastPointerLocation; }
    QObject* attachedWindow() const { return m_attachedWindow.data(); }

    void setHideScheduler(std::shared_ptr<ImmersiveOverlayHideScheduling> scheduler);
    // Takes effect at the next attach.
    void setWindowSystem(std::shared_ptr<ImmersiveOverlayWindowSystem> windowSystem);

    // Hidden, disarmed, unpinned, nothing pending.
    void reset();
    // How often reset ran, for tests and diagnostics.
    int resetCount() const { return m_resets; }

    // A hover position inside the viewer, in device-independent pixels from
    // its top-left corner; only the height of the size matters.
    void pointerMoved(QPointF location, QSizeF viewerSize);
    void pointerExited();
    void reveal();
    void scheduleHide(double delaySeconds);
    void setPinned(PinReason reason, bool pinned);
    void toggleNativeFullScreen();
    void setNativeFullScreen(bool nativeFullScreen, bool preserveImmersiveLayout);
    void attach(QObject* window);
    void detach(QObject* window);

    // The menu tracking's reports; the window system calls them.
    void menuDidBeginTracking();
    void menuDidEndTracking();

signals:
    void changed();

private:
    void cancelHide();
    void installMenuTracking();
    void removeMenuTracking();
    void releasePin(PinReason reason);
    void hideFired();

    bool m_isVisible = false;
    bool m_isNativeFullScreen = false;
    bool m_preservesLayout = false;
    std::shared_ptr<ImmersiveOverlayHideScheduling> m_hideScheduler;
    std::shared_ptr<ImmersiveOverlayHideToken> m_hideToken;
    std::set<PinReason> m_pinReasons;
    bool m_isPointerArmed = false;
    std::optional<QPointF> m_lastPointerLocation;
    QPointer<QObject> m_attachedWindow;
    std::shared_ptr<ImmersiveOverlayWindowSystem> m_windowSystem;
    std::vector<std::unique_ptr<ImmersiveOverlayMenuTracking>> m_menuTracking;
    int m_resets = 0;
};

// "pointer", "focus", "drag", "menu", "scrub", "nativeControl".
std::string_view pinReasonName(ImmersiveOverlayController::PinReason reason);
std::optional<ImmersiveOverlayController::PinReason> pinReasonFromName(std::string_view name);

}  // namespace tovrin

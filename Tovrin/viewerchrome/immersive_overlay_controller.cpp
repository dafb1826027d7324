/*
 * Pointer movement, reveals and pins show the overlay, and a single pending hide, held as a token,
 * takes it away again. Each new hide replaces the one before, and while a pin is held none is
 * scheduled; releasing the last pin starts the idle delay. Every change of visibility goes through
 * setVisible, which signals just real changes. Attaching another window or detaching the current
 * one resets this state, so nothing carries over between windows.
 */
#include "Tovrin/viewerchrome/immersive_overlay_controller.h"

#include <QTimer>

#include <cmath>
#include <utility>

namespace tovrin {
namespace {

// Destroying the token cancels the hide, so whoever schedules one must keep the token for as long
// as the hide should stand.
class LiveHideToken final : public ImmersiveOverlayHideToken {
public:
    explicit LiveHideToken(QTimer* timer) : m_timer(timer) {}
    ~LiveHideToken() override { cancel(); }
    void cancel() override {
        if (!m_timer) return;
        m_timer->stop();
        // The token may go from inside the timer's own timeout.
        m_timer->deleteLater();
        m_timer = nullptr;
    }

private:
    // Becomes null once the fired timer is deleted, which turns a later cancel into a no-op.
    QPointer<QTimer> m_timer;
};

}  // namespace

std::shared_ptr<ImmersiveOverlayHideToken> LiveImmersiveOverlayHideScheduler::schedule(double delaySeconds,
                                                                                      std::function<void()> action) {
    // The timer has no parent; either its own timeout or its token deletes it.
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    // A coarse timer may be off by about 5 percent, some 125 ms on a delay of 2.5 s.
    timer->setTimerType(Qt::PreciseTimer);
    // Seconds become whole milliseconds, 0.8 giving 800, and a negative delay fires on the next
    // pass of the event loop.
    timer->setInterval(std::max(0, static_cast<int>(std::lround(delaySeconds * 1000.0))));
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action = std::move(action)] {
        // The running action is stored in this timer's connection, so the timer must outlive the
        // call; deleteLater puts the deletion off until control is back in the event loop.
        timer->deleteLater();
        action();
    });
    timer->start();
    return std::make_shared<LiveHideToken>(timer);
}

ImmersiveOverlayController::ImmersiveOverlayController(QObject* parent)
    : ImmersiveOverlayController(std::make_shared<LiveImmersiveOverlayHideScheduler>(), parent) {}

ImmersiveOverlayController::ImmersiveOverlayController(std::shared_ptr<ImmersiveOverlayHideScheduling> scheduler,
                                                       QObject* parent)
    : QObject(parent), m_hideScheduler(std::move(scheduler)) {
    // scheduleHide calls the scheduler without a null check, so there must be one from the start.
    if (!m_hideScheduler) m_hideScheduler = std::make_shared<LiveImmersiveOverlayHideScheduler>();
}

ImmersiveOverlayController::~ImmersiveOverlayController() {
    removeMenuTracking();
    cancelHide();
}

void ImmersiveOverlayController::setVisible(bool visible) {
    if (m_isVisible == visible) return;
    m_isVisible = visible;
    emit changed();
}

void ImmersiveOverlayController::setIsNativeFullScreen(bool nativeFullScreen) {
    if (m_isNativeFullScreen == nativeFullScreen) return;
    m_isNativeFullScreen = nativeFullScreen;
    emit changed();
}

void ImmersiveOverlayController::setPreservesImmersiveLayoutDuringNativeFullScreen(bool preserves) {
    if (m_preservesLayout == preserves) return;
    m_preservesLayout = preserves;
    emit changed();
}

// A hide pending on the old scheduler is dropped, not moved: a shown overlay then stays until
// something schedules a hide again.
void ImmersiveOverlayController::setHideScheduler(std::shared_ptr<ImmersiveOverlayHideScheduling> scheduler) {
    cancelHide();
    m_hideScheduler = scheduler ? std::move(scheduler) : std::make_shared<LiveImmersiveOverlayHideScheduler>();
}

void ImmersiveOverlayController::setWindowSystem(std::shared_ptr<ImmersiveOverlayWindowSystem> windowSystem) {
    // Menu tracking already installed stays with the old window system. Attaching the same window
    // again returns early, so it moves over after a detach or with another window.
    m_windowSystem = std::move(windowSystem);
}

void ImmersiveOverlayController::cancelHide() {
    if (!m_hideToken) return;
    // The member is emptied before the cancel, so code that runs during it already sees no pending
    // hide.
    auto token = std::exchange(m_hideToken, nullptr);
    token->cancel();
}

void ImmersiveOverlayController::reset() {
    ++m_resets;
    cancelHide();
    m_pinReasons.clear();
    m_isPointerArmed = false;
    m_lastPointerLocation.reset();
    // Comes last so that listeners to the change find the pins, the pointer state and the pending
    // hide already cleared.
    setVisible(false);
}

// In a viewer of 800 by 600, a first report at (10, 590) just arms. A second at (20, 590) has
// moved 10, over the 0.75 threshold, and lies below 600 - 96 = 504, so the overlay shows. Movement
// outside the bottom band and the top-left corner neither shows it nor prolongs it.
void ImmersiveOverlayController::pointerMoved(QPointF location, QSizeF viewerSize) {
    if (!m_isPointerArmed) {
        // A pointer resting over the viewer when it turns immersive reveals nothing.
        m_isPointerArmed = true;
        m_lastPointerLocation = location;
        return;
    }
    // The position is stored even for a step that turns out too short, so distance is measured
    // between neighbouring reports: a drift of 0.5 per report never adds up to a movement.
    const auto previous = std::exchange(m_lastPointerLocation, location);
    // After an exit the pointer is still armed but has no position, so the first report on its
    // return just records one.
    if (!previous) return;
    if (std::hypot(location.x() - previous->x(), location.y() - previous->y()) < kMovementThreshold) return;
    const bool bottomBand = location.y() >= viewerSize.height() - kBottomBandHeight;
    const bool topLeadingCorner = location.x() <= kTopLeadingCornerExtent && location.y() <= kTopLeadingCornerExtent;
    if (!bottomBand && !topLeadingCorner) return;
    setVisible(true);
    scheduleHide(kIdleHideSeconds);
}

void ImmersiveOverlayController::pointerExited() {
    m_lastPointerLocation.reset();
    scheduleHide(kExitHideSeconds);
}

void ImmersiveOverlayController::reveal() {
    setVisible(true);
    scheduleHide(kIdleHideSeconds);
}

void ImmersiveOverlayController::scheduleHide(double delaySeconds) {
    // Comes before the pin check, so a pinned overlay is also rid of a hide scheduled earlier.
    cancelHide();
    if (!m_pinReasons.empty()) return;
    // The scheduler is shared and may outlive the controller, so the action must not rely on a
    // bare this.
    QPointer<ImmersiveOverlayController> self(this);
    m_hideToken = m_hideScheduler->schedule(delaySeconds, [self] {
        if (self) self->hideFired();
    });
}

void ImmersiveOverlayController::hideFired() {
    if (!m_pinReasons.empty()) return;
    // Cleared before the flag changes, so that an observer's new hide survives.
    const auto fired = std::exchange(m_hideToken, nullptr);
    setVisible(false);
}

void ImmersiveOverlayController::setPinned(PinReason reason, bool pinned) {
    if (!pinned) {
        releasePin(reason);
        return;
    }
    // Reasons form a set, not a count: pinning twice for one reason is undone by a single release.
    // The reason goes in before the change signal, so a hide that a listener asks for is refused.
    m_pinReasons.insert(reason);
    cancelHide();
    setVisible(true);
}

void ImmersiveOverlayController::releasePin(PinReason reason) {
    m_pinReasons.erase(reason);
    // With drag and menu both held, releasing drag changes nothing yet; releasing menu then starts
    // the 2.5 s. Releasing a reason that isn't held restarts the delay too, if no other pin
    // remains.
    if (m_pinReasons.empty()) scheduleHide(kIdleHideSeconds);
}

// The pin shows the overlay and holds off hiding during the switch; its release starts a full idle
// delay. Without a window or window system the overlay is still revealed.
void ImmersiveOverlayController::toggleNativeFullScreen() {
    setPinned(PinReason::nativeControl, true);
    if (m_attachedWindow && m_windowSystem) m_windowSystem->toggleFullScreen(*m_attachedWindow);
    releasePin(PinReason::nativeControl);
}

void ImmersiveOverlayController::setNativeFullScreen(bool nativeFullScreen, bool preserveImmersiveLayout) {
    setIsNativeFullScreen(nativeFullScreen);
    // The layout flag can hold just in full screen, so (false, true) stores false. The two setters
    // signal separately, and a listener to the first still reads the old layout flag.
    setPreservesImmersiveLayoutDuringNativeFullScreen(nativeFullScreen && preserveImmersiveLayout);
}

void ImmersiveOverlayController::attach(QObject* window) {
    if (m_attachedWindow.data() == window) return;
    removeMenuTracking();
    m_attachedWindow = window;
    installMenuTracking();
    reset();
}

void ImmersiveOverlayController::detach(QObject* window) {
    // A late detach from a window that has since been replaced must not disturb the current one.
    if (m_attachedWindow.data() != window) return;
    removeMenuTracking();
    m_attachedWindow = nullptr;
    reset();
}

void ImmersiveOverlayController::installMenuTracking() {
    if (!m_attachedWindow || !m_windowSystem) return;
    QPointer<ImmersiveOverlayController> self(this);
    m_menuTracking.clear();
    m_menuTracking.push_back(m_windowSystem->trackMenus(
        *m_attachedWindow,
        [self] {
            if (self) self->menuDidBeginTracking();
        },
        [self] {
            if (self) self->menuDidEndTracking();
        }));
}

void ImmersiveOverlayController::removeMenuTracking() { m_menuTracking.clear(); }

void ImmersiveOverlayController::menuDidBeginTracking() {
    if (!m_attachedWindow || !m_windowSystem || !m_windowSystem->isActiveWindow(*m_attachedWindow)) return;
    setPinned(PinReason::menu, true);
}

// Doesn't ask whether the window is active, so a menu that closes after its window lost focus
// still gives up its pin.
void ImmersiveOverlayController::menuDidEndTracking() { releasePin(PinReason::menu); }

std::string_view pinReasonName(ImmersiveOverlayController::PinReason reason) {
    using R = ImmersiveOverlayController::PinReason;
    switch (reason) {
    case R::pointer: return "pointer";
    case R::focus: return "focus";
    case R::drag: return "drag";
    case R::menu: return "menu";
    case R::scrub: return "scrub";
    case R::nativeControl: return "nativeControl";
    }
    return "pointer";
}

std::optional<ImmersiveOverlayController::PinReason> pinReasonFromName(std::string_view name) {
    using R = ImmersiveOverlayController::PinReason;
    // Matching goes through pinReasonName, so the spellings live in one place, but a new reason
    // must also join this list to be found. Case counts: "Menu" gives no reason.
    for (R reason : {R::pointer, R::focus, R::drag, R::menu, R::scrub, R::nativeControl})
        if (pinReasonName(reason) == name) return reason;
    return std::nullopt;
}

}  // namespace tovrin

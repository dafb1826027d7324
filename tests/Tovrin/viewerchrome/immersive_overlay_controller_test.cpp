/*
 * Drives an ImmersiveOverlayController with a hand-advanced clock and a fake window, so that
 * showing, pinning and the delayed hide can be checked at exact times. Pointer moves and reveals
 * show the overlay and schedule a hide, pins hold that hide back, and releasing the last pin
 * schedules it afresh. Most of the behaviour is written as scripts of steps replayed on a fresh
 * controller. Separate tests cover reset, window changes, full screen, lifetime and the scheduler
 * that runs on the Qt event loop.
 */
#include "Tovrin/viewerchrome/immersive_overlay_controller.h"
#include "Tovrin/viewerchrome/immersive_overlay_manual_drivers.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tovrin {
namespace {

using Pin = ImmersiveOverlayController::PinReason;

// One step of a script on the manual clock and window; `expect` checks the
// overlay at that point.
struct Step {
    enum Kind { move, exit, reveal, pin, release, at, menuBegin, menuEnd, windowActive, toggle, expect } kind;
    double x = 0, y = 0;     // move; at: the time; windowActive: x != 0
    Pin reason = Pin::pointer;
    bool visible = false;    // expect
    // No value means that no hide may be pending. It does not mean that the due time goes
    // unchecked.
    std::optional<double> pendingDue = std::nullopt;  // expect
};

Step moveTo(double x, double y) { return {Step::move, x, y}; }
Step at(double seconds) { return {Step::at, seconds}; }
Step pin(Pin reason) { return {Step::pin, 0, 0, reason}; }
Step release(Pin reason) { return {Step::release, 0, 0, reason}; }
// The due time has no default here, so a script that expects a visible overlay must say whether a
// hide is pending. hidden() defaults to none, and takes a time for the cases where a hide is
// scheduled although nothing is shown.
Step shown(std::optional<double> due) { return {Step::expect, 0, 0, Pin::pointer, true, due}; }
Step hidden(std::optional<double> due = std::nullopt) { return {Step::expect, 0, 0, Pin::pointer, false, due}; }
const Step kExit{Step::exit};
const Step kReveal{Step::reveal};
const Step kMenuBegin{Step::menuBegin};
const Step kMenuEnd{Step::menuEnd};
const Step kToggle{Step::toggle};
Step windowActive(bool active) { return {Step::windowActive, active ? 1.0 : 0.0}; }

struct Case {
    std::string name;
    std::vector<Step> steps;
};

// The coordinates in the scripts depend on this size. At a height of 600 the bottom band starts at
// 600 - 96 = 504, so 504 is inside and 503.9 is not. The corner reaches to 104 on both axes,
// inclusive.
constexpr QSizeF kViewer{800, 600};

// Due times are absolute. In the first case the move at 0 only arms, the move at 1 shows the
// overlay and sets the hide to 1 + 2.5 = 3.5; at 3.4 it is still visible and at 3.5 it is gone. An
// exit shortens the wait to 0.8: leaving at 1 gives 1.8. The next move then only stores a
// location, and the one after it shows again until 1.8 + 2.5 = 4.3.
TEST(ImmersiveOverlayController, BandsThresholdsAndPinsOnTheManualClock) {
    const std::vector<Case> cases{
        {"first move after reset only arms",
         {moveTo(10, 590), hidden(), at(1), moveTo(20, 590), shown(3.5), at(3.4), shown(3.5), at(3.5), hidden()}},
        {"a half-point step neither shows nor restarts the timer",
         {moveTo(10, 590), moveTo(10.5, 590), hidden(), moveTo(20, 590), shown(2.5), at(1), moveTo(20.5, 590),
          shown(2.5)}},
        {"exactly 0.75 counts as movement", {moveTo(300, 590), moveTo(300.75, 590), shown(2.5)}},
        {"y = 504 is in the bottom band of a 600 high viewer", {moveTo(300, 500), moveTo(300, 504), shown(2.5)}},
        {"y = 503.9 right of the corner is not", {moveTo(300, 500), moveTo(300, 503.9), hidden()}},
        {"x = 104, y = 104 is in the corner", {moveTo(300, 300), moveTo(104, 104), shown(2.5)}},
        {"x = 104.5, y = 50 is not", {moveTo(300, 300), moveTo(104.5, 50), hidden()}},
        {"a move in the middle shows nothing", {moveTo(300, 300), moveTo(400, 300), hidden()}},
        {"after an exit the next move only stores, the one after shows without re-arming",
         {moveTo(10, 590), moveTo(20, 590), shown(2.5), at(1), kExit, shown(1.8), at(1.8), hidden(), moveTo(30, 590),
          hidden(), moveTo(40, 590), shown(4.3)}},
        {"a scrub held 10 s keeps the overlay and it hides 2.5 s after the release",
         {kReveal, pin(Pin::scrub), shown(std::nullopt), at(10), shown(std::nullopt), release(Pin::scrub), shown(12.5),
          at(12.4), shown(12.5), at(12.5), hidden()}},
        {"pointer moves while pinned show but schedule nothing",
         {pin(Pin::pointer), moveTo(10, 590), moveTo(20, 590), shown(std::nullopt), kExit, shown(std::nullopt)}},
        {"two pins: releasing one schedules nothing, the second does",
         {pin(Pin::drag), pin(Pin::focus), release(Pin::drag), shown(std::nullopt), at(5), shown(std::nullopt),
          release(Pin::focus), shown(7.5)}},
        {"releasing a reason never pinned schedules a hide", {release(Pin::focus), hidden(2.5)}},
        {"reveal shows and restarts the idle delay", {kReveal, shown(2.5), at(2), kReveal, shown(4.5)}},
        {"a menu of the active window pins until it ends",
         {kMenuBegin, shown(std::nullopt), at(30), shown(std::nullopt), kMenuEnd, shown(32.5), at(32.5), hidden()}},
        {"a menu while the window is not active pins nothing; its end still schedules a hide",
         {windowActive(false), kMenuBegin, hidden(), kMenuEnd, hidden(2.5)}},
        {"a menu end does not release the other pins", {pin(Pin::scrub), kMenuBegin, kMenuEnd, shown(std::nullopt)}},
        {"toggling full screen ends with a hide pending", {kToggle, shown(2.5)}},
        {"toggling full screen under another pin leaves the pin", {pin(Pin::drag), kToggle, shown(std::nullopt)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new clock, window and controller for each case: the times count from 0, and no pin,
        // armed state or pending hide leaks from one script into the next.
        auto scheduler = std::make_shared<ManualImmersiveOverlayHideScheduler>();
        auto window = std::make_shared<ManualImmersiveOverlayWindowSystem>();
        ImmersiveOverlayController overlay(scheduler);
        overlay.setWindowSystem(window);
        QObject windowObject;
        overlay.attach(&windowObject);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const auto& step = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            switch (step.kind) {
            case Step::move: overlay.pointerMoved({step.x, step.y}, kViewer); break;
            case Step::exit: overlay.pointerExited(); break;
            case Step::reveal: overlay.reveal(); break;
            case Step::pin: overlay.setPinned(step.reason, true); break;
            case Step::release: overlay.setPinned(step.reason, false); break;
            // The argument is a point on the clock and not a span, so at(3.4) followed by at(3.5)
            // advances by 0.1.
            case Step::at: scheduler->advanceTo(step.x); break;
            case Step::menuBegin: window->beginMenu(); break;
            case Step::menuEnd: window->endMenu(); break;
            case Step::windowActive: window->setActive(step.x != 0); break;
            case Step::toggle: overlay.toggleNativeFullScreen(); break;
            case Step::expect:
                EXPECT_EQ(overlay.isVisible(), step.visible);
                // The due time comes from the scheduler and the flag from the controller. Checking
                // both catches a controller that forgets a hide still queued, or remembers one
                // that has already run.
                EXPECT_EQ(scheduler->pendingDueTime(), step.pendingDue);
                EXPECT_EQ(overlay.hasPendingHide(), step.pendingDue.has_value());
                break;
            }
        }
    }
}

TEST(ImmersiveOverlayController, ASmallStepStillBecomesTheLastLocation) {
    auto scheduler = std::make_shared<ManualImmersiveOverlayHideScheduler>();
    ImmersiveOverlayController overlay(scheduler);
    overlay.pointerMoved({10, 590}, kViewer);
    // Half a point is below the 0.75 that counts as movement, so nothing is shown or scheduled,
    // yet the stored location moves to 10.5.
    overlay.pointerMoved({10.5, 590}, kViewer);
    EXPECT_EQ(overlay.lastPointerLocation(), QPointF(10.5, 590));
    EXPECT_EQ(scheduler->scheduledCount(), 0);
    // Leaving forgets the location but keeps the overlay armed. That is why, in the scripts above,
    // the first move after an exit only stores and the second one shows.
    overlay.pointerExited();
    EXPECT_TRUE(overlay.isPointerArmed());
    EXPECT_FALSE(overlay.lastPointerLocation());
}

TEST(ImmersiveOverlayController, ResetHidesDisarmsUnpinsAndCancels) {
    auto scheduler = std::make_shared<ManualImmersiveOverlayHideScheduler>();
    ImmersiveOverlayController overlay(scheduler);
    int changes = 0;
    // Counts changes of visibility. The arming move, the pin and the release add nothing, so the
    // sequence ends at two: one for reveal() and one for reset().
    QObject::connect(&overlay, &ImmersiveOverlayController::changed, [&] { ++changes; });
    overlay.pointerMoved({10, 590}, kViewer);
    overlay.reveal();
    // Gives reset() something of each kind to undo: by now the overlay is armed, visible and
    // pinned.
    overlay.setPinned(Pin::scrub, true);
    overlay.setPinned(Pin::drag, false);  // a hide is pending only once no pin is left
    overlay.reset();
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_TRUE(overlay.pinReasons().empty());
    EXPECT_FALSE(overlay.isPointerArmed());
    EXPECT_FALSE(overlay.hasPendingHide());
    EXPECT_FALSE(scheduler->pendingDueTime());
    EXPECT_EQ(changes, 2);  // shown, hidden
    overlay.setVisible(false);
    EXPECT_EQ(changes, 2);  // an equal value is stored quietly
}

TEST(ImmersiveOverlayController, AttachAndDetachResetOnlyForAnotherWindow) {
    auto scheduler = std::make_shared<ManualImmersiveOverlayHideScheduler>();
    auto windows = std::make_shared<ManualImmersiveOverlayWindowSystem>();
    ImmersiveOverlayController overlay(scheduler);
    overlay.setWindowSystem(windows);
    QObject first, second;
    overlay.attach(&first);
    EXPECT_TRUE(windows->isTracking());
    overlay.reveal();
    // Attaching the window that is already attached must change nothing; a reset here would hide
    // an overlay in use.
    overlay.attach(&first);
    EXPECT_TRUE(overlay.isVisible());
    // A detach that names another window is ignored, so a late call for an old window cannot take
    // the current one away.
    overlay.detach(&second);
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.attachedWindow(), &first);
    // Moving straight to another window without a detach in between also resets, so the first
    // window's visibility does not carry over.
    overlay.attach(&second);
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_EQ(overlay.attachedWindow(), &second);
    overlay.reveal();
    overlay.detach(&second);
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_EQ(overlay.attachedWindow(), nullptr);
    EXPECT_FALSE(windows->isTracking());
    // Without a window menus pin nothing and full screen asks nobody.
    windows->beginMenu();
    // The direct call exercises the controller's own check for an attached window, whatever the
    // window system passes on once tracking has ended.
    overlay.menuDidBeginTracking();
    EXPECT_FALSE(overlay.isPinned(Pin::menu));
    overlay.toggleNativeFullScreen();
    EXPECT_EQ(windows->toggleCount(), 0);
}

TEST(ImmersiveOverlayController, FullScreenTogglesTheWindowUnderTheNativeControlPin) {
    auto scheduler = std::make_shared<ManualImmersiveOverlayHideScheduler>();
    ImmersiveOverlayController overlay(scheduler);
    // The pin is held only while the window toggles and is gone when toggleNativeFullScreen()
    // returns. It can therefore be observed only from inside the call, which is why this window
    // system looks back at the controller.
    struct Window final : ImmersiveOverlayWindowSystem {
        ImmersiveOverlayController* overlay = nullptr;
        std::vector<bool> pinnedWhileToggling;
        bool isActiveWindow(const QObject&) const override { return true; }
        void toggleFullScreen(QObject&) override {
            // Records true only if the pin is set and no hide is pending at that moment.
            pinnedWhileToggling.push_back(overlay->isPinned(Pin::nativeControl) && !overlay->hasPendingHide());
        }
        std::unique_ptr<ImmersiveOverlayMenuTracking> trackMenus(QObject&, std::function<void()>,
                                                                  std::function<void()>) override {
            // No menu is opened in this test, so both callbacks are dropped and there is no
            // tracking to hand back.
            return nullptr;
        }
    };
    auto window = std::make_shared<Window>();
    // Must be set before the toggle, because toggleFullScreen() dereferences it without a check.
    window->overlay = &overlay;
    overlay.setWindowSystem(window);
    QObject windowObject;
    overlay.attach(&windowObject);
    overlay.toggleNativeFullScreen();
    // Comparing the whole vector also proves that the window was toggled exactly once.
    EXPECT_EQ(window->pinnedWhileToggling, std::vector<bool>{true});
    EXPECT_FALSE(overlay.isPinned(Pin::nativeControl));
}

TEST(ImmersiveOverlayController, NativeFullScreenPreservesTheLayoutOnlyWhileFullScreen) {
    struct Row {
        bool fullScreen, preserve, expectPreserves;
    };
    for (const Row row : {Row{false, true, false}, Row{true, true, true}, Row{true, false, false},
                          Row{false, false, false}}) {
        ImmersiveOverlayController overlay(std::make_shared<ManualImmersiveOverlayHideScheduler>());
        // Each row starts from full screen with the layout preserved, so a row that expects false
        // has to clear a state that was really set. In the first row preserve is true without full
        // screen, and it must not count.
        overlay.setNativeFullScreen(true, true);
        overlay.setNativeFullScreen(row.fullScreen, row.preserve);
        EXPECT_EQ(overlay.isNativeFullScreen(), row.fullScreen);
        EXPECT_EQ(overlay.preservesImmersiveLayoutDuringNativeFullScreen(), row.expectPreserves)
            << row.fullScreen << row.preserve;
    }
}

TEST(ImmersiveOverlayController, APendingHideOutlivingItsControllerDoesNothing) {
    // The scheduler is declared outside the inner scope so that it outlives the controller.
    // reveal() leaves a hide due at 2.5, and advancing to 10 runs past that time after the
    // controller is destroyed.
    auto scheduler = std::make_shared<ManualImmersiveOverlayHideScheduler>();
    {
        ImmersiveOverlayController overlay(scheduler);
        overlay.reveal();
    }
    scheduler->advanceTo(10);  // must not touch the gone controller
    EXPECT_FALSE(scheduler->pendingDueTime());
}

TEST(ImmersiveOverlayController, PinReasonNamesRoundTrip) {
    for (Pin reason : {Pin::pointer, Pin::focus, Pin::drag, Pin::menu, Pin::scrub, Pin::nativeControl})
        EXPECT_EQ(pinReasonFromName(pinReasonName(reason)), reason);
    // An unknown name gives no value instead of falling back to some reason.
    EXPECT_FALSE(pinReasonFromName("hover"));
}

TEST(LiveImmersiveOverlayHideScheduler, RunsOnTheEventLoopUnlessCancelled) {
    LiveImmersiveOverlayHideScheduler scheduler;
    int ran = 0, cancelledRan = 0;
    // Even a delay of 0 has to go through the event loop, so a caller can store the returned
    // handle before the action runs.
    auto kept = scheduler.schedule(0, [&] { ++ran; });
    auto cancelled = scheduler.schedule(0, [&] { ++cancelledRan; });
    cancelled->cancel();
    // A second cancel on the same handle must be harmless.
    cancelled->cancel();
    EXPECT_EQ(ran, 0);  // never synchronously
    // Stops as soon as the kept action has run. The limit of 20 passes makes a scheduler that
    // never fires fail the test instead of hanging it.
    for (int i = 0; i < 20 && ran == 0; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Objects released with deleteLater() are not reliably destroyed by processEvents() alone, so
    // their deletion is forced before the counts are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(cancelledRan, 0);
}

}  // namespace
}  // namespace tovrin

/*
 * Runs the overlay controller against real QMenu popups and a real full-screen change, while hide
 * times are moved by hand through a manual scheduler. SetUp shows and activates the window before
 * attaching it, since the overlay reacts only to menus over the window that is active. Each test
 * then opens and hides menus or toggles full screen, and reads the result back as pins, visibility
 * and pending hides.
 */
#include "Tovrin/viewerchrome/immersive_overlay_controller.h"
#include "Tovrin/viewerchrome/immersive_overlay_manual_drivers.h"
#include "Tovrin/viewerchrome/viewerchrome_ui/immersive_overlay_window_system.h"
#include "tests/support/widget_harness.h"

#include <QMenu>
#include <QWidget>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using Pin = ImmersiveOverlayController::PinReason;

class ImmersiveOverlayWindowSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::useFixedFontAndLocale();
        m_window.resize(400, 300);
        ASSERT_TRUE(test::showActive(&m_window));
        m_overlay.setWindowSystem(std::make_shared<WidgetImmersiveOverlayWindowSystem>());
        m_overlay.attach(&m_window);
    }

    static bool popUp(QMenu& menu, QWidget& over) {
        menu.popup(over.mapToGlobal(over.rect().center()));
        return test::waitFor([&] { return menu.isVisible(); });
    }

    std::shared_ptr<ManualImmersiveOverlayHideScheduler> m_scheduler =
        std::make_shared<ManualImmersiveOverlayHideScheduler>();
    // Built from m_scheduler, so it must stay declared after it.
    ImmersiveOverlayController m_overlay{m_scheduler};
    QWidget m_window;
};

TEST_F(ImmersiveOverlayWindowSystemTest, AMenuShownOverTheViewerPinsTheOverlayUntilItHides) {
    QMenu menu(&m_window);
    menu.addAction("Copy");
    QMenu* more = menu.addMenu("More");
    more->addAction("Share");
    ASSERT_TRUE(popUp(menu, m_window));
    EXPECT_TRUE(m_overlay.isPinned(Pin::menu));
    EXPECT_TRUE(m_overlay.isVisible());
    EXPECT_FALSE(m_overlay.hasPendingHide());

    // A submenu folding away under its open parent ends nothing.
    ASSERT_TRUE(popUp(*more, m_window));
    more->hide();
    EXPECT_TRUE(m_overlay.isPinned(Pin::menu));
    // Time passing with the pin still held must not hide the overlay.
    m_scheduler->advanceBy(10);
    EXPECT_TRUE(m_overlay.isVisible());

    menu.hide();
    EXPECT_FALSE(m_overlay.isPinned(Pin::menu));
    // The idle time counts from the moment the menu hides. The 10 already advanced do not shorten
    // it, so the due time is the current time plus the full delay.
    EXPECT_EQ(m_scheduler->pendingDueTime(), m_scheduler->now() + ImmersiveOverlayController::kIdleHideSeconds);
    m_scheduler->advanceBy(ImmersiveOverlayController::kIdleHideSeconds);
    EXPECT_FALSE(m_overlay.isVisible());
}

TEST_F(ImmersiveOverlayWindowSystemTest, AMenuOfAnotherActiveWindowPinsNothing) {
    QWidget other;
    other.resize(200, 200);
    // Activating the second window takes activation from the attached one, which is why this menu
    // neither pins nor shows the overlay.
    ASSERT_TRUE(test::showActive(&other));
    QMenu menu(&other);
    menu.addAction("Copy");
    ASSERT_TRUE(popUp(menu, other));
    EXPECT_FALSE(m_overlay.isPinned(Pin::menu));
    EXPECT_FALSE(m_overlay.isVisible());
    menu.hide();
    // Its end still schedules the hide, as any end does.
    EXPECT_TRUE(m_overlay.hasPendingHide());
}

TEST_F(ImmersiveOverlayWindowSystemTest, DetachingStopsTheMenuTracking) {
    m_overlay.detach(&m_window);
    QMenu menu(&m_window);
    menu.addAction("Copy");
    ASSERT_TRUE(popUp(menu, m_window));
    EXPECT_FALSE(m_overlay.isPinned(Pin::menu));
    menu.hide();
    // After the detach even a menu's end schedules nothing, unlike the menu of another window in
    // the test above.
    EXPECT_FALSE(m_overlay.hasPendingHide());
}

TEST_F(ImmersiveOverlayWindowSystemTest, FullScreenTogglesTheAttachedWindow) {
    m_overlay.toggleNativeFullScreen();
    EXPECT_TRUE(test::waitFor([&] { return m_window.isFullScreen(); }));
    // Full screen leaves no lasting pin behind: by the time the window has changed, only the
    // ordinary idle hide is pending.
    EXPECT_FALSE(m_overlay.isPinned(Pin::nativeControl));
    EXPECT_TRUE(m_overlay.hasPendingHide());
    m_overlay.toggleNativeFullScreen();
    EXPECT_TRUE(test::waitFor([&] { return !m_window.isFullScreen(); }));
}

}  // namespace
}  // namespace tovrin

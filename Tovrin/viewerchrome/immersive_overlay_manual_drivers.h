#pragma once
// Drivers of the immersive overlay without real time or a real window: a
// hide scheduler on a clock that only moves when told, and a window whose
// activity, full screen and menus are set by hand. The dev tool's scripts
// and the tests use them.
//
//   auto scheduler = std::make_shared<ManualImmersiveOverlayHideScheduler>();
//   ImmersiveOverlayController overlay(scheduler);
//   overlay.reveal();
//   scheduler->advanceTo(2.5);   // the hide runs
//
// Main thread only.

#include "Tovrin/viewerchrome/immersive_overlay_controller.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tovrin {

class ManualImmersiveOverlayHideScheduler final : public ImmersiveOverlayHideScheduling {
public:
    std::shared_ptr<ImmersiveOverlayHideToken> schedule(double delaySeconds, std::function<void()> action) override;

    double now() const { return m_now; }
    // Runs every hide due by then, earliest first; time never goes back.
    void advanceTo(double seconds);
    void advanceBy(double seconds) { advanceTo(m_now + seconds); }
    // When the earliest hide not cancelled is due.
    std::optional<double> pendingDueTime() const;
    int scheduledCount() const { return m_scheduled; }

    struct Entry;

private:
    double m_now = 0;
    int m_scheduled = 0;
    std::vector<std::shared_ptr<Entry>> m_entries;
};

class ManualImmersiveOverlayWindowSystem final : public ImmersiveOverlayWindowSystem {
public:
    bool isActiveWindow(const QObject&) const override { return m_active; }
    void toggleFullScreen(QObject&) override;
    std::unique_ptr<ImmersiveOverlayMenuTracking> trackMenus(QObject& window, std::function<void()> began,
                                                              std::function<void()> ended) override;

    void setActive(bool active) { m_active = active; }
    bool isFullScreen() const { return m_fullScreen; }
    int toggleCount() const { return m_toggles; }
    bool isTracking() const;
    // A menu of any window opens or closes; reported only while tracked.
    void beginMenu();
    void endMenu();

    struct Tracking;

private:
    bool m_active = true;
    bool m_fullScreen = false;
    int m_toggles = 0;
    std::shared_ptr<Tracking> m_tracking;
};

}  // namespace tovrin

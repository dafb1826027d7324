#pragma once
// The main window's chrome around play mode: the toolbar hidden while an
// image or video viewer is in play mode (shown again while a sheet is up),
// the header back during full-screen transitions, and on the way out the
// window as it was before, its windowed frame too. A state machine over a
// PlayModeWindow; applies asked for in one turn run once, later, through
// the injected schedule.
//
//   VisualPlayModeWindowChromeAdapter adapter(
//       [](auto work) { QTimer::singleShot(0, qApp, std::move(work)); }, ToolbarDiagnostics::shared());
//   adapter.attach(window);
//   adapter.update(true, false);   // next turn: "chrome.windowedPlayMode hides toolbar"
//
// Of the window's chrome only the toolbar, the window state and the
// windowed frame can change under server-side decorations: the title,
// title bar, separator, buttons, full-size content and background dragging
// are listed in kUnsupportedBaselineFields and never applied.
//
// Main thread only.

#include "Tovrin/windowchrome/play_mode_window.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace tovrin {

class VisualPlayModeWindowChromeAdapter {
public:
    using Schedule = std::function<void(std::function<void()> work)>;

    // The window's chrome before play mode changed it; every restore goes back to it.
    struct Baseline {
        bool toolbarVisible = true;
        bool operator==(const Baseline&) const = default;
    };
    static constexpr std::array<std::string_view, 6> kUnsupportedBaselineFields{
        "titleVisibility",        "titlebarAppearsTransparent", "titlebarSeparatorStyle",
        "buttonVisibility",       "isMovableByWindowBackground", "hadFullSizeContentView"};

    VisualPlayModeWindowChromeAdapter(Schedule schedule, ToolbarDiagnostics& diagnostics);
    ~VisualPlayModeWindowChromeAdapter();
    VisualPlayModeWindowChromeAdapter(const VisualPlayModeWindowChromeAdapter&) = delete;
    VisualPlayModeWindowChromeAdapter& operator=(const VisualPlayModeWindowChromeAdapter&) = delete;

    // (native full screen on, keep the immersive layout); the coordinator
    // passes it to the overlay controller.
    std::function<void(bool nativeFullScreen, bool preserveImmersiveLayout)> onNativeFullScreenPresentationChange;

    // Stores both and schedules an apply, changed or not.
    void update(bool isActive, bool isRevealed);
    // A new window (restoring the old one first), or none. The same window again does nothing.
    void attach(std::shared_ptr<PlayModeWindow> window);
    // The window restored and left, observation ended, full screen reported off.
    void deactivate();
    // Brings the window to the state the flags ask for; nothing without a window.
    void apply();

    // The attached window while it exists.
    PlayModeWindow* window() const;
    const std::optional<Baseline>& baseline() const { return m_baseline; }
    bool isActive() const { return m_isActive; }
    bool isRevealed() const { return m_isRevealed; }
    bool isNativeFullScreen() const { return m_isNativeFullScreen; }
    bool isFullScreenSettled() const { return m_isFullScreenSettled; }
    bool hasAttachedSheet() const { return m_hasAttachedSheet; }
    bool isApplyPending() const { return m_applyPending; }
    const std::optional<QRect>& windowedFrameBeforeNativeFullScreen() const { return m_windowedFrame; }
    // How many applies found a window, for tests and the tool.
    int applyCount() const { return m_applyCount; }

private:
    void scheduleApply();
    void tearDown();
    void captureBaseline();
    void restoreBaseline(bool forget);
    void restoreHeader(bool syncsToolbar = true);
    void syncToolbar(bool visible, std::string_view reason);
    void installWindowObservers();
    bool shownToolbarVisibility() const { return !m_baseline || m_baseline->toolbarVisible; }
    void reportNativeFullScreen(bool on, bool preserve);

    Schedule m_schedule;
    ToolbarDiagnostics& m_diagnostics;
    std::shared_ptr<PlayModeWindow> m_window;
    std::optional<Baseline> m_baseline;
    bool m_isActive = false;
    bool m_isRevealed = false;
    bool m_isNativeFullScreen = false;
    bool m_isFullScreenSettled = false;
    std::optional<QRect> m_windowedFrame;
    std::unique_ptr<PlayModeWindowObservation> m_windowObservation;
    bool m_hasAttachedSheet = false;
    std::unique_ptr<PlayModeWindowObservation> m_toolbarObservation;
    bool m_applyPending = false;
    int m_applyCount = 0;
    // Scheduled work and window reports hold this weakly.
    std::shared_ptr<VisualPlayModeWindowChromeAdapter*> m_self;
};

}  // namespace tovrin

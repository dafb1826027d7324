/*
 * Decides when the window's toolbar is shown, from the play-mode flag, the attached sheet and the
 * phase of a full-screen change. update, attach and the end of a sheet only store state and
 * schedule an apply; full-screen reports and the start of a sheet act at once. Both ways end in
 * syncToolbar, the one place that changes the toolbar. The visibility from before play mode is
 * kept in m_baseline until it is restored in a windowed state or the window is left.
 */
#include "Tovrin/windowchrome/visual_play_mode_window_chrome_adapter.h"
#include "Tovrin/appstate/window/window_state.h"

#include <string>

namespace tovrin {

namespace {

// Runs the call on the adapter while it lives.
template <typename Call>
std::function<void()> whileAdapterLives(const std::shared_ptr<VisualPlayModeWindowChromeAdapter*>& self, Call call) {
    // m_self is the only lasting owner of the pointer cell and goes with the adapter, after which
    // queued work and late reports find nothing to lock and do nothing.
    return [weak = std::weak_ptr(self), call] {
        if (auto alive = weak.lock()) call(**alive);
    };
}

}  // namespace

VisualPlayModeWindowChromeAdapter::VisualPlayModeWindowChromeAdapter(Schedule schedule, ToolbarDiagnostics& diagnostics)
    : m_schedule(std::move(schedule)), m_diagnostics(diagnostics),
      m_self(std::make_shared<VisualPlayModeWindowChromeAdapter*>(this)) {}

VisualPlayModeWindowChromeAdapter::~VisualPlayModeWindowChromeAdapter() = default;

PlayModeWindow* VisualPlayModeWindowChromeAdapter::window() const {
    return m_window && m_window->object() ? m_window.get() : nullptr;
}

void VisualPlayModeWindowChromeAdapter::reportNativeFullScreen(bool on, bool preserve) {
    if (onNativeFullScreenPresentationChange) onNativeFullScreenPresentationChange(on, preserve);
}

void VisualPlayModeWindowChromeAdapter::update(bool isActive, bool isRevealed) {
    m_isActive = isActive;
    m_isRevealed = isRevealed;
    scheduleApply();
}

void VisualPlayModeWindowChromeAdapter::scheduleApply() {
    if (m_applyPending) return;
    // Set before handing the work over, so three updates in one turn queue one apply, which uses
    // the last flags.
    m_applyPending = true;
    m_schedule(whileAdapterLives(m_self, [](VisualPlayModeWindowChromeAdapter& adapter) {
        // Cleared before apply, so that a request made while it runs is queued again instead of
        // being dropped.
        adapter.m_applyPending = false;
        adapter.apply();
    }));
}

void VisualPlayModeWindowChromeAdapter::attach(std::shared_ptr<PlayModeWindow> window) {
    if (window && !window->object()) window.reset();
    bool nativeFullScreen = false;
    if (PlayModeWindow* current = this->window()) {
        if (window && window->object() == current->object()) return;
        if (!window) {
            tearDown();
            m_window.reset();
            m_toolbarObservation.reset();
            m_diagnostics.record("chrome.attach", std::nullopt, "");
        }
    } else {
        m_window.reset();
        if (!window) return;
    }
    if (window) {
        // Must come before m_window is replaced: the restore works through window(), and the old
        // baseline must not reach the new window.
        tearDown();
        m_window = std::move(window);
        m_toolbarObservation = m_window->observeToolbar(
            [weak = std::weak_ptr(m_self)](const std::optional<ToolbarFacts>& previous) {
                auto alive = weak.lock();
                if (!alive) return;
                if (PlayModeWindow* w = (*alive)->window()) (*alive)->m_diagnostics.toolbarChanged(w->facts(), previous);
            });
        m_diagnostics.record("chrome.attach", m_window->facts(), "");
        installWindowObservers();
        nativeFullScreen = m_window->isFullScreen();
    }
    m_isNativeFullScreen = nativeFullScreen;
    m_hasAttachedSheet = m_window && m_window->hasAttachedSheet();
    // A window attached in full screen sends no did report for it, so it counts as settled from
    // the start.
    m_isFullScreenSettled = nativeFullScreen;
    if (nativeFullScreen) reportNativeFullScreen(true, m_isActive);
    scheduleApply();
}

void VisualPlayModeWindowChromeAdapter::apply() {
    PlayModeWindow* w = window();
    if (!w) return;
    ++m_applyCount;
    // The flag is already true between the will and did reports, when the window itself may still
    // say it is windowed.
    const bool fullScreen = m_isNativeFullScreen || w->isFullScreen();
    if (m_isActive) {
        captureBaseline();
        // In play mode the toolbar shows only for a sheet, and only if it was visible before: a
        // baseline of hidden stays hidden.
        const bool toolbar = m_hasAttachedSheet && shownToolbarVisibility();
        if (fullScreen) {
            // Settled, the header's toolbar would only show to be hidden again at once.
            restoreHeader(!m_isFullScreenSettled);
            if (m_isFullScreenSettled) syncToolbar(toolbar, "fullScreen");
        } else {
            syncToolbar(toolbar, "windowedPlayMode");
        }
        return;
    }
    if (fullScreen)
        restoreHeader();
    else
        restoreBaseline(true);
}

void VisualPlayModeWindowChromeAdapter::captureBaseline() {
    PlayModeWindow* w = window();
    // The first capture stands. Once play mode has hidden the toolbar, a second one would read
    // "hidden" and the restore would leave it so.
    if (m_baseline || !w) return;
    // A window without a toolbar keeps "shown": a toolbar added later then appears.
    m_baseline = Baseline{!w->hasToolbar() || w->isToolbarVisible()};
}

void VisualPlayModeWindowChromeAdapter::restoreBaseline(bool forget) {
    if (window() && m_baseline) syncToolbar(m_baseline->toolbarVisible, "restore");
    if (forget) m_baseline.reset();
}

void VisualPlayModeWindowChromeAdapter::restoreHeader(bool syncsToolbar) {
    if (!m_baseline || !syncsToolbar) return;
    syncToolbar(m_baseline->toolbarVisible, "fullScreenHeader");
}

void VisualPlayModeWindowChromeAdapter::syncToolbar(bool visible, std::string_view reason) {
    PlayModeWindow* w = window();
    if (!w || !w->hasToolbar() || w->isToolbarVisible() == visible) return;
    std::string event = "chrome.";
    event += reason;
    event += visible ? " shows toolbar" : " hides toolbar";
    // Recorded before the change, so the logged facts show the toolbar as it was.
    m_diagnostics.record(event, w->facts(), "");
    w->setToolbarVisible(visible);
}

void VisualPlayModeWindowChromeAdapter::tearDown() {
    // The restore needs the window, so callers drop m_window only afterwards; they also deal with
    // m_toolbarObservation, which stays here.
    restoreBaseline(true);
    m_windowedFrame.reset();
    m_windowObservation.reset();
}

void VisualPlayModeWindowChromeAdapter::deactivate() {
    tearDown();
    reportNativeFullScreen(false, false);
    m_window.reset();
    // Nothing of the window is watched once the chrome has left it.
    m_toolbarObservation.reset();
    m_isActive = false;
    m_isRevealed = false;
    m_isNativeFullScreen = false;
    m_isFullScreenSettled = false;
}

void VisualPlayModeWindowChromeAdapter::installWindowObservers() {
    if (!window()) return;
    using Self = VisualPlayModeWindowChromeAdapter;
    PlayModeWindowEvents events;
    events.sheetWillBegin = whileAdapterLives(m_self, [](Self& a) {
        if (!a.window()) return;
        a.m_hasAttachedSheet = true;
        if (a.m_isActive) a.syncToolbar(a.shownToolbarVisibility(), "sheet");
    });
    events.sheetDidEnd = whileAdapterLives(m_self, [](Self& a) {
        a.m_hasAttachedSheet = false;
        // Deferred, so if another sheet begins before the apply runs, the flag is true again and
        // the toolbar does not flicker.
        a.scheduleApply();
    });
    events.willEnterFullScreen = whileAdapterLives(m_self, [](Self& a) {
        PlayModeWindow* w = a.window();
        if (!w) return;
        // Read now because by the did report the window may already fill the screen.
        a.m_windowedFrame = w->frame();
        a.m_isNativeFullScreen = true;
        a.m_isFullScreenSettled = false;
        a.reportNativeFullScreen(true, a.m_isActive);
        a.restoreHeader();
    });
    events.didEnterFullScreen = whileAdapterLives(m_self, [](Self& a) {
        a.m_isFullScreenSettled = true;
        a.apply();
    });
    events.willExitFullScreen = whileAdapterLives(m_self, [](Self& a) {
        if (!a.window()) return;
        // m_isNativeFullScreen stays true until the did report; an apply in between therefore
        // takes the full-screen branch and keeps the header.
        a.m_isFullScreenSettled = false;
        a.restoreHeader();
    });
    events.didExitFullScreen = whileAdapterLives(m_self, [](Self& a) {
        a.m_isNativeFullScreen = false;
        a.m_isFullScreenSettled = false;
        a.reportNativeFullScreen(false, false);
        a.apply();
        // Only a frame stored on entering is put back, for example 100,80 1200x800; a window
        // attached in full screen has none. The reset keeps it from serving a later exit.
        if (PlayModeWindow* w = a.window(); w && a.m_windowedFrame) w->setFrame(*a.m_windowedFrame);
        a.m_windowedFrame.reset();
    });
    m_windowObservation = window()->observe(std::move(events));
}

}  // namespace tovrin

// The library window's panes: the centre's width tier, the overlays, the
// toggles, what Escape closes, and the requests that open the settings window.
#include "Tovrin/appstate/window/window_state.h"

#include <cmath>

namespace tovrin {

// The tier comes from the centre's width alone once the layout's own minimum is ruled out; both
// bounds are inclusive, and the wide one is tested first.
AppPaneLayoutTier WindowState::centerWidthTier(const AppPaneLayout& layout) {
    // A window the layout already treats as minimum is minimum here too.
    if (layout.tier == AppPaneLayoutTier::minimum) return AppPaneLayoutTier::minimum;
    const double width = layout.centerLayoutWidth;
    // NaN fails both comparisons below and would end at minimum anyway; this makes that result
    // explicit.
    if (std::isnan(width)) return AppPaneLayoutTier::minimum;
    if (width >= kWideCenterWidth) return AppPaneLayoutTier::wide;
    if (width >= kCompactCenterWidth) return AppPaneLayoutTier::compact;
    return AppPaneLayoutTier::minimum;
}

// Runs with each new layout but calls a setter only for a value that differs, so an unchanged
// layout sets nothing.
void WindowState::updatePaneLayoutTier(const AppPaneLayout& layout) {
    const AppPaneLayoutTier tier = centerWidthTier(layout);
    if (tier != m_paneLayoutTier.get()) setPaneLayoutTier(tier);
    std::set<AppPane> overlays = layout.overlayPanes();
    if (overlays != m_effectivePaneOverlays.get()) setEffectivePaneOverlays(std::move(overlays));
}

void WindowState::toggleSidebar() {
    const bool shows = m_sidebarVisibility.get() == SidebarVisibility::hidden;
    setSidebarVisibility(shows ? SidebarVisibility::shown : SidebarVisibility::hidden);
    // Only showing moves the focus; hiding leaves it. With both panes floating, opening the
    // sidebar and then the inspector makes dismissiblePaneOverlay() return the inspector.
    if (shows && m_mostRecentlyFocusedPane.get() != AppPane::library) setMostRecentlyFocusedPane(AppPane::library);
}

void WindowState::toggleInspector() {
    const bool shows = m_inspectorVisibility.get() == InspectorVisibility::hidden;
    setInspectorVisibility(shows ? InspectorVisibility::shown : InspectorVisibility::hidden);
    if (shows && m_mostRecentlyFocusedPane.get() != AppPane::inspector) setMostRecentlyFocusedPane(AppPane::inspector);
}

// The overlay set alone is not enough, since a pane in it may be hidden: with both panes in the
// set, the sidebar hidden and the inspector shown, the result is the inspector.
std::optional<AppPane> WindowState::dismissiblePaneOverlay() const {
    const auto& overlays = m_effectivePaneOverlays.get();
    const bool library = overlays.contains(AppPane::library) && m_sidebarVisibility.get() == SidebarVisibility::shown;
    const bool inspector =
        overlays.contains(AppPane::inspector) && m_inspectorVisibility.get() == InspectorVisibility::shown;
    if (library && inspector) return m_mostRecentlyFocusedPane.get();
    if (library) return AppPane::library;
    if (inspector) return AppPane::inspector;
    return std::nullopt;
}

// Any pane other than the library takes the inspector branch.
void WindowState::hidePane(AppPane pane) {
    if (pane == AppPane::library)
        setSidebarVisibility(SidebarVisibility::hidden);
    else
        setInspectorVisibility(InspectorVisibility::hidden);
}

void WindowState::requestSettingsPresentation(SettingsPanel panel) {
    // Selected before the counter moves, so the panel is already in place when the request
    // changes.
    setSelectedSettingsPanel(panel);
    m_settingsPresentationRequest.increment();
}

}  // namespace tovrin

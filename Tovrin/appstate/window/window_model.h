#pragma once
// The library window's own state as the views see it: the sidebar and the
// inspector with their sections, the centre's tier and the floating panes,
// the transcript panel, and the settings and jobs windows' requests.
// WindowState implements it; a view takes a WindowModel& and includes this
// header only.
//
//   window.toggleInspector();
//   binder.bind(this, window, {WindowProperty::inspectorVisibility}, [&] { refresh(); });

#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/observation/property.h"
#include "Tovrin/panelayout/app_pane_layout.h"
#include "Tovrin/settings/settings_panel.h"

#include <cstdint>
#include <optional>
#include <set>

namespace tovrin {

// The ids changed() carries: one per observed property, in declaration order.
// The areas' ids are distinct (this area's from 1001, the desktop's after
// them), so one log of the whole state's changes reads without the area
// beside each id.
struct WindowProperty {
    enum Id : PropertyId {
        sidebarVisibility = 1001,
        isFavoritesLibrarySectionExpanded,
        isMonitoredLibrarySectionExpanded,
        isMomentWatchesLibrarySectionExpanded,
        isLocationsLibrarySectionExpanded,
        isCurrentLibrarySectionExpanded,
        inspectorVisibility,
        inspectorPreferredWidth,
        isInspectorInfoExpanded,
        isInspectorIntelligenceExpanded,
        isInspectorOutlineExpanded,
        isInspectorViewerExpanded,
        isInspectorProvenanceExpanded,
        isInspectorOutputExpanded,
        isInspectorPagesExpanded,
        paneLayoutTier,
        effectivePaneOverlays,
        mostRecentlyFocusedPane,
        transcriptSidebarVisibility,
        isSettingsPresented,
        settingsPresentationRequest,
        settingsDismissRequest,
        semanticSearchEnabled,
        selectedSettingsPanel,
        jobsPresentationRequest,
    };
};

class WindowModel : public ObservableObject {
    Q_OBJECT
public:
    // ---- The sidebar and its sections
    virtual SidebarVisibility sidebarVisibility() const = 0;
    virtual void setSidebarVisibility(SidebarVisibility value) = 0;
    virtual bool isFavoritesLibrarySectionExpanded() const = 0;
    virtual void setFavoritesLibrarySectionExpanded(bool value) = 0;
    virtual bool isMonitoredLibrarySectionExpanded() const = 0;
    virtual void setMonitoredLibrarySectionExpanded(bool value) = 0;
    virtual bool isMomentWatchesLibrarySectionExpanded() const = 0;
    virtual void setMomentWatchesLibrarySectionExpanded(bool value) = 0;
    virtual bool isLocationsLibrarySectionExpanded() const = 0;
    virtual void setLocationsLibrarySectionExpanded(bool value) = 0;
    virtual bool isCurrentLibrarySectionExpanded() const = 0;
    virtual void setCurrentLibrarySectionExpanded(bool value) = 0;

    // ---- The inspector and its sections
    virtual InspectorVisibility inspectorVisibility() const = 0;
    virtual void setInspectorVisibility(InspectorVisibility value) = 0;
    virtual double inspectorPreferredWidth() const = 0;
    virtual void setInspectorPreferredWidth(double value) = 0;
    virtual bool isInspectorInfoExpanded() const = 0;
    virtual void setInspectorInfoExpanded(bool value) = 0;
    virtual bool isInspectorIntelligenceExpanded() const = 0;
    virtual void setInspectorIntelligenceExpanded(bool value) = 0;
    virtual bool isInspectorOutlineExpanded() const = 0;
    virtual void setInspectorOutlineExpanded(bool value) = 0;
    virtual bool isInspectorViewerExpanded() const = 0;
    virtual void setInspectorViewerExpanded(bool value) = 0;
    virtual bool isInspectorProvenanceExpanded() const = 0;
    virtual void setInspectorProvenanceExpanded(bool value) = 0;
    virtual bool isInspectorOutputExpanded() const = 0;
    virtual void setInspectorOutputExpanded(bool value) = 0;
    virtual bool isInspectorPagesExpanded() const = 0;
    virtual void setInspectorPagesExpanded(bool value) = 0;

    // ---- The centre, the floating panes and the transcript panel
    virtual AppPaneLayoutTier paneLayoutTier() const = 0;
    virtual void setPaneLayoutTier(AppPaneLayoutTier value) = 0;
    virtual const std::set<AppPane>& effectivePaneOverlays() const = 0;
    virtual void setEffectivePaneOverlays(std::set<AppPane> value) = 0;
    virtual AppPane mostRecentlyFocusedPane() const = 0;
    virtual void setMostRecentlyFocusedPane(AppPane value) = 0;
    virtual TranscriptSidebarVisibility transcriptSidebarVisibility() const = 0;
    virtual void setTranscriptSidebarVisibility(TranscriptSidebarVisibility value) = 0;
    virtual void updatePaneLayoutTier(const AppPaneLayout& layout) = 0;
    virtual void toggleSidebar() = 0;
    virtual void toggleInspector() = 0;
    // The shown overlay Escape closes first; none without one.
    virtual std::optional<AppPane> dismissiblePaneOverlay() const = 0;
    virtual void hidePane(AppPane pane) = 0;
    virtual void toggleTranscriptSidebar() = 0;

    // ---- Settings and the jobs window
    virtual bool isSettingsPresented() const = 0;
    virtual void setSettingsPresented(bool value) = 0;
    virtual std::int64_t settingsPresentationRequest() const = 0;
    virtual void setSettingsPresentationRequest(std::int64_t value) = 0;
    virtual void incrementSettingsPresentationRequest() = 0;
    virtual std::int64_t settingsDismissRequest() const = 0;
    virtual void setSettingsDismissRequest(std::int64_t value) = 0;
    virtual void incrementSettingsDismissRequest() = 0;
    virtual bool semanticSearchEnabled() const = 0;
    virtual void setSemanticSearchEnabled(bool value) = 0;
    virtual SettingsPanel selectedSettingsPanel() const = 0;
    virtual void setSelectedSettingsPanel(SettingsPanel value) = 0;
    virtual std::int64_t jobsPresentationRequest() const = 0;
    virtual void setJobsPresentationRequest(std::int64_t value) = 0;
    virtual void requestSettingsPresentation(SettingsPanel panel) = 0;
    // One event-loop turn later, while the state lives.
    virtual void requestSettingsPresentation() = 0;
    virtual void requestSettingsDismissal() = 0;
    virtual void requestJobsPresentation() = 0;

    // ---- Two-way bindings, each through its setter
    virtual Property<bool>& bindableIsFavoritesLibrarySectionExpanded() = 0;
    virtual Property<bool>& bindableIsMonitoredLibrarySectionExpanded() = 0;
    virtual Property<bool>& bindableIsMomentWatchesLibrarySectionExpanded() = 0;
    virtual Property<bool>& bindableIsLocationsLibrarySectionExpanded() = 0;
    virtual Property<bool>& bindableIsCurrentLibrarySectionExpanded() = 0;
    virtual Property<bool>& bindableIsInspectorInfoExpanded() = 0;
    virtual Property<bool>& bindableIsInspectorIntelligenceExpanded() = 0;
    virtual Property<bool>& bindableIsInspectorOutlineExpanded() = 0;
    virtual Property<bool>& bindableIsInspectorViewerExpanded() = 0;
    virtual Property<bool>& bindableIsInspectorProvenanceExpanded() = 0;
    virtual Property<bool>& bindableIsInspectorOutputExpanded() = 0;
    virtual Property<bool>& bindableIsInspectorPagesExpanded() = 0;
    virtual Property<bool>& bindableSemanticSearchEnabled() = 0;
    virtual Property<SettingsPanel>& bindableSelectedSettingsPanel() = 0;

protected:
    using ObservableObject::ObservableObject;
};

}  // namespace tovrin

/*
 * Holds what the library, settings and jobs windows show or are asked to show, with one Property
 * member behind each value. Getters read that member, and setters and the bindable references
 * write to the same one, so a change takes one path whichever way it comes in. Many members carry
 * a follow-up: the library and most inspector sections get theirs from
 * StatePreferences::writesBack, while the visibilities of the sidebar, inspector and transcript
 * panel, the width and two settings name a DidSet method of this class. Requests to other windows
 * are counters that grow, not flags. The preferences reference has to be bound before the
 * properties are built, because their initialisers use it.
 */
#pragma once
// The library window's own state: the sidebar and the inspector with their
// sections, the centre's width tier and the floating panes, the settings
// window's requests and choices, and the jobs window's request. The message
// the window shows and the desktop's services are the desktop area's
// (desktop_state.h). Among the lowest areas of the application state: it
// needs no other.
//
//   WindowState window(preferences);
//   window.toggleInspector();                 // shown, and marked the pane focused last
//   window.setInspectorPreferredWidth(900);   // limited to 400, then the key is written
//
// Every observed property follows the setter rule of Property; its changes
// come as changed(WindowProperty::...). Main thread only.

#include "Tovrin/appstate/area/state_area.h"
#include "Tovrin/appstate/values/app_state_preferences.h"
#include "Tovrin/appstate/window/window_model.h"
#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/panelayout/app_pane_layout.h"
#include "Tovrin/settings/settings_panel.h"

#include <cstdint>
#include <optional>
#include <set>

namespace tovrin {

// The properties hold *this and the follow-ups hold this, so the object must stay at one address
// for its whole life. As a QObject it cannot be copied or moved, which keeps that true.
class WindowState final : public WindowModel {
    Q_OBJECT
public:
    // A stored preference is found by the exact text of its key, so changing this string leaves a
    // choice saved under the old text unread.
    static constexpr const char* kSemanticSearchEnabledKey = "preferences.semanticSearchEnabled";
    // Also the start value of m_inspectorPreferredWidth. Keep it between the two limits below, as
    // 280 is between 240 and 400, so that the untouched width is one the limits allow.
    static constexpr double kDefaultInspectorWidth = 280;
    static constexpr double kMinimumInspectorWidth = 240;
    static constexpr double kMaximumInspectorWidth = 400;
    // Both bounds belong to the tier above them: 1150 is wide and 1149 compact, 630 is compact and
    // 629 minimum. The wide bound must stay the larger of the two, or no width would be left for
    // compact.
    static constexpr double kWideCenterWidth = 1150;
    static constexpr double kCompactCenterWidth = 630;

    // Keeps a reference to preferences and takes no ownership, so that object must outlive this
    // one. The member initialisers already call into it, so it must be fully usable when it is
    // passed in.
    explicit WindowState(StatePreferences& preferences, QObject* parent = nullptr);

    // ---- Sidebar, inspector and panes

    SidebarVisibility sidebarVisibility() const override { return m_sidebarVisibility.get(); }
    void setSidebarVisibility(SidebarVisibility value) override { m_sidebarVisibility.set(value); }
    bool isFavoritesLibrarySectionExpanded() const override { return m_isFavoritesLibrarySectionExpanded.get(); }
    void setFavoritesLibrarySectionExpanded(bool value) override { m_isFavoritesLibrarySectionExpanded.set(value); }
    bool isMonitoredLibrarySectionExpanded() const override { return m_isMonitoredLibrarySectionExpanded.get(); }
    void setMonitoredLibrarySectionExpanded(bool value) override { m_isMonitoredLibrarySectionExpanded.set(value); }
    bool isMomentWatchesLibrarySectionExpanded() const override
        { return m_isMomentWatchesLibrarySectionExpanded.get(); }
    void setMomentWatchesLibrarySectionExpanded(bool value) override
        { m_isMomentWatchesLibrarySectionExpanded.set(value); }
    bool isLocationsLibrarySectionExpanded() const override { return m_isLocationsLibrarySectionExpanded.get(); }
    void setLocationsLibrarySectionExpanded(bool value) override { m_isLocationsLibrarySectionExpanded.set(value); }
    bool isCurrentLibrarySectionExpanded() const override { return m_isCurrentLibrarySectionExpanded.get(); }
    void setCurrentLibrarySectionExpanded(bool value) override { m_isCurrentLibrarySectionExpanded.set(value); }
    InspectorVisibility inspectorVisibility() const override { return m_inspectorVisibility.get(); }
    void setInspectorVisibility(InspectorVisibility value) override { m_inspectorVisibility.set(value); }
    double inspectorPreferredWidth() const override { return m_inspectorPreferredWidth.get(); }
    // Hands the value on unchanged, so 900 reaches the property as 900. The limits are applied by
    // the follow-up inspectorPreferredWidthDidSet, not here.
    void setInspectorPreferredWidth(double value) override { m_inspectorPreferredWidth.set(value); }
    bool isInspectorInfoExpanded() const override { return m_isInspectorInfoExpanded.get(); }
    void setInspectorInfoExpanded(bool value) override { m_isInspectorInfoExpanded.set(value); }
    bool isInspectorIntelligenceExpanded() const override { return m_isInspectorIntelligenceExpanded.get(); }
    void setInspectorIntelligenceExpanded(bool value) override { m_isInspectorIntelligenceExpanded.set(value); }
    bool isInspectorOutlineExpanded() const override { return m_isInspectorOutlineExpanded.get(); }
    void setInspectorOutlineExpanded(bool value) override { m_isInspectorOutlineExpanded.set(value); }
    bool isInspectorViewerExpanded() const override { return m_isInspectorViewerExpanded.get(); }
    void setInspectorViewerExpanded(bool value) override { m_isInspectorViewerExpanded.set(value); }
    bool isInspectorProvenanceExpanded() const override { return m_isInspectorProvenanceExpanded.get(); }
    void setInspectorProvenanceExpanded(bool value) override { m_isInspectorProvenanceExpanded.set(value); }
    bool isInspectorOutputExpanded() const override { return m_isInspectorOutputExpanded.get(); }
    void setInspectorOutputExpanded(bool value) override { m_isInspectorOutputExpanded.set(value); }
    bool isInspectorPagesExpanded() const override { return m_isInspectorPagesExpanded.get(); }
    void setInspectorPagesExpanded(bool value) override { m_isInspectorPagesExpanded.set(value); }
    AppPaneLayoutTier paneLayoutTier() const override { return m_paneLayoutTier.get(); }
    void setPaneLayoutTier(AppPaneLayoutTier value) override { m_paneLayoutTier.set(value); }
    // Returns a reference into the property, not a copy. A caller that changes the overlays while
    // it walks them, for example through updatePaneLayoutTier, should take a copy first.
    const std::set<AppPane>& effectivePaneOverlays() const override { return m_effectivePaneOverlays.get(); }
    // Taken by value and then moved, so a caller with a temporary set pays for no copy.
    void setEffectivePaneOverlays(std::set<AppPane> value) override { m_effectivePaneOverlays.set(std::move(value)); }
    AppPane mostRecentlyFocusedPane() const override { return m_mostRecentlyFocusedPane.get(); }
    void setMostRecentlyFocusedPane(AppPane value) override { m_mostRecentlyFocusedPane.set(value); }
    TranscriptSidebarVisibility transcriptSidebarVisibility() const override
        { return m_transcriptSidebarVisibility.get(); }
    void setTranscriptSidebarVisibility(TranscriptSidebarVisibility value) override
        { m_transcriptSidebarVisibility.set(value); }

    // The centre's tier: minimum when the layout's own tier is; else from
    // centerLayoutWidth (1150 and up wide, 630 and up compact, less or NaN
    // minimum). Pure.
    static AppPaneLayoutTier centerWidthTier(const AppPaneLayout& layout);
    // The window's pane layout, first computed or changed: paneLayoutTier and
    // effectivePaneOverlays follow, each only when it differs.
    void updatePaneLayoutTier(const AppPaneLayout& layout) override;
    // The other visibility; a pane shown marks itself most recently focused.
    void toggleSidebar() override;
    void toggleInspector() override;
    // The overlay Escape closes first: of the shown overlays (overlay and
    // visible), the one focused last when both are, else the one; none without.
    std::optional<AppPane> dismissiblePaneOverlay() const override;
    // The pane's visibility becomes hidden through its setter.
    void hidePane(AppPane pane) override;
    // Shows a hidden transcript panel and hides a shown one (stored).
    void toggleTranscriptSidebar() override;

    // ---- Settings and the jobs window

    bool isSettingsPresented() const override { return m_isSettingsPresented.get(); }
    // Records whether the settings window is on screen; it does not open or close it. Whoever
    // shows or closes that window must keep this true to fact, since requestSettingsDismissal does
    // nothing while it is false.
    void setSettingsPresented(bool value) override { m_isSettingsPresented.set(value); }
    // A counter and not a flag, so that asking twice is two changes, 0 to 1 to 2, where a flag
    // already true would stay the same. Observers should react to the change and read no meaning
    // into the number.
    std::int64_t settingsPresentationRequest() const override { return m_settingsPresentationRequest.get(); }
    void setSettingsPresentationRequest(std::int64_t value) override { m_settingsPresentationRequest.set(value); }
    void incrementSettingsPresentationRequest() override { m_settingsPresentationRequest.increment(); }
    std::int64_t settingsDismissRequest() const override { return m_settingsDismissRequest.get(); }
    void setSettingsDismissRequest(std::int64_t value) override { m_settingsDismissRequest.set(value); }
    // Grows the counter whether or not the settings window is shown. The check of
    // isSettingsPresented belongs to requestSettingsDismissal, so callers that want it go through
    // that method.
    void incrementSettingsDismissRequest() override { m_settingsDismissRequest.increment(); }
    bool semanticSearchEnabled() const override { return m_semanticSearchEnabled.get(); }
    void setSemanticSearchEnabled(bool value) override { m_semanticSearchEnabled.set(value); }
    SettingsPanel selectedSettingsPanel() const override { return m_selectedSettingsPanel.get(); }
    void setSelectedSettingsPanel(SettingsPanel value) override { m_selectedSettingsPanel.set(value); }
    std::int64_t jobsPresentationRequest() const override { return m_jobsPresentationRequest.get(); }
    void setJobsPresentationRequest(std::int64_t value) override { m_jobsPresentationRequest.set(value); }

    // The panel is selected (and stored), then settingsPresentationRequest
    // grows by one: every request notifies.
    void requestSettingsPresentation(SettingsPanel panel) override;
    // settingsPresentationRequest grows one event-loop turn later, while the state lives.
    void requestSettingsPresentation() override;
    // Asks the settings window to close when it is shown; otherwise nothing.
    void requestSettingsDismissal() override;
    // Adds one through the setter, so observers always hear of it.
    void requestJobsPresentation() override;

    // ---- Two-way bindings of the views, each through its setter

    Property<bool>& bindableIsFavoritesLibrarySectionExpanded() override { return m_isFavoritesLibrarySectionExpanded; }
    Property<bool>& bindableIsMonitoredLibrarySectionExpanded() override { return m_isMonitoredLibrarySectionExpanded; }
    Property<bool>& bindableIsMomentWatchesLibrarySectionExpanded() override
        { return m_isMomentWatchesLibrarySectionExpanded; }
    Property<bool>& bindableIsLocationsLibrarySectionExpanded() override { return m_isLocationsLibrarySectionExpanded; }
    Property<bool>& bindableIsCurrentLibrarySectionExpanded() override { return m_isCurrentLibrarySectionExpanded; }
    Property<bool>& bindableIsInspectorInfoExpanded() override { return m_isInspectorInfoExpanded; }
    Property<bool>& bindableIsInspectorIntelligenceExpanded() override { return m_isInspectorIntelligenceExpanded; }
    Property<bool>& bindableIsInspectorOutlineExpanded() override { return m_isInspectorOutlineExpanded; }
    Property<bool>& bindableIsInspectorViewerExpanded() override { return m_isInspectorViewerExpanded; }
    Property<bool>& bindableIsInspectorProvenanceExpanded() override { return m_isInspectorProvenanceExpanded; }
    Property<bool>& bindableIsInspectorOutputExpanded() override { return m_isInspectorOutputExpanded; }
    Property<bool>& bindableIsInspectorPagesExpanded() override { return m_isInspectorPagesExpanded; }
    Property<bool>& bindableSemanticSearchEnabled() override { return m_semanticSearchEnabled; }
    Property<SettingsPanel>& bindableSelectedSettingsPanel() override { return m_selectedSettingsPanel; }

private:
    // The follow-ups named in the initialisers below. Each takes the value held before the change,
    // by const reference to the property's own type, so changing a property's type means changing
    // its follow-up's parameter too. The new value is read from the member.
    void sidebarVisibilityDidSet(const SidebarVisibility& previous);
    void inspectorVisibilityDidSet(const InspectorVisibility& previous);
    // The limits of 240 and 400 and the writing of the key both depend on this one, because the
    // setter and the start value go straight to the property.
    void inspectorPreferredWidthDidSet(const double& previous);
    void transcriptSidebarVisibilityDidSet(const TranscriptSidebarVisibility& previous);
    void semanticSearchEnabledDidSet(const bool& previous);
    void selectedSettingsPanelDidSet(const SettingsPanel& previous);

    // Must stay declared above the properties. Members are initialised in the order of
    // declaration, and the initialisers below call m_preferences.writesBack, so moving this line
    // down would make them use a reference that is not bound yet.
    StatePreferences& m_preferences;

    // *this is handed over while the object is still being built: the base is complete by then,
    // but the members declared further down are not. A follow-up that ran this early could
    // therefore touch members that do not exist yet.
    Property<SidebarVisibility> m_sidebarVisibility{*this, WindowProperty::sidebarVisibility, SidebarVisibility::shown,
                                                    followUp(this, &WindowState::sidebarVisibilityDidSet)};
    // The property names itself in its own initialiser. At that moment only its address can be
    // used, not its value, so writesBack must not read it until later. A new section copied from
    // this block needs the member (twice), the WindowProperty and the key changed together; a name
    // left over would store one section's state under another's key or announce the wrong
    // property.
    Property<bool> m_isFavoritesLibrarySectionExpanded{
        *this, WindowProperty::isFavoritesLibrarySectionExpanded, true,
        m_preferences.writesBack(m_isFavoritesLibrarySectionExpanded, kLibraryFavoritesExpandedKey)};
    Property<bool> m_isMonitoredLibrarySectionExpanded{
        *this, WindowProperty::isMonitoredLibrarySectionExpanded, true,
        m_preferences.writesBack(m_isMonitoredLibrarySectionExpanded, kLibraryMonitoredExpandedKey)};
    Property<bool> m_isMomentWatchesLibrarySectionExpanded{
        *this, WindowProperty::isMomentWatchesLibrarySectionExpanded, true,
        m_preferences.writesBack(m_isMomentWatchesLibrarySectionExpanded, kLibraryMomentWatchesExpandedKey)};
    Property<bool> m_isLocationsLibrarySectionExpanded{
        *this, WindowProperty::isLocationsLibrarySectionExpanded, true,
        m_preferences.writesBack(m_isLocationsLibrarySectionExpanded, kLibraryLocationsExpandedKey)};
    Property<bool> m_isCurrentLibrarySectionExpanded{
        *this, WindowProperty::isCurrentLibrarySectionExpanded, true,
        m_preferences.writesBack(m_isCurrentLibrarySectionExpanded, kLibraryCurrentExpandedKey)};
    // Uses a method of this class where the sections use writesBack, so what happens after a
    // change is decided in inspectorVisibilityDidSet.
    Property<InspectorVisibility> m_inspectorVisibility{*this, WindowProperty::inspectorVisibility,
                                                        InspectorVisibility::shown,
                                                        followUp(this, &WindowState::inspectorVisibilityDidSet)};
    Property<double> m_inspectorPreferredWidth{*this, WindowProperty::inspectorPreferredWidth, kDefaultInspectorWidth,
                                               followUp(this, &WindowState::inspectorPreferredWidthDidSet)};
    Property<bool> m_isInspectorInfoExpanded{*this, WindowProperty::isInspectorInfoExpanded, true,
                                             m_preferences.writesBack(m_isInspectorInfoExpanded, kInspectorInfoExpandedKey)};
    Property<bool> m_isInspectorIntelligenceExpanded{
        *this, WindowProperty::isInspectorIntelligenceExpanded, true,
        m_preferences.writesBack(m_isInspectorIntelligenceExpanded, kInspectorIntelligenceExpandedKey)};
    Property<bool> m_isInspectorOutlineExpanded{
        *this, WindowProperty::isInspectorOutlineExpanded, true,
        m_preferences.writesBack(m_isInspectorOutlineExpanded, kInspectorOutlineExpandedKey)};
    Property<bool> m_isInspectorViewerExpanded{
        *this, WindowProperty::isInspectorViewerExpanded, true,
        m_preferences.writesBack(m_isInspectorViewerExpanded, kInspectorViewerExpandedKey)};
    Property<bool> m_isInspectorProvenanceExpanded{
        *this, WindowProperty::isInspectorProvenanceExpanded, true,
        m_preferences.writesBack(m_isInspectorProvenanceExpanded, kInspectorProvenanceExpandedKey)};
    Property<bool> m_isInspectorOutputExpanded{
        *this, WindowProperty::isInspectorOutputExpanded, true,
        m_preferences.writesBack(m_isInspectorOutputExpanded, kInspectorOutputExpandedKey)};
    // Has no follow-up, unlike the sections above, so a change is announced but no preference is
    // written from here. A new WindowState starts with it expanded until something sets it.
    Property<bool> m_isInspectorPagesExpanded{*this, WindowProperty::isInspectorPagesExpanded, true};
    // Wide is a placeholder until the first updatePaneLayoutTier call delivers a computed layout.
    // If that layout is wide too, the tier does not differ and no change is announced for it.
    Property<AppPaneLayoutTier> m_paneLayoutTier{*this, WindowProperty::paneLayoutTier, AppPaneLayoutTier::wide};
    // Starts empty, so dismissiblePaneOverlay has nothing to offer before a layout has been
    // delivered.
    Property<std::set<AppPane>> m_effectivePaneOverlays{*this, WindowProperty::effectivePaneOverlays};
    // The start value settles a tie: if the sidebar and the inspector both float and are visible
    // before either was focused, Escape closes the inspector first. With the inspector hidden, the
    // next Escape finds only the sidebar.
    Property<AppPane> m_mostRecentlyFocusedPane{*this, WindowProperty::mostRecentlyFocusedPane, AppPane::inspector};
    // Starts hidden, where the sidebar and the inspector start shown, so the first toggle of an
    // untouched state opens the panel.
    Property<TranscriptSidebarVisibility> m_transcriptSidebarVisibility{
        *this, WindowProperty::transcriptSidebarVisibility, TranscriptSidebarVisibility::hidden,
        followUp(this, &WindowState::transcriptSidebarVisibilityDidSet)};
    // False until the settings window reports itself, so a dismissal requested before that leaves
    // settingsDismissRequest at 0.
    Property<bool> m_isSettingsPresented{*this, WindowProperty::isSettingsPresented, false};
    // No follow-up writes the request counters to the preferences, so they begin at 0 with each
    // new state and a request does not survive a restart.
    Property<std::int64_t> m_settingsPresentationRequest{*this, WindowProperty::settingsPresentationRequest, 0};
    Property<std::int64_t> m_settingsDismissRequest{*this, WindowProperty::settingsDismissRequest, 0};
    Property<bool> m_semanticSearchEnabled{*this, WindowProperty::semanticSearchEnabled, true,
                                           followUp(this, &WindowState::semanticSearchEnabledDidSet)};
    // The panel an untouched state opens on. Because requestSettingsPresentation(panel) selects
    // before it counts, an observer of the counter already finds the new panel here.
    Property<SettingsPanel> m_selectedSettingsPanel{*this, WindowProperty::selectedSettingsPanel,
                                                    SettingsPanel::transcription,
                                                    followUp(this, &WindowState::selectedSettingsPanelDidSet)};
    Property<std::int64_t> m_jobsPresentationRequest{*this, WindowProperty::jobsPresentationRequest, 0};
};

}  // namespace tovrin

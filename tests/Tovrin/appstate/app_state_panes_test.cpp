// The window's panes as the state keeps them: the centre's tier, the
// overlays Escape closes, the toggles and the settings window's requests.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_navigation.h"
#include "Tovrin/appstate/values/app_state_preferences.h"
#include "Tovrin/appstate/window/window_state.h"

#include "tests/support/app_state_changes.h"
#include "tests/support/area_stack.h"
#include "tests/support/app_state_services.h"
#include "tests/support/temp_folder.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

namespace tovrin {
namespace panes_test {


// The window area alone, over the areas it stands on.
class WindowPanesTest : public ::testing::Test {
protected:
    // The properties announced while the body runs, in order.
    std::vector<PropertyId> changes(const std::function<void()>& body) {
        // Holds one entry per announcement, repeats included, so a test can check both the order
        // of the ids and how often each one came.
        std::vector<PropertyId> seen;
        // Declared after `seen` and so destroyed before it: a callback bound to this context
        // cannot outlive the vector it appends to.
        QObject context;
        test::onStateChanges(m_stack.observableParts(), &context, [&](PropertyId id) { seen.push_back(id); });
        // The listener is in place before the body runs, and the list is returned right after it,
        // so what counts is what is announced during the call itself.
        body();
        return seen;
    }

    // The order of these members matters: the services take their paths from the folder and the
    // stack takes the services' inputs. Destruction runs the other way, so the folder goes last.
    test::TempFolder m_folder;
    test::AppStateServices m_services{
        m_folder / "support", m_folder / "config", {.withLibrary = false, .withVisualSearch = false, .takesLease = false}};
    test::AreaStack m_stack{m_services.inputs, test::AreaStack::Top::window};
};

// What needs the whole state: the settings window opened from the locations.
class AppStatePanesTest : public ::testing::Test {
protected:
    // The properties announced while the body runs, in order.
    std::vector<PropertyId> changes(const std::function<void()>& body) {
        std::vector<PropertyId> seen;
        QObject context;
        // Listens to the whole state here, where the fixture above listens to the parts of its
        // area stack.
        test::onStateChanges(*m_state, &context, [&](PropertyId id) { seen.push_back(id); });
        body();
        return seen;
    }

    test::TempFolder m_folder;
    test::AppStateServices m_services{
        m_folder / "support", m_folder / "config", {.withLibrary = false, .withVisualSearch = false, .takesLease = false}};
    // Declared last, so the state is destroyed before the services it was made from and before
    // their folder.
    std::unique_ptr<AppState> m_state = m_services.makeState();
};

// With the defaults both side panes are inline, so a test that passes a width alone describes a
// window without overlays.
AppPaneLayout layout(double centerWidth, AppPaneLayoutTier tier = AppPaneLayoutTier::wide,
                     AppPanePlacement library = AppPanePlacement::inline_,
                     AppPanePlacement inspector = AppPanePlacement::inline_) {
    AppPaneLayout value;
    value.tier = tier;
    value.centerLayoutWidth = centerWidth;
    value.libraryPlacement = library;
    value.inspectorPlacement = inspector;
    return value;
}

// The width decides the tier: wide from 1150, compact from 630, minimum below that. Of the
// layout's own tiers, minimum alone overrides it: at 5000 a compact layout still gives wide, while
// a minimum layout stays minimum.
TEST_F(WindowPanesTest, TheTierFollowsTheCentreWidthAndTheLayoutsOwnMinimum) {
    struct Case {
        double width;
        AppPaneLayoutTier layoutTier;
        AppPaneLayoutTier tier;
    };
    // NaN compares false with every bound, yet it has to end in a definite tier; the table expects
    // the same one as for a width of 0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {1150, AppPaneLayoutTier::wide, AppPaneLayoutTier::wide},
        {1149.9, AppPaneLayoutTier::wide, AppPaneLayoutTier::compact},
        {630, AppPaneLayoutTier::wide, AppPaneLayoutTier::compact},
        {629, AppPaneLayoutTier::compact, AppPaneLayoutTier::minimum},
        {0, AppPaneLayoutTier::wide, AppPaneLayoutTier::minimum},
        {nan, AppPaneLayoutTier::wide, AppPaneLayoutTier::minimum},
        {5000, AppPaneLayoutTier::compact, AppPaneLayoutTier::wide},
        {5000, AppPaneLayoutTier::minimum, AppPaneLayoutTier::minimum},
    };
    for (const Case& c : cases) {
        // The pure rule and the stored tier are checked with the same row. The window is kept
        // between rows, so the step from NaN to 5000 also shows that it gets back from minimum to
        // wide.
        EXPECT_EQ(WindowState::centerWidthTier(layout(c.width, c.layoutTier)), c.tier) << c.width;
        m_stack.window().updatePaneLayoutTier(layout(c.width, c.layoutTier));
        EXPECT_EQ(m_stack.window().paneLayoutTier(), c.tier) << c.width;
    }
}

TEST_F(WindowPanesTest, OnlyAChangedTierOrOverlaySetIsAnnounced) {
    // A width of 1200 with inline panes gives wide and no overlays, which is what a new window
    // already holds, so nothing is announced.
    EXPECT_EQ(changes([&] { m_stack.window().updatePaneLayoutTier(layout(1200)); }), std::vector<PropertyId>{});
    // 700 lies between 630 and 1150, so the tier becomes compact. The library is placed as an
    // overlay and the inspector is hidden, which keeps the inspector out of the overlay set.
    const auto overlaid = layout(700, AppPaneLayoutTier::compact, AppPanePlacement::overlay, AppPanePlacement::hidden);
    // One update changes both values; each is announced once, the tier before the overlays.
    EXPECT_EQ(changes([&] { m_stack.window().updatePaneLayoutTier(overlaid); }),
              (std::vector<PropertyId>{WindowProperty::paneLayoutTier, WindowProperty::effectivePaneOverlays}));
    EXPECT_EQ(m_stack.window().effectivePaneOverlays(), std::set<AppPane>{AppPane::library});
    EXPECT_EQ(changes([&] { m_stack.window().updatePaneLayoutTier(overlaid); }), std::vector<PropertyId>{});
}

// A pane can be dismissed when it is both an overlay and shown. If the pane focused last
// qualifies, it is the one; otherwise the other pane is taken if it qualifies, and if neither does
// there is no result.
TEST_F(WindowPanesTest, EscapeClosesTheShownOverlayFocusedLast) {
    struct Case {
        std::set<AppPane> overlays;
        bool sidebarShown;
        bool inspectorShown;
        AppPane focused;
        std::optional<AppPane> dismissed;
    };
    // In the third row the library has the focus but is no overlay, and in the fourth it is an
    // overlay but hidden, so both give the inspector. In the fifth the inspector is shown but not
    // as an overlay, so nothing is left to close.
    const Case cases[] = {
        {{AppPane::library, AppPane::inspector}, true, true, AppPane::library, AppPane::library},
        {{AppPane::library, AppPane::inspector}, true, true, AppPane::inspector, AppPane::inspector},
        {{AppPane::inspector}, true, true, AppPane::library, AppPane::inspector},
        {{AppPane::library, AppPane::inspector}, false, true, AppPane::library, AppPane::inspector},
        {{AppPane::library}, false, true, AppPane::library, std::nullopt},
        {{}, true, true, AppPane::inspector, std::nullopt},
    };
    for (const Case& c : cases) {
        // Each row sets all four inputs, so nothing carries over from the row before. The focus
        // mark comes last, so the row's own value stands whatever the earlier setters do to it.
        m_stack.window().setEffectivePaneOverlays(c.overlays);
        m_stack.window().setSidebarVisibility(c.sidebarShown ? SidebarVisibility::shown : SidebarVisibility::hidden);
        m_stack.window().setInspectorVisibility(c.inspectorShown ? InspectorVisibility::shown
                                                                  : InspectorVisibility::hidden);
        m_stack.window().setMostRecentlyFocusedPane(c.focused);
        EXPECT_EQ(m_stack.window().dismissiblePaneOverlay(), c.dismissed);
    }
}

TEST_F(WindowPanesTest, TogglesMarkAShownPaneAndHidingIsStoredEachTime) {
    m_stack.window().setSidebarVisibility(SidebarVisibility::hidden);
    m_stack.window().toggleSidebar();
    EXPECT_EQ(m_stack.window().sidebarVisibility(), SidebarVisibility::shown);
    EXPECT_EQ(m_stack.window().mostRecentlyFocusedPane(), AppPane::library);
    // The inspector starts out shown, so this first toggle hides it and the mark stays on the
    // library from the step before.
    m_stack.window().toggleInspector();
    EXPECT_EQ(m_stack.window().inspectorVisibility(), InspectorVisibility::hidden);
    EXPECT_EQ(m_stack.window().mostRecentlyFocusedPane(), AppPane::library) << "hiding leaves the mark";
    m_stack.window().toggleInspector();
    EXPECT_EQ(m_stack.window().mostRecentlyFocusedPane(), AppPane::inspector);

    // Created after the toggles, so their writes are not in the count.
    QSignalSpy written(&m_stack.preferences(), &StatePreferences::written);
    EXPECT_EQ(changes([&] { m_stack.window().hidePane(AppPane::inspector); }),
              std::vector<PropertyId>{WindowProperty::inspectorVisibility});
    // The pane is hidden already, so no property is announced, but the preference is still
    // written, which brings the count to 2.
    EXPECT_EQ(changes([&] { m_stack.window().hidePane(AppPane::inspector); }), std::vector<PropertyId>{});
    EXPECT_EQ(written.count(), 2) << "the preference is written again";
    EXPECT_EQ(m_services.defaults->value(kInspectorVisibilityKey).toString(), "hidden");
}

TEST_F(AppStatePanesTest, SettingsRequestsAlwaysNotifyAndAnUnreachableMonitoredFolderOpensThem) {
    // Starts from a panel other than output, so that the first request below really changes the
    // selection.
    m_state->window().setSelectedSettingsPanel(SettingsPanel::support);
    // The first request announces the new panel and then the request. The second finds output
    // already selected and announces the request alone, so asking again for the same panel can
    // still be noticed.
    EXPECT_EQ(
        changes([&] {
            m_state->window().requestSettingsPresentation(SettingsPanel::output);
            m_state->window().requestSettingsPresentation(SettingsPanel::output);
        }),
        (std::vector<PropertyId>{WindowProperty::selectedSettingsPanel, WindowProperty::settingsPresentationRequest,
                                 WindowProperty::settingsPresentationRequest}));
    // The request is a running count starting at 0, so two requests give 2.
    EXPECT_EQ(m_state->window().settingsPresentationRequest(), 2);

    // Taken before the attempts, to show afterwards that a failed opening moves neither the folder
    // nor the destination.
    const auto folder = m_state->locationsDestination().currentFolder();
    const auto destination = m_state->locationsDestination().libraryDestination();
    // Each of the three unreachable kinds must come back already finished, with no event loop to
    // wait on, and adds one settings request: 2 + 3 = 5 below. The panel moves from output to
    // transcription.
    for (auto availability : {LibraryDirectoryAvailability::offline, LibraryDirectoryAvailability::missing,
                              LibraryDirectoryAvailability::denied})
        EXPECT_TRUE(m_state->locationsNavigation()
                        .openMonitoredDirectory({"d1", m_folder / "Gone", availability})
                        .isFinished());
    EXPECT_EQ(m_state->window().settingsPresentationRequest(), 5);
    EXPECT_EQ(m_state->window().selectedSettingsPanel(), SettingsPanel::transcription);
    EXPECT_EQ(m_state->locationsDestination().currentFolder(), folder) << "the browser stays where it was";
    EXPECT_EQ(m_state->locationsDestination().libraryDestination(), destination);
}

}  // namespace panes_test
}  // namespace tovrin

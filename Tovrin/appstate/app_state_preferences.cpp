// The interface preferences: each setter's write-back and limits, and their
// restoration while the state is built.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/app_state_held_services.h"
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/locations/locations_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "Tovrin/appstate/window/window_state.h"

#include "Tovrin/core/stored_preference.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/visualsearch/queries/visual_search_controller.h"

#include <QSettings>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace tovrin {

// Lists the stored preference keys beside the names of the properties they hold, writes and
// removes single values through m_preferences, and reads saved values back into the browser,
// window, viewer and location areas. Restoring goes key by key: a value that is absent or not
// understood is skipped, so that property keeps what it had. Not every catalogued key is read back
// here; the current folder is one that is not.
const std::vector<AppStatePreferenceEntry>& AppState::preferenceCatalogue() {
    static const std::vector<AppStatePreferenceEntry> catalogue{
        {kBrowserModeKey, "browserMode"},
        {kBrowserSortKey, "browserSort"},
        {kSortReversedKey, "sortReversed"},
        {kMediaFiltersKey, "mediaFilters"},
        {kSidebarVisibilityKey, "sidebarVisibility"},
        {kInspectorVisibilityKey, "inspectorVisibility"},
        {kInspectorWidthKey, "inspectorPreferredWidth"},
        {kInspectorInfoExpandedKey, "isInspectorInfoExpanded"},
        {kInspectorIntelligenceExpandedKey, "isInspectorIntelligenceExpanded"},
        {kInspectorOutlineExpandedKey, "isInspectorOutlineExpanded"},
        {kInspectorViewerExpandedKey, "isInspectorViewerExpanded"},
        {kInspectorProvenanceExpandedKey, "isInspectorProvenanceExpanded"},
        {kInspectorOutputExpandedKey, "isInspectorOutputExpanded"},
        {kTranscriptSidebarVisibilityKey, "transcriptSidebarVisibility"},
        {kDocumentRawRenderersKey, "rawDocumentRenderers"},
        {kDocumentTextSizeKey, "documentTextSize"},
        {kSettingsPanelKey, "selectedSettingsPanel"},
        {WindowState::kSemanticSearchEnabledKey, "semanticSearchEnabled"},
        {kLibraryFavoritesExpandedKey, "isFavoritesLibrarySectionExpanded"},
        {kLibraryMonitoredExpandedKey, "isMonitoredLibrarySectionExpanded"},
        {kLibraryMomentWatchesExpandedKey, "isMomentWatchesLibrarySectionExpanded"},
        {kLibraryLocationsExpandedKey, "isLocationsLibrarySectionExpanded"},
        {kLibraryCurrentExpandedKey, "isCurrentLibrarySectionExpanded"},
        {kLegacyMediaFilterKey, ""},
        {kCurrentFolderPathKey, "currentFolder"},
        {kUnavailableRestorationPathKey, "unavailableRestorationURL"},
        {kRecentLocationPathsKey, "recentLocations"},
        {kFavoriteLocationPathsKey, "favorites"},
        {ImageRotationStore::kManualRotationsKey, ""},
        {ImageRotationStore::kUprightGuessesKey, ""},
        {kGettingStartedPresentedKey, ""},
    };
    // The list is built on the first call and lives until the program ends, so callers may keep
    // the reference.
    return catalogue;
}

// ---- Writing

void AppState::writePreference(const char* key, const QVariant& value) { m_preferences->write(key, value); }

void AppState::removePreference(const char* key) { m_preferences->remove(key); }

// ---- Restoring

void AppState::restorePersistedPreferences() {
    // Reading goes straight to the settings object, while writing and removing go through
    // m_preferences.
    const QSettings& defaults = *m_owned->defaults;
    WindowState& window = *m_windowArea;
    // Two tests stand before the setter: a text must be stored, and it must name a known mode. A
    // name that this program does not know therefore leaves the mode untouched and does not force
    // some default. The other enumerations below follow the same pattern.
    if (auto raw = storedString(defaults, kBrowserModeKey))
        if (auto mode = fromRawValue<BrowserMode>(*raw)) browser().setBrowserMode(*mode);
    if (auto raw = storedString(defaults, kBrowserSortKey))
        if (auto sort = fromRawValue<BrowserSort>(*raw)) browser().setBrowserSort(*sort);
    if (auto reversed = storedBoolean(defaults, kSortReversedKey)) browser().setSortReversed(*reversed);

    // A readable list wins over the older single filter, even if none of its names is known, in
    // which case the filters become empty. Unknown names are dropped one by one: of two names with
    // one unknown, one filter remains.
    if (auto names = storedStringArray(defaults, kMediaFiltersKey)) {
        std::set<MediaFilter> filters;
        for (const std::string& name : *names)
            if (auto filter = fromRawValue<MediaFilter>(name)) filters.insert(*filter);
        browser().setMediaFilters(std::move(filters));
    } else if (auto legacy = storedString(defaults, kLegacyMediaFilterKey)) {
        // The old single filter: one filter, or none for a name that is no filter ("all").
        std::set<MediaFilter> filters;
        if (auto filter = fromRawValue<MediaFilter>(*legacy)) filters.insert(*filter);
        browser().setMediaFilters(std::move(filters));
    }

    if (auto raw = storedString(defaults, kSidebarVisibilityKey))
        if (auto visibility = paneVisibilityFromRaw<SidebarVisibility>(*raw)) window.setSidebarVisibility(*visibility);
    if (auto raw = storedString(defaults, kInspectorVisibilityKey))
        if (auto visibility = paneVisibilityFromRaw<InspectorVisibility>(*raw))
            window.setInspectorVisibility(*visibility);
    if (auto width = storedDouble(defaults, kInspectorWidthKey)) window.setInspectorPreferredWidth(*width);

    // Pairs each key with the property it fills, so a new section needs only one more row. The
    // pointers are borrowed from the window area and used only within this call.
    const std::pair<const char*, Property<bool>*> inspectorSections[] = {
        {kInspectorInfoExpandedKey, &window.bindableIsInspectorInfoExpanded()},
        {kInspectorIntelligenceExpandedKey, &window.bindableIsInspectorIntelligenceExpanded()},
        {kInspectorOutlineExpandedKey, &window.bindableIsInspectorOutlineExpanded()},
        {kInspectorViewerExpandedKey, &window.bindableIsInspectorViewerExpanded()},
        {kInspectorProvenanceExpandedKey, &window.bindableIsInspectorProvenanceExpanded()},
        {kInspectorOutputExpandedKey, &window.bindableIsInspectorOutputExpanded()},
    };
    // A section without a stored value keeps its present state, so a missing key does not collapse
    // it.
    for (const auto& [key, flag] : inspectorSections)
        if (auto expanded = storedBoolean(defaults, key)) flag->set(*expanded);

    if (auto raw = storedString(defaults, kTranscriptSidebarVisibilityKey))
        if (auto visibility = paneVisibilityFromRaw<TranscriptSidebarVisibility>(*raw))
            window.setTranscriptSidebarVisibility(*visibility);
    // The names are taken as stored, without a check against known renderers. Duplicates fall
    // together in the set.
    if (auto names = storedStringArray(defaults, kDocumentRawRenderersKey))
        viewers().setRawDocumentRenderers(std::set<std::string>(names->begin(), names->end()));
    // Zero stands in for a missing value, so missing, zero and negative sizes are all turned away
    // by one test: 14 is set, while -2 leaves the size as it was.
    if (const double size = storedDouble(defaults, kDocumentTextSizeKey).value_or(0); size > 0)
        viewers().setDocumentTextSize(size);
    if (auto raw = storedString(defaults, kSettingsPanelKey))
        if (auto panel = fromRawValue<SettingsPanel>(*raw)) window.setSelectedSettingsPanel(*panel);
    if (auto enabled = storedBoolean(defaults, WindowState::kSemanticSearchEnabledKey))
        window.setSemanticSearchEnabled(*enabled);

    // The same scheme for the library's sections, kept as a table of its own beside the
    // inspector's.
    const std::pair<const char*, Property<bool>*> librarySections[] = {
        {kLibraryFavoritesExpandedKey, &window.bindableIsFavoritesLibrarySectionExpanded()},
        {kLibraryMonitoredExpandedKey, &window.bindableIsMonitoredLibrarySectionExpanded()},
        {kLibraryMomentWatchesExpandedKey, &window.bindableIsMomentWatchesLibrarySectionExpanded()},
        {kLibraryLocationsExpandedKey, &window.bindableIsLocationsLibrarySectionExpanded()},
        {kLibraryCurrentExpandedKey, &window.bindableIsCurrentLibrarySectionExpanded()},
    };
    for (const auto& [key, flag] : librarySections)
        if (auto expanded = storedBoolean(defaults, key)) flag->set(*expanded);

    // Without a stored list the favourites are not touched at all, whereas a stored list replaces
    // them whole, even when no path in it qualifies.
    if (auto paths = storedStringArray(defaults, kFavoriteLocationPathsKey)) {
        std::vector<FavoriteLocation> favorites;
        // Only absolute paths are kept, in their stored order: "/media/a" becomes a favourite,
        // "media/a" is dropped because it has no fixed place to start from. Standardizing gives
        // the paths the form that openFavorite uses for its unavailable marks.
        for (const std::string& path : *paths)
            if (isAbsolutePathText(path)) favorites.push_back(FavoriteLocation::fromURL(standardizedPath(path)));
        locations().setFavorites(std::move(favorites));
    }
}

}  // namespace tovrin

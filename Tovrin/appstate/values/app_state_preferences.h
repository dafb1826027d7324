#pragma once
// The user defaults keys the application state reads and writes, in one
// catalogue: the interface preferences, each written back on every
// assignment of its property and read once while the state is built, and the
// location keys (written by the browsing and location operations). Together
// with the pane keys of browser_vocabulary.h, AppState::kSemanticSearchEnabledKey
// and the image rotation keys they are every key of the state;
// AppState::preferenceCatalogue() lists them all with their properties.
//
//   for (const auto& entry : AppState::preferenceCatalogue()) std::cout << entry.key << "\n";

namespace tovrin {

inline constexpr const char* kBrowserModeKey = "preferences.browserMode";
inline constexpr const char* kBrowserSortKey = "preferences.browserSort";
inline constexpr const char* kSortReversedKey = "preferences.sortReversed";
inline constexpr const char* kMediaFiltersKey = "preferences.mediaFilters";
// The single filter of old versions: read only when kMediaFiltersKey holds no
// array, removed by every write of the filters.
inline constexpr const char* kLegacyMediaFilterKey = "preferences.mediaFilter";
inline constexpr const char* kInspectorWidthKey = "preferences.inspector.width.v1";
inline constexpr const char* kInspectorInfoExpandedKey = "preferences.inspector.sections.info.expanded.v1";
inline constexpr const char* kInspectorIntelligenceExpandedKey =
    "preferences.inspector.sections.intelligence.expanded.v1";
inline constexpr const char* kInspectorOutlineExpandedKey = "preferences.inspector.sections.outline.expanded.v1";
inline constexpr const char* kInspectorViewerExpandedKey = "preferences.inspector.sections.viewer.expanded.v1";
inline constexpr const char* kInspectorProvenanceExpandedKey = "preferences.inspector.sections.provenance.expanded.v1";
inline constexpr const char* kInspectorOutputExpandedKey = "preferences.inspector.sections.output.expanded.v1";
inline constexpr const char* kDocumentRawRenderersKey = "preferences.documentRawRenderers";
inline constexpr const char* kDocumentTextSizeKey = "preferences.documentTextSize";
inline constexpr const char* kSettingsPanelKey = "preferences.settingsPanel";
inline constexpr const char* kLibraryFavoritesExpandedKey = "preferences.library.sections.favorites.expanded.v1";
inline constexpr const char* kLibraryMonitoredExpandedKey = "preferences.library.sections.monitored.expanded.v1";
inline constexpr const char* kLibraryMomentWatchesExpandedKey =
    "preferences.library.sections.moment-watches.expanded.v1";
inline constexpr const char* kLibraryLocationsExpandedKey = "preferences.library.sections.locations.expanded.v1";
inline constexpr const char* kLibraryCurrentExpandedKey = "preferences.library.sections.current.expanded.v1";

// True once Getting Started has opened by itself (the shell's presenter
// writes it; no property keeps it).
inline constexpr const char* kGettingStartedPresentedKey = "preferences.help.getting-started.presented.v1";

// Locations: the folder of the last listing, the folder that could not be
// restored (standardized), the recent folders (most recent first, at most 10)
// and the favourites (display order).
inline constexpr const char* kCurrentFolderPathKey = "preferences.currentFolderPath";
inline constexpr const char* kUnavailableRestorationPathKey = "preferences.unavailableRestorationPath.v1";
inline constexpr const char* kRecentLocationPathsKey = "preferences.recentLocationPaths";
inline constexpr const char* kFavoriteLocationPathsKey = "preferences.favoriteLocationPaths";

// One entry of AppState::preferenceCatalogue().
struct AppStatePreferenceEntry {
    const char* key;
    const char* property;  // the property it keeps; "" for a key no property keeps
};

}  // namespace tovrin

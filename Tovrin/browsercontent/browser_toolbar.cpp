/*
 * Derives the whole toolbar row from a snapshot and the expansion flag, without keeping state.
 * Small rules for availability, active criteria, widths and spacing each answer one question, and
 * the row builder combines them. Expansion overrides the tier: it replaces the leading group with
 * a lone mode menu and the search button with Collapse Search. Controls that do not apply are left
 * unset, while those that apply but cannot be used now are present and disabled.
 */
#include "Tovrin/browsercontent/browser_toolbar.h"

#include "Tovrin/browsercontent/detail/browser_content_detail.h"
#include "TovrinInteractionTypes/interaction_id.h"

namespace tovrin {

namespace {

using detail::isBlank;

// A null identifier becomes an empty string, the row's sign for a control without one; building a
// std::string directly from null would be undefined.
BrowserToolbarControl control(const char* identifier, std::string title, std::string tooltip, bool enabled) {
    return {identifier ? std::string(identifier) : std::string(), std::move(title), std::move(tooltip), enabled};
}

}  // namespace

bool browserSearchAvailable(const BrowserToolbarSnapshot& s) {
    return s.browsing && (s.isDirectoryDestination || s.isMomentWatchDestination);
}

bool hasActiveSearchCriteria(const BrowserToolbarSnapshot& s) {
    // Only the text belonging to the destination counts, so folder search text left behind does
    // not make a Moment Watch search look active.
    const std::string& text = s.isMomentWatchDestination ? s.momentSourceSearchText : s.searchText;
    if (!isBlank(text)) return true;
    // This test ignores the destination, so a held visual reference in the images scope also
    // counts at a Moment Watch.
    return s.searchScope == SearchScope::images && s.hasVisualSearch && s.visualReference.has_value();
}

bool showsSearchField(AppPaneLayoutTier tier, bool expanded) { return tier != AppPaneLayoutTier::minimum || expanded; }

int browserToolbarRowSpacing(AppPaneLayoutTier tier, bool expanded) {
    if (expanded) return 8;
    switch (tier) {
    case AppPaneLayoutTier::wide: return 10;
    case AppPaneLayoutTier::compact: return 8;
    case AppPaneLayoutTier::minimum: return 6;
    }
    // Reached only for a value outside the enumeration; it falls back to the wide spacing.
    return 10;
}

std::vector<SearchScope> availableSearchScopes(const BrowserToolbarSnapshot& s) {
    if (s.hasVisualSearch)
        return {SearchScope::all, SearchScope::folder, SearchScope::tags, SearchScope::transcripts, SearchScope::images};
    return {SearchScope::all, SearchScope::folder, SearchScope::tags, SearchScope::transcripts};
}

bool showsVisualReferenceChip(const BrowserToolbarSnapshot& s) {
    return s.searchScope == SearchScope::images && s.hasVisualSearch && s.visualReference.has_value();
}

std::string visualReferenceChipTitle(const BrowserToolbarSnapshot& s) {
    // Only the last path component is shown: "/a/b/cat.png" gives "cat.png". The scope is not
    // checked here; the row builder asks showsVisualReferenceChip first.
    return s.visualReference ? s.visualReference->filename().string() : std::string();
}

bool browserModeControlEnabled(const BrowserToolbarSnapshot& s) {
    if (!s.isDirectoryDestination && !s.isMomentWatchDestination) return false;
    return !s.hasMultipleSelection;
}

std::string browserModeTitle(BrowserMode mode) { return title(mode); }

BrowserSearchAreaWidths browserSearchAreaWidths(AppPaneLayoutTier tier, bool expanded) {
    // Tested before the tier, so an expanded search gets the same range in every tier, including
    // minimum, where it would otherwise be unbounded.
    if (expanded) return {0, 520};
    switch (tier) {
    case AppPaneLayoutTier::wide: return {220, 220};
    case AppPaneLayoutTier::compact: return {110, 160};
    case AppPaneLayoutTier::minimum: return {0, std::nullopt};
    }
    return {220, 220};
}

const char* rawValue(BrowserSearchButtonTint tint) {
    switch (tint) {
    case BrowserSearchButtonTint::primaryText: return "primaryText";
    case BrowserSearchButtonTint::accent: return "accent";
    }
    return "primaryText";
}

const char* rawValue(BrowserToolbarMenuSlot slot) {
    switch (slot) {
    case BrowserToolbarMenuSlot::wideFilter: return "wideFilter";
    case BrowserToolbarMenuSlot::wideSort: return "wideSort";
    case BrowserToolbarMenuSlot::compactFilter: return "compactFilter";
    case BrowserToolbarMenuSlot::compactSort: return "compactSort";
    case BrowserToolbarMenuSlot::folderIntelligence: return "folderIntelligence";
    }
    return "wideFilter";
}

const char* rawValue(BrowserModeControlKind kind) {
    return kind == BrowserModeControlKind::compactMenu ? "compactMenu" : "segmentedPicker";
}

const char* rawValue(BrowserEnrichmentIndicator indicator) {
    switch (indicator) {
    case BrowserEnrichmentIndicator::none: return "none";
    case BrowserEnrichmentIndicator::wide: return "wide";
    case BrowserEnrichmentIndicator::compact: return "compact";
    }
    return "none";
}

std::string browserSearchButtonTooltip(const BrowserToolbarSnapshot& s) {
    if (hasActiveSearchCriteria(s)) return "Search is active; open it to review or change the query";
    if (s.isMomentWatchDestination) return "Search sources (" + s.findShortcutText + ")";
    return searchPrompt(s.searchScope) + " (" + s.findShortcutText + ")";
}

BrowserToolbarRow browserToolbarRow(const BrowserToolbarSnapshot& s, bool expanded) {
    BrowserToolbarRow row;
    row.spacing = browserToolbarRowSpacing(s.tier, expanded);
    const bool available = browserSearchAvailable(s);
    const bool minimum = s.tier == AppPaneLayoutTier::minimum;
    const bool modeEnabled = browserModeControlEnabled(s);
    // Shared by the leading group and the expanded row, so the mode control keeps one identifier
    // and one enabled rule wherever it appears.
    const auto modeMenu = [&] {
        return control(InteractionID::Browser::mode, "Browser Mode", "Browser mode", modeEnabled);
    };

    if (!expanded) {
        BrowserToolbarRow::Leading leading;
        leading.spacing = minimum ? 4 : 8;
        // Up and Refresh need a folder that has finished loading; at a Moment Watch they stay in
        // the row but are disabled.
        const bool navigable = s.isDirectoryDestination && !s.isLoadingFolder;
        leading.up = control(nullptr, "Up", "Up", navigable);
        leading.refresh = control(nullptr, "Refresh Folder", "Refresh Folder", navigable);
        if (minimum) {
            leading.modeControl = BrowserModeControlKind::compactMenu;
            leading.mode = modeMenu();
        } else {
            leading.modeControl = BrowserModeControlKind::segmentedPicker;
            leading.mode = modeMenu();
            leading.modePickerMaximumWidth = s.tier == AppPaneLayoutTier::compact ? 180 : 260;
        }
        if (s.tier == AppPaneLayoutTier::wide) {
            leading.filterAndSort = {BrowserToolbarMenuSlot::wideFilter, BrowserToolbarMenuSlot::wideSort};
            if (s.isEnrichingMetadata) leading.enrichment = BrowserEnrichmentIndicator::wide;
        } else {
            leading.filterAndSort = {BrowserToolbarMenuSlot::compactFilter, BrowserToolbarMenuSlot::compactSort};
            // The minimum tier shares the compact menus but gets no enrichment indicator, even
            // while metadata is being enriched.
            if (s.tier == AppPaneLayoutTier::compact && s.isEnrichingMetadata)
                leading.enrichment = BrowserEnrichmentIndicator::compact;
        }
        // Follows the indicator rather than the enriching flag, so progress is never given without
        // an indicator to carry it.
        if (leading.enrichment != BrowserEnrichmentIndicator::none)
            leading.metadataProgress = control(InteractionID::Browser::metadataProgress, s.metadataEnrichmentStatus,
                                               s.metadataEnrichmentStatus, true);
        leading.folderIntelligence = s.browsing && !s.isMomentWatchDestination;
        // Trash is omitted rather than disabled when it cannot be used, so whenever the control
        // exists it is enabled. A selection of folders alone has a file count of 0 and shows none.
        if (s.browsing && s.isDirectoryDestination && s.selectedFileItemCount > 0 && s.canMoveToTrash)
            leading.trash = control(InteractionID::Browser::trash, "Move to Trash", "Move to Trash", s.canMoveToTrash);
        row.leading = std::move(leading);
    } else {
        row.expandedModeMenu = modeMenu();
    }

    auto& search = row.search;
    search.enabled = available;
    search.presented = showsSearchField(s.tier, expanded);
    search.widths = browserSearchAreaWidths(s.tier, expanded);
    // Otherwise the prompt stays unset, which tells the reader of the row to use the scope's own
    // prompt.
    if (s.isMomentWatchDestination) search.prompt = "Search sources";
    search.showsScopeMenu = !s.isMomentWatchDestination;
    search.scopes = availableSearchScopes(s);
    if (showsVisualReferenceChip(s))
        search.chip = control(InteractionID::Browser::visualSearchQueryChip, visualReferenceChipTitle(s),
                              "Reference used to find visually similar media", available);
    // Unset means the activity mark does not apply; false means it applies but no transcript
    // search is running. Keep the two apart.
    if (!s.isMomentWatchDestination && s.searchScope == SearchScope::transcripts)
        search.transcriptActivity = s.isTranscriptSearchActive;

    // Expansion is tested first, so an expanded minimum row offers Collapse Search and no Clear
    // Search. For example, minimum, collapsed, with search text "cat" gives row spacing 6, leading
    // spacing 4, a hidden field, an accent search button and Clear Search. Collapsed wide and
    // compact rows get none of these buttons.
    if (expanded) {
        row.collapseSearch = control(nullptr, "Collapse Search", "Collapse Search", true);
    } else if (minimum) {
        const bool active = hasActiveSearchCriteria(s);
        row.searchButton = control(InteractionID::Browser::searchButton, "Search", browserSearchButtonTooltip(s), available);
        row.searchButtonTint = active ? BrowserSearchButtonTint::accent : BrowserSearchButtonTint::primaryText;
        if (active) row.clearSearch = control(InteractionID::Browser::clearSearch, "Clear Search", "Clear Search", true);
    }
    return row;
}

}  // namespace tovrin

/*
 * Builds the toolbar's filter, sort and folder intelligence menus as plain data from a snapshot,
 * and turns a chosen item's id back into one described change. browserMenuModel produces the ids,
 * browserMenuItemWrite reads them, and applyBrowserMenuWrite plays the resulting write onto a copy
 * of the snapshot. Nothing is remembered between the calls, so both directions work out from the
 * snapshot whether the visual search ordering applies. A snapshot that changed in between can make
 * an id mean another write or be refused.
 */
#include "Tovrin/browsercontent/browser_menus.h"

#include "Tovrin/appstate/browser/media_filter_title.h"
#include "TovrinInteractionTypes/choice_enumeration.h"
#include "TovrinInteractionTypes/interaction_id.h"
#include "TovrinInteractionTypes/tovrin_folder_intelligence_vocabulary.h"

namespace tovrin {

namespace {

constexpr char kSeparator[] = " \u00B7 ";
// Marks the ids of sort keys, keeping them apart from the direction ids in the same menu.
// exclusiveItem adds the prefix and keyOf strips it, both from this constant.
constexpr char kKeyPrefix[] = "key.";
constexpr char kForwardID[] = "direction.forward";
constexpr char kReverseID[] = "direction.reverse";
// Compared before the id is tried as a media filter, so no MediaFilter may have this raw value: it
// would clear the filters instead of toggling.
constexpr char kAllID[] = "all";
constexpr char kTranscriptionID[] = "transcription";
constexpr char kVisualSearchID[] = "visual-search";

// A menu that neither this nor isSort accepts is treated as folder intelligence, both when
// building the model and when reading a choice. A new filter or sort variant has to be added to
// these tests.
bool isFilter(BrowserMenu menu) { return menu == BrowserMenu::filter || menu == BrowserMenu::compactFilter; }
bool isSort(BrowserMenu menu) { return menu == BrowserMenu::sort || menu == BrowserMenu::compactSort; }
bool isCompact(BrowserMenu menu) { return menu == BrowserMenu::compactFilter || menu == BrowserMenu::compactSort; }

std::string onOff(bool on) { return on ? "On" : "Off"; }

template <typename Key>
BrowserMenuItem exclusiveItem(Key key, std::string title, bool checked) {
    // A key whose raw value is "name" gets the id "key.name". The fifth entry is the checked
    // state.
    return {std::string(kKeyPrefix) + rawValue(key), std::move(title), {}, true, checked, true};
}

// The two checks are opposites of one flag, so exactly one direction is checked.
BrowserMenuSection directionSection(const SortDirectionLabels& labels, bool reversed) {
    return {true,
            {{kForwardID, labels.forward, {}, true, !reversed, true}, {kReverseID, labels.reverse, {}, true, reversed, true}}};
}

// "All" is checked exactly when the set is empty. With two filters set, those two toggles are
// checked and "All" is not.
std::vector<BrowserMenuSection> filterSections(const BrowserMenusSnapshot& s) {
    const bool all = s.mediaFilters.empty();
    BrowserMenuSection head{false, {{kAllID, "All", all ? "checkmark" : "", true, all, true}}};
    BrowserMenuSection toggles;
    for (MediaFilter filter : allCases<MediaFilter>())
        toggles.items.push_back({rawValue(filter), title(filter), {}, true, s.mediaFilters.contains(filter), true});
    return {std::move(head), std::move(toggles)};
}

// The key list, its check and the direction flag all come from the same ordering. Visual search
// has its own sort and reversed fields, so choosing there leaves the folder's sort as it was.
std::vector<BrowserMenuSection> sortSections(const BrowserMenusSnapshot& s) {
    BrowserMenuSection keys{true, {}};
    if (usesVisualSearchOrdering(s)) {
        for (VisualSearchResultSort sort : allVisualSearchResultSorts())
            keys.items.push_back(exclusiveItem(sort, visualSortTitle(sort), sort == s.visualSearchResultSort));
        const auto [forward, reverse] = directionTitles(s.visualSearchResultSort);
        return {std::move(keys), directionSection({forward, reverse}, s.visualSearchSortReversed)};
    }
    for (BrowserSort sort : allCases<BrowserSort>())
        keys.items.push_back(exclusiveItem(sort, sortTitle(s, sort), sort == s.browserSort));
    // The labels belong to the current key, so the wording of the two directions can change when
    // another key is chosen.
    return {std::move(keys), directionSection(sortDirectionLabels(s, s.browserSort), s.sortReversed)};
}

// Both items show their state through the symbol. The visual search item's last entry follows
// hasImageEmbeddings, the same condition under which browserMenuItemWrite accepts its id.
std::vector<BrowserMenuSection> intelligenceSections(const BrowserMenusSnapshot& s) {
    const auto symbol = [](bool on) { return on ? "checkmark.circle.fill" : "circle"; };
    return {{false,
             {{kTranscriptionID, TovrinFolderIntelligenceVocabulary::transcription,
               symbol(s.isCurrentFolderTranscriptionEnabled), false, s.isCurrentFolderTranscriptionEnabled, true},
              {kVisualSearchID, TovrinFolderIntelligenceVocabulary::visualSearch,
               symbol(s.isCurrentFolderVisualSearchEnabled), false, s.isCurrentFolderVisualSearchEnabled,
               s.hasImageEmbeddings}}}};
}

// Needs a directory or a moment watch as the destination, and no multiple selection. It applies to
// both sort menus, whichever ordering is in use.
bool sortEnabled(const BrowserMenusSnapshot& s) {
    if (!s.isDirectoryDestination && !s.isMomentWatchDestination) return false;
    return !s.hasMultipleSelection;
}

// Gives none for an id without the prefix, and otherwise whatever fromRaw makes of the rest:
// "key.name" passes on "name", and a bare "key." passes on an empty text.
template <typename Key>
std::optional<Key> keyOf(std::string_view id, std::optional<Key> (*fromRaw)(std::string_view)) {
    if (!id.starts_with(kKeyPrefix)) return std::nullopt;
    // The length is taken through string_view, which leaves out the terminating null: 4 for
    // "key.", where sizeof would give 5 and cut off the first letter of the raw value.
    return fromRaw(id.substr(std::string_view(kKeyPrefix).size()));
}

// Adapts fromRawValue to the function pointer type keyOf expects.
std::optional<BrowserSort> browserSortFromRaw(std::string_view raw) { return fromRawValue<BrowserSort>(std::string(raw)); }

}  // namespace

// browserMenuFromRaw compares against these names, so they must stay distinct. The empty text is
// reached only by a value outside the enumeration.
const char* rawValue(BrowserMenu menu) {
    switch (menu) {
    case BrowserMenu::filter: return "filter";
    case BrowserMenu::compactFilter: return "compact-filter";
    case BrowserMenu::sort: return "sort";
    case BrowserMenu::compactSort: return "compact-sort";
    case BrowserMenu::folderIntelligence: return "folder-intelligence";
    }
    return "";
}

// Also the list browserMenuFromRaw searches: a menu missing here cannot be parsed from its name.
// Built on first use, and the reference stays valid afterwards.
const std::vector<BrowserMenu>& allBrowserMenus() {
    static const std::vector<BrowserMenu> all{BrowserMenu::filter, BrowserMenu::compactFilter, BrowserMenu::sort,
                                              BrowserMenu::compactSort, BrowserMenu::folderIntelligence};
    return all;
}

// The match is exact, including case. Empty text gives none, since no listed menu has an empty
// name.
std::optional<BrowserMenu> browserMenuFromRaw(std::string_view raw) {
    for (BrowserMenu menu : allBrowserMenus())
        if (raw == rawValue(menu)) return menu;
    return std::nullopt;
}

const char* rawValue(BrowserMenuLabelTint tint) { return tint == BrowserMenuLabelTint::accent ? "accent" : "primaryText"; }

const char* rawValue(BrowserMenuWrite::Kind kind) {
    switch (kind) {
    case BrowserMenuWrite::Kind::mediaFilters: return "mediaFilters";
    case BrowserMenuWrite::Kind::browserSort: return "browserSort";
    case BrowserMenuWrite::Kind::sortReversed: return "sortReversed";
    case BrowserMenuWrite::Kind::visualSearchResultSort: return "visualSearchResultSort";
    case BrowserMenuWrite::Kind::visualSearchSortReversed: return "visualSearchSortReversed";
    case BrowserMenuWrite::Kind::toggleFolderTranscription: return "toggleFolderTranscription";
    case BrowserMenuWrite::Kind::toggleFolderVisualSearch: return "toggleFolderVisualSearch";
    }
    return "";
}

// ---- Titles

bool usesVisualSearchOrdering(const BrowserMenusSnapshot& s) {
    // An absent completed-query value counts as false. Until a visual query has completed, the
    // images scope therefore still shows the ordinary sort keys.
    return s.searchScope == SearchScope::images && s.visualSearchCompletedQuery.value_or(false);
}

std::string sortTitle(const BrowserMenusSnapshot& s, BrowserSort sort) {
    // Moment watches have their own wording for the same keys; the stored BrowserSort value does
    // not differ.
    return s.isMomentWatchDestination ? momentWatchTitle(sort) : title(sort);
}

SortDirectionLabels sortDirectionLabels(const BrowserMenusSnapshot& s, BrowserSort sort) {
    return s.isMomentWatchDestination ? momentWatchDirectionLabels(sort) : directionLabels(sort);
}

std::string visualSortTitle(VisualSearchResultSort sort) {
    switch (sort) {
    case VisualSearchResultSort::similarity: return "Similarity";
    case VisualSearchResultSort::name: return "Name";
    case VisualSearchResultSort::modifiedDate: return "Modified";
    case VisualSearchResultSort::dateAdded: return "Date Added";
    case VisualSearchResultSort::fileSize: return "Size";
    case VisualSearchResultSort::mediaKind: return "Kind";
    }
    return {};
}

std::string currentDirectionLabel(const BrowserMenusSnapshot& s) {
    if (usesVisualSearchOrdering(s)) {
        auto [forward, reverse] = directionTitles(s.visualSearchResultSort);
        return s.visualSearchSortReversed ? reverse : forward;
    }
    SortDirectionLabels labels = sortDirectionLabels(s, s.browserSort);
    return s.sortReversed ? labels.reverse : labels.forward;
}

std::string currentSortTitle(const BrowserMenusSnapshot& s) {
    return usesVisualSearchOrdering(s) ? visualSortTitle(s.visualSearchResultSort) : sortTitle(s, s.browserSort);
}

// Sorting visual results by similarity gives "Similarity", the separator, then the label of the
// direction in force.
std::string sortSummary(const BrowserMenusSnapshot& s) { return currentSortTitle(s) + kSeparator + currentDirectionLabel(s); }

// ---- Models

BrowserMenuModel browserMenuModel(const BrowserMenusSnapshot& s, BrowserMenu menu) {
    // The sections are filled in even when the menu is disabled, so whoever shows the model has to
    // honour enabled. The compact variants share the identifier and sections of the full ones and
    // carry a symbol in place of the label text.
    BrowserMenuModel m;
    m.menu = menu;
    if (isFilter(menu)) {
        const std::string filterTitle = mediaFilterTitle(s.mediaFilters);
        m.identifier = InteractionID::Browser::filter;
        if (isCompact(menu)) m.labelSymbol = "line.3.horizontal.decrease.circle";
        else m.labelText = filterTitle;
        m.help = "Filter (" + filterTitle + ")";
        m.accessibilityLabel = "Filter";
        m.accessibilityValue = filterTitle;
        m.enabled = s.isDirectoryDestination;
        m.sections = filterSections(s);
    } else if (isSort(menu)) {
        const std::string summary = sortSummary(s);
        m.identifier = InteractionID::Browser::sort;
        if (isCompact(menu)) m.labelSymbol = "arrow.up.arrow.down";
        else m.labelText = currentSortTitle(s);
        m.help = "Sort (" + summary + ")";
        m.accessibilityLabel = "Sort";
        // The compact sort menu leaves this value at its default; its summary is still in the help
        // text.
        if (!isCompact(menu)) m.accessibilityValue = summary;
        m.enabled = sortEnabled(s);
        m.sections = sortSections(s);
    } else {
        m.identifier = InteractionID::Browser::folderIntelligence;
        m.labelSymbol = "sparkles";
        // One enabled feature is enough for the accent tint.
        m.labelTint = s.isCurrentFolderTranscriptionEnabled || s.isCurrentFolderVisualSearchEnabled
                          ? BrowserMenuLabelTint::accent
                          : BrowserMenuLabelTint::primaryText;
        m.help = "Choose Transcription or Visual Search for this folder";
        // While restoring, the label leaves out the On and Off states, and the menu is disabled
        // below. Afterwards, transcription on and visual search off reads "Folder Intelligence,
        // Transcription On, Visual Search Off".
        m.accessibilityLabel = s.isRestoringFolderIntelligence
                                   ? std::string("Loading Folder Intelligence")
                                   : "Folder Intelligence, Transcription " + onOff(s.isCurrentFolderTranscriptionEnabled) +
                                         ", Visual Search " + onOff(s.isCurrentFolderVisualSearchEnabled);
        m.enabled = !s.isRestoringFolderIntelligence && s.isDirectoryDestination;
        m.sections = intelligenceSections(s);
    }
    return m;
}

const BrowserMenuItem* findBrowserMenuItem(const BrowserMenuModel& model, std::string_view key) {
    // Ids are tried across the whole model before any title, so an id in the last section wins
    // over an equal title in the first. In the filter menu "all" matches by id and "All" can match
    // by title. The result points into the model and is valid only while that model lives
    // unchanged.
    for (const bool byID : {true, false})
        for (const BrowserMenuSection& section : model.sections)
            for (const BrowserMenuItem& item : section.items)
                if ((byID ? item.id : item.title) == key) return &item;
    return nullptr;
}

// ---- Choices

std::optional<BrowserMenuWrite> browserMenuItemWrite(const BrowserMenusSnapshot& s, BrowserMenu menu, std::string_view id) {
    using Kind = BrowserMenuWrite::Kind;
    // None means the id is unknown for this menu or its toggle is unavailable. Filter and sort ids
    // are judged by the id alone; the folder toggles also depend on the destination.
    BrowserMenuWrite write;
    if (isFilter(menu)) {
        write.kind = Kind::mediaFilters;
        // The write's filter set is still empty here, and an empty set means no filtering.
        if (id == kAllID) return write;
        const auto filter = fromRawValue<MediaFilter>(std::string(id));
        if (!filter) return std::nullopt;
        write.mediaFilters = s.mediaFilters;
        // erase returns how many entries it removed, so 0 means the filter was not set and has to
        // be added. The write carries the whole new set, not the difference: unchecking the only
        // filter yields an empty set, the same as "All".
        if (!write.mediaFilters.erase(*filter)) write.mediaFilters.insert(*filter);
        return write;
    }
    if (isSort(menu)) {
        const bool visual = usesVisualSearchOrdering(s);
        // Direction ids have no key prefix and would be refused by keyOf, so they are handled
        // first. The write states the wanted direction and does not flip it, so choosing the same
        // one twice changes nothing more.
        if (id == kForwardID || id == kReverseID) {
            write.kind = visual ? Kind::visualSearchSortReversed : Kind::sortReversed;
            write.reversed = id == kReverseID;
            return write;
        }
        // The active ordering decides how the key is read. An id from a menu built under the other
        // ordering is refused if its raw value is unknown here.
        if (visual) {
            const auto sort = keyOf<VisualSearchResultSort>(id, &visualSearchResultSortFromRaw);
            if (!sort) return std::nullopt;
            write.kind = Kind::visualSearchResultSort;
            write.visualSearchResultSort = *sort;
            return write;
        }
        const auto sort = keyOf<BrowserSort>(id, &browserSortFromRaw);
        if (!sort) return std::nullopt;
        write.kind = Kind::browserSort;
        write.browserSort = *sort;
        return write;
    }
    if (id != kTranscriptionID && id != kVisualSearchID) return std::nullopt;
    // Checked against the snapshot passed in, because the destination may have changed since the
    // menu was built.
    if (!s.isDirectoryDestination) return std::nullopt;
    if (id == kVisualSearchID && !s.hasImageEmbeddings) return std::nullopt;
    write.kind = id == kTranscriptionID ? Kind::toggleFolderTranscription : Kind::toggleFolderVisualSearch;
    // Records the folder the choice was made for, so the write does not depend on which folder is
    // current later.
    write.folder = s.currentFolder;
    return write;
}

// Works on its own copy and returns it; the caller's snapshot stays as it was. Only the write's
// member that belongs to its kind is read.
BrowserMenusSnapshot applyBrowserMenuWrite(BrowserMenusSnapshot s, const BrowserMenuWrite& write) {
    using Kind = BrowserMenuWrite::Kind;
    switch (write.kind) {
    case Kind::mediaFilters: s.mediaFilters = write.mediaFilters; break;
    case Kind::browserSort: s.browserSort = write.browserSort; break;
    case Kind::sortReversed: s.sortReversed = write.reversed; break;
    case Kind::visualSearchResultSort: s.visualSearchResultSort = write.visualSearchResultSort; break;
    case Kind::visualSearchSortReversed: s.visualSearchSortReversed = write.reversed; break;
    case Kind::toggleFolderTranscription:
        // Turning off takes effect at once, while turning on only records the folder as pending
        // and leaves the flag false. The write names no target state, so the flag in this snapshot
        // decides which of the two happens.
        if (s.isCurrentFolderTranscriptionEnabled) s.isCurrentFolderTranscriptionEnabled = false;
        else s.pendingTranscriptionEnableDirectory = write.folder;
        break;
    case Kind::toggleFolderVisualSearch:
        // Without image embeddings the write changes nothing, in either direction.
        if (!s.hasImageEmbeddings) break;
        if (s.isCurrentFolderVisualSearchEnabled) s.isCurrentFolderVisualSearchEnabled = false;
        else s.pendingVisualSearchEnableDirectory = write.folder;
        break;
    }
    return s;
}

}  // namespace tovrin

#pragma once
// How the results of a Moment Watch are laid out before any view draws
// them: the Moments in the browser's sort, gathered by source file, the
// sources narrowed by the source-name search, and cut into sections (a
// headed section per source with several Moments, headerless runs of
// single-Moment sources); and the canonical order of Moments.
//
//   const FileNameCollator names;
//   auto sorted = MomentWatchPresentation::sortedMatches(state.matches, BrowserSort::name, false, names);
//   auto groups = MomentWatchPresentation::filterSourceGroups(MomentWatchPresentation::sourceGroups(sorted), "talk");
//   for (const auto& section : MomentWatchPresentation::sections(groups)) draw(section.identity(), section);
//
// Pure functions of values; any thread.

#include "Tovrin/core/file_name_collator.h"
#include "Tovrin/momentwatch/moment_match.h"
#include "Tovrin/momentwatch/moment_watch_source_group.h"

#include "TovrinInteractionTypes/browser_sort.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tovrin {

// How many of a group's distinct Moments are selected; in this order.
enum class MomentSourceSelectionState { none = 1, partial, all };

// "none", "partial", "all".
const char* momentSourceSelectionStateName(MomentSourceSelectionState state);

}  // namespace tovrin

namespace tovrin::MomentWatchPresentation {

struct ResultSection {
    std::optional<MomentWatchSourceGroup> header;  // none for a run of single-Moment sources
    std::vector<MomentMatch> matches;

    // The header's media path, else "flow:" and the first Moment's path
    // ("flow:" alone for no Moments).
    std::string identity() const;

    friend bool operator==(const ResultSection&, const ResultSection&) = default;
};

// The Moments in display order; Moments the sort finds the same keep their
// input order in both directions. Undated Moments come last under dateAdded
// whatever the direction. Names compare as the file manager orders them
// (the collator's collation, case and digits folded), kind names and the
// first tag name too.
std::vector<MomentMatch> sortedMatches(const std::vector<MomentMatch>& matches, BrowserSort sort, bool reversed,
                                       const FileNameCollator& names);
std::vector<MomentMatch> sortedMatches(const std::vector<MomentMatch>& matches, BrowserSort sort, bool reversed);

// One group per media path in order of first appearance, with the folder of
// its first Moment; a Moment whose identity its path already holds is dropped.
std::vector<MomentWatchSourceGroup> sourceGroups(const std::vector<MomentMatch>& sorted);

// The groups whose file name satisfies the search (the search language
// over the name field alone); all for blank text; none for text that does
// not parse or names any other field.
std::vector<MomentWatchSourceGroup> filterSourceGroups(const std::vector<MomentWatchSourceGroup>& groups,
                                                       std::string_view searchText);

std::vector<ResultSection> sections(const std::vector<MomentWatchSourceGroup>& groups);

// none when no Moment of the group is selected (an empty group too), all
// when every distinct one is, partial otherwise.
MomentSourceSelectionState selectionState(const std::vector<MomentMatch>& group,
                                          const std::unordered_set<MomentMatchID>& selectedIDs);
// Without the group's identities when all are selected, else with all of them.
std::unordered_set<MomentMatchID> togglingSelection(const std::vector<MomentMatch>& group,
                                                    const std::unordered_set<MomentMatchID>& selectedIDs);

// By start, then end, then the sorted segment indexes of the evidence
// (a prefix first); false for equal ones. The file takes no part.
bool momentPrecedes(const MomentMatch& left, const MomentMatch& right);

// The last component of a path ("" for none).
std::string_view fileName(std::string_view path);

// Bytes whose order is the collator's collation without its byte tie-break:
// names it finds equal ("a.mov", "A.mov") get equal keys.
std::string collationKey(const FileNameCollator& names, std::string_view name);

}  // namespace tovrin::MomentWatchPresentation

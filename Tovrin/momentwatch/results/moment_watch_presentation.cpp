/*
 * Turns a flat list of Moments into what a result list shows, in steps whose outputs feed one
 * another. sortedMatches orders the list through precomputed keys, sourceGroups gathers it by
 * media path, filterSourceGroups drops groups by file name, and sections cuts the rest into headed
 * groups and runs. The later steps walk their input front to back, so the sort also decides the
 * order of groups and sections. Nothing is kept between calls. The selection helpers work on the
 * identities of one group, and momentPrecedes is a separate ordering by time that the sort does
 * not use.
 */
#include "Tovrin/momentwatch/results/moment_watch_presentation.h"

#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/media_kind.h"
#include "Tovrin/search/canonical_search_query.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace tovrin {

// The enumerators start at 1, so a zero or otherwise unknown value matches no case and falls
// through to the last return, "none".
const char* momentSourceSelectionStateName(MomentSourceSelectionState state) {
    switch (state) {
    case MomentSourceSelectionState::none: return "none";
    case MomentSourceSelectionState::partial: return "partial";
    case MomentSourceSelectionState::all: return "all";
    }
    return "none";
}

}  // namespace tovrin

namespace tovrin::MomentWatchPresentation {

namespace {

// What one Moment is sorted by, computed once: collation keys are made once
// per distinct path and per distinct tag name, then compared bytewise.
struct SortKeys {
    // The keys are borrowed from the maps in sortedMatches, so a SortKeys must not outlive them.
    const std::string* nameKey = nullptr;
    const std::string* pathKey = nullptr;
    const std::string* kindKey = nullptr;
    const std::string* tagKey = nullptr;  // none without a first tag
    double start = 0;
    double length = 0;
    std::optional<SystemTime> observed;
};

// The kind stays empty unless the sort is by media kind, the one sort that reads it.
struct PathKeys {
    std::string name;
    std::string path;
    std::string kind;
};

int compareKeys(const std::string& a, const std::string& b) { return a < b ? -1 : (b < a ? 1 : 0); }

// The fallback for every sort: file name, then full path to part equal names in different folders,
// then start time within one file.
int compareSource(const SortKeys& a, const SortKeys& b) {
    if (int c = compareKeys(*a.nameKey, *b.nameKey)) return c;
    if (int c = compareKeys(*a.pathKey, *b.pathKey)) return c;
    return a.start < b.start ? -1 : (b.start < a.start ? 1 : 0);
}

// Negative: a before b in ascending order.
int compareBy(BrowserSort sort, const SortKeys& a, const SortKeys& b) {
    int c = 0;
    switch (sort) {
    case BrowserSort::name: return compareSource(a, b);
    // The date sort compares the start offset inside the media, not a file date: a Moment at 5 s
    // comes before one at 12 s, whatever their files.
    case BrowserSort::modifiedDate: c = a.start < b.start ? -1 : (b.start < a.start ? 1 : 0); break;
    case BrowserSort::dateAdded:
        // Newest first; both undated are the same here (one dated is decided earlier).
        if (a.observed && b.observed) c = *a.observed > *b.observed ? -1 : (*b.observed > *a.observed ? 1 : 0);
        break;
    // Size here is the length of the interval, longest first: 10 s to 40 s (30) comes before 0 s
    // to 20 s (20).
    case BrowserSort::fileSize: c = a.length > b.length ? -1 : (b.length > a.length ? 1 : 0); break;
    case BrowserSort::mediaKind: c = compareKeys(*a.kindKey, *b.kindKey); break;
    case BrowserSort::tags:
        // Tagged Moments come before untagged ones in ascending order; reversing puts the untagged
        // first, since the caller flips the whole result.
        if (a.tagKey && b.tagKey) c = compareKeys(*a.tagKey, *b.tagKey);
        else if (a.tagKey || b.tagKey) c = a.tagKey ? -1 : 1;
        break;
    }
    return c != 0 ? c : compareSource(a, b);
}

}  // namespace

std::string collationKey(const FileNameCollator& names, std::string_view name) {
    // A sort key is the collation's bytes up to their only zero byte, then
    // the name's own bytes as the tie-break; without a collator it is the
    // zero byte and the name alone.
    std::string key = names.sortKey(name);
    const std::size_t end = key.find('\0');
    // A zero byte in front means there is no collation part, so the plain name is the key and
    // names differing only in case get different keys.
    if (end == 0) return std::string(name);
    // Cuts off the tie-break bytes but keeps the zero byte as the end mark.
    key.resize(end + 1);
    return key;
}

// Trailing slashes are dropped first, so "/a/b/" gives "b", while "/" stays "/". The result is a
// view into the argument and is valid only as long as that text.
std::string_view fileName(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

// The prefix keeps a run apart from a headed section of the same path. A run's identity follows
// its first Moment, so adding Moments at its end leaves it unchanged.
std::string ResultSection::identity() const {
    if (header) return header->mediaPath;
    return "flow:" + (matches.empty() ? std::string() : matches.front().mediaPath);
}

std::vector<MomentMatch> sortedMatches(const std::vector<MomentMatch>& matches, BrowserSort sort, bool reversed,
                                       const FileNameCollator& names) {
    // These maps own the key strings that SortKeys points to. Elements of an unordered_map stay in
    // place when it grows, so the pointers taken in the loop remain good; a container that moves
    // its elements would break them.
    std::unordered_map<std::string, PathKeys> pathKeys;
    std::unordered_map<std::string, std::string> tagKeys;
    std::unordered_map<int, std::string> kindKeys;
    std::vector<SortKeys> keys;
    keys.reserve(matches.size());
    for (const MomentMatch& match : matches) {
        // Collation runs only when a path is new: 500 Moments from 3 files need 3 name keys and 3
        // path keys.
        auto [entry, added] = pathKeys.try_emplace(match.mediaPath);
        if (added) {
            entry->second.name = collationKey(names, fileName(match.mediaPath));
            entry->second.path = collationKey(names, match.mediaPath);
            if (sort == BrowserSort::mediaKind) {
                const MediaKind kind = classifyMediaKind(match.mediaPath, std::nullopt, false).kind;
                // Files of the same kind share one collated kind name, copied into each path's
                // entry.
                auto [kindEntry, newKind] = kindKeys.try_emplace(static_cast<int>(kind));
                if (newKind) kindEntry->second = collationKey(names, mediaKindName(kind));
                entry->second.kind = kindEntry->second;
            }
        }
        SortKeys key{&entry->second.name, &entry->second.path, &entry->second.kind, nullptr,
                     match.interval.startSeconds(), match.interval.endSeconds() - match.interval.startSeconds(),
                     match.firstObservedAt};
        // Only the first tag counts; a Moment without tags keeps the null tagKey that compareBy
        // tests for.
        if (sort == BrowserSort::tags && match.tagPresentation && !match.tagPresentation->tags.empty()) {
            const std::string& tag = match.tagPresentation->tags.front();
            auto [tagEntry, newTag] = tagKeys.try_emplace(tag);
            if (newTag) tagEntry->second = collationKey(names, tag);
            key.tagKey = &tagEntry->second;
        }
        keys.push_back(key);
    }
    // Sorting indexes leaves the Moments and their keys in input order, so keys[l] always belongs
    // to matches[l], and each Moment is copied once at the end.
    std::vector<std::size_t> order(matches.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) {
        const SortKeys& a = keys[l];
        const SortKeys& b = keys[r];
        // Decided before the direction is applied, which keeps undated Moments last both ways. It
        // also keeps the ordering consistent: compareBy would rank a dated and an undated Moment
        // by name, which can contradict the ranking by date.
        if (sort == BrowserSort::dateAdded && a.observed.has_value() != b.observed.has_value())
            return a.observed.has_value();
        const int c = compareBy(sort, a, b);
        // Reversing flips the sign instead of the finished list, so a tie gives false both ways
        // and the stable sort keeps input order. The name, path and start fallbacks are flipped
        // too.
        return reversed ? c > 0 : c < 0;
    });
    std::vector<MomentMatch> out;
    out.reserve(matches.size());
    for (std::size_t index : order) out.push_back(matches[index]);
    return out;
}

std::vector<MomentMatch> sortedMatches(const std::vector<MomentMatch>& matches, BrowserSort sort, bool reversed) {
    return sortedMatches(matches, sort, reversed, FileNameCollator());
}

std::vector<MomentWatchSourceGroup> sourceGroups(const std::vector<MomentMatch>& sorted) {
    std::vector<MomentWatchSourceGroup> groups;
    std::unordered_map<std::string, std::size_t> positions;
    // Runs parallel to groups: taken[i] holds the identities already placed in groups[i], so both
    // must grow together.
    std::vector<std::unordered_set<MomentMatchID>> taken;
    for (const MomentMatch& match : sorted) {
        // The size before the push is the index the new group will get. Sorted input B1, A1, B2,
        // B1 gives B with B1 and B2, then A with A1.
        const auto [entry, added] = positions.try_emplace(match.mediaPath, groups.size());
        if (added) {
            groups.push_back({match.mediaPath, match.directoryPath, {}});
            taken.emplace_back();
        }
        if (taken[entry->second].insert(match.id()).second) groups[entry->second].matches.push_back(match);
    }
    return groups;
}

std::vector<MomentWatchSourceGroup> filterSourceGroups(const std::vector<MomentWatchSourceGroup>& groups,
                                                       std::string_view searchText) {
    const std::string_view text = trimmedSearchText(searchText);
    if (text.empty()) return groups;
    const CanonicalSearchParseResult parsed = CanonicalSearchQueryParser::parse(text);
    // Text that fails to parse empties the list instead of leaving it unfiltered.
    if (parsed.kind != CanonicalSearchParseResult::Kind::valid || !parsed.query) return {};
    const CanonicalSearchCapabilities& nameOnly = CanonicalSearchCapabilities::fileNames();
    const CanonicalSearchExpression& expression = parsed.query->expression;
    // Checked before matching, so a query naming another field is refused as a whole and not
    // evaluated in part.
    if (unsupportedCapabilityDiagnostic(expression, nameOnly.supportedFields)) return {};
    std::vector<MomentWatchSourceGroup> out;
    for (const MomentWatchSourceGroup& group : groups) {
        // The view borrows from the group's path, and the one-element span below borrows this
        // local; both last through the match.
        const SearchFieldTextView name{SearchQueryField::name, fileName(group.mediaPath)};
        if (matchesTexts(expression, nameOnly.defaultFields, SearchFieldTextViews(&name, 1))) out.push_back(group);
    }
    return out;
}

std::vector<ResultSection> sections(const std::vector<MomentWatchSourceGroup>& groups) {
    std::vector<ResultSection> out;
    std::vector<MomentMatch> pending;
    const auto closePending = [&] {
        if (pending.empty()) return;
        // A moved-from vector has an unspecified content, hence the clear before it is filled
        // again.
        out.push_back({std::nullopt, std::move(pending)});
        pending.clear();
    };
    for (const MomentWatchSourceGroup& group : groups) {
        // Group sizes 1, 1, 3, 1 give three sections: a run of two Moments, a headed section of
        // three, a run of one. A group of any size but one gets a header, even an empty one.
        if (group.matches.size() == 1) {
            pending.push_back(group.matches.front());
            continue;
        }
        // The open run must be written out before the headed section, or its Moments would appear
        // after it.
        closePending();
        out.push_back({group, group.matches});
    }
    // Writes out a run that reaches the end of the list.
    closePending();
    return out;
}

MomentSourceSelectionState selectionState(const std::vector<MomentMatch>& group,
                                          const std::unordered_set<MomentMatchID>& selectedIDs) {
    // Counting distinct identities keeps a repeated Moment from skewing the comparison: a group X,
    // X, Y with X selected counts 1 of 2, so partial.
    std::unordered_set<MomentMatchID> ids;
    for (const MomentMatch& match : group) ids.insert(match.id());
    const auto count = static_cast<std::size_t>(
        std::count_if(ids.begin(), ids.end(), [&](const MomentMatchID& id) { return selectedIDs.contains(id); }));
    // Must come before the comparison with the size, since an empty group has 0 of 0 and would
    // otherwise count as all.
    if (count == 0) return MomentSourceSelectionState::none;
    return count == ids.size() ? MomentSourceSelectionState::all : MomentSourceSelectionState::partial;
}

std::unordered_set<MomentMatchID> togglingSelection(const std::vector<MomentMatch>& group,
                                                    const std::unordered_set<MomentMatchID>& selectedIDs) {
    return toggleGroupSelection(group, selectedIDs);
}

bool momentPrecedes(const MomentMatch& left, const MomentMatch& right) {
    // Times are compared exactly, without a tolerance; the evidence is looked at only when both
    // start and end are equal.
    if (left.interval.startSeconds() != right.interval.startSeconds())
        return left.interval.startSeconds() < right.interval.startSeconds();
    if (left.interval.endSeconds() != right.interval.endSeconds())
        return left.interval.endSeconds() < right.interval.endSeconds();
    // Sorts a copy, so the order in which evidence is stored has no effect: segments 3, 1 and 1, 3
    // are equal.
    const auto indexes = [](const MomentMatch& match) {
        std::vector<std::int64_t> out;
        for (const MomentEvidence& evidence : match.evidence) out.push_back(evidence.segmentIndex);
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto a = indexes(left), b = indexes(right);
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace tovrin::MomentWatchPresentation

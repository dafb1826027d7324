#pragma once
// What transcript search hands to the results list, the viewers and the
// selection: result files with their segment hits, the match one list row
// shows, and the stops of next/previous navigation.
//
//   SearchMatch{file, hit, SearchMatch::Channel::exact, SearchMatchType::transcripts}.id()
//       -> "transcripts:/Media/a.mov#12"

#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/search/search_match_type.h"
#include "Tovrin/tags/user_tag_transcript_decoration.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovrin {

struct SearchResultSegment {
    std::int64_t segmentIndex = 0;  // a tagged Moment: its position among the file's Moments
    double startSeconds = 0;
    double endSeconds = 0;
    std::string snippet;
    std::vector<CanonicalSearchEvidence> evidence;
    std::vector<std::string> matchedTags;
    std::optional<std::string> text;
    bool hasTranscriptContext = false;
    bool isWholeFileTag = false;
    std::vector<UserTagTranscriptDecoration> tagTranscriptRows;
    friend bool operator==(const SearchResultSegment&, const SearchResultSegment&) = default;
};

struct SearchResultFile {
    std::string filePath;
    std::string displayName;
    std::string directoryPath;
    std::string language;
    double durationSeconds = 0;
    std::int64_t matchCount = 0;  // 0 for a file found by its name only
    std::vector<SearchResultSegment> segmentHits;
    std::vector<CanonicalSearchEvidence> evidence;  // name and path, for files found by name only
    friend bool operator==(const SearchResultFile&, const SearchResultFile&) = default;
};

struct SearchMatch {
    enum class Channel { exact = 1, related };
    SearchResultFile file;
    std::optional<SearchResultSegment> hit;  // absent: the row stands for the whole file
    Channel channel = Channel::exact;
    std::optional<SearchMatchType> type;  // the section of the unified results

    // Unique within one results list: "[section:]path#segment", -1 without a hit.
    std::string id() const;
};

struct SearchNavigationEntry {
    std::string filePath;
    std::optional<std::int64_t> segmentIndex;
    std::optional<double> startSeconds;
    std::optional<std::string> occurrenceID;
    std::optional<bool> hasTranscriptContext;
    std::vector<UserTagTranscriptDecoration> tagTranscriptRows;
    friend bool operator==(const SearchNavigationEntry&, const SearchNavigationEntry&) = default;

    // occurrenceID, or "path#segment" with -1 without a segment.
    std::string occurrenceKey() const;
};

struct SearchNavigationContext {
    std::vector<SearchNavigationEntry> entries;
    std::int64_t index = 0;
    friend bool operator==(const SearchNavigationContext&, const SearchNavigationContext&) = default;

    // Entries of the files in order (exact, then related); nothing when the
    // opened entry is not among them.
    static std::optional<SearchNavigationContext> make(const std::vector<SearchResultFile>& files,
                                                       const SearchNavigationEntry& opened);
};

// One entry per segment hit, or one for a file without hits, in file order.
std::vector<SearchNavigationEntry> searchNavigationEntries(const std::vector<SearchResultFile>& files);

// The selection with every displayed id from the anchor to the target added;
// nothing when either is not displayed.
std::optional<std::set<std::string>> extendSearchMatchSelection(const std::string& anchorID,
                                                                const std::string& targetID,
                                                                const std::vector<std::string>& displayedIDs,
                                                                std::set<std::string> selection);

}  // namespace tovrin

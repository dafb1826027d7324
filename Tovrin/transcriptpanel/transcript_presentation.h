#pragma once
// Everything the transcript panel needs to draw one file's rows, computed in
// one pass from the segments, the find-field text, the file's tagged ranges,
// a tag search's decorations and (optionally) the segments' prepared search
// documents. A plain value: build it on any thread.
//
//   auto documents = TranscriptPresentation::preparedDocuments(segments);  // once per transcript
//   TranscriptPresentation p(segments, "budget", ranges, decorations, &documents);
//   p.matchIDSet.contains(segment.index); p.segmentIndex(playbackSeconds);

#include "Tovrin/search/search.h"
#include "Tovrin/tags/tags.h"
#include "Tovrin/transcripts/transcripts.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tovrin {

struct TranscriptPresentation {
    std::vector<TranscriptSegment> segments;
    std::vector<double> startTimes;
    bool isSearchActive = false;
    std::vector<TranscriptSegment> matches;
    std::vector<std::int64_t> matchIDs;
    std::unordered_set<std::int64_t> matchIDSet;
    std::vector<std::string> highlightTerms;
    std::map<std::int64_t, std::vector<std::string>> rowTags;
    std::map<std::int64_t, UserTagTranscriptDecoration> decorations;
    std::vector<ViewerTagRange> untranscribedTagRanges;
    std::string timeTemplate = "00:00";

    TranscriptPresentation() = default;
    // preparedDocuments: one per segment in order; any other count is ignored
    // and the documents are computed here. Never fails.
    TranscriptPresentation(std::vector<TranscriptSegment> segments, std::string_view queryText,
                           const std::vector<ViewerTagRange>& tagRanges,
                           const std::vector<UserTagTranscriptDecoration>& decorations,
                           const std::vector<CanonicalSearchPreparedFields>* preparedDocuments = nullptr);

    // The shared presentation of nothing, built once.
    static const TranscriptPresentation& empty();

    // One document per segment with only the transcript field.
    static std::vector<CanonicalSearchPreparedFields> preparedDocuments(const std::vector<TranscriptSegment>& segments);

    // The index of the segment playing at that time: the last one starting at
    // or before it; none before the first start or for a time that is no number.
    std::optional<std::int64_t> segmentIndex(double seconds) const;

    // The time ranges of the selected segments, one per run of neighbouring
    // selected segments with valid spans; zero-length runs are dropped.
    static std::vector<MomentInterval> intervals(const std::vector<TranscriptSegment>& segments,
                                                 const std::set<std::int64_t>& selectedIndices);

    // The widest start time a row can show, as zeros and colons.
    static std::string timeTemplateFor(double largestStartSeconds);

    // Compares the inputs' consequences; derived fields are left out.
    friend bool operator==(const TranscriptPresentation& a, const TranscriptPresentation& b) {
        return a.segments == b.segments && a.isSearchActive == b.isSearchActive && a.matchIDs == b.matchIDs &&
               a.highlightTerms == b.highlightTerms && a.rowTags == b.rowTags && a.decorations == b.decorations &&
               a.untranscribedTagRanges == b.untranscribedTagRanges;
    }
};

}  // namespace tovrin

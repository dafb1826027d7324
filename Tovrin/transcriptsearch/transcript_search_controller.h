#pragma once
// The transcript search controller's pure operations: result files from the
// rows and file-name matches of one search, and one result file from the
// tagged Moments of one media file. The searching itself comes later.

#include "Tovrin/momentwatch/moment_match.h"
#include "Tovrin/search/transcript_segment_search_row.h"
#include "Tovrin/transcriptsearch/search_result.h"
#include "Tovrin/transcripts/transcript_status.h"

#include <optional>
#include <string>
#include <vector>

namespace tovrin {

class TranscriptSearchController {
public:
    // Rows grouped by file in the order of each file's first row, then the
    // name matches of other files. Evidence only when a query is given.
    static std::vector<SearchResultFile> resultFiles(const std::vector<TranscriptSegmentSearchRow>& rows,
                                                     const std::vector<TranscriptSummary>& nameMatches,
                                                     const std::optional<CanonicalSearchQuery>& query);

    // One file of the Moments of mediaPath, in their order, shown in directoryPath.
    static SearchResultFile tagResultFile(const std::string& mediaPath, const std::vector<MomentMatch>& matches,
                                          const std::string& directoryPath);
};

}  // namespace tovrin

#pragma once
// A watch's exact summary counted as it once was, page after page: the
// answer the engine's exactSummary must keep giving.
#include "Tovrin/momentwatch/engine/moment_watch_query_engine.h"

#include <cstdint>
#include <ostream>
#include <set>
#include <string>

namespace tovrin {

// Readable failures.
inline void PrintTo(const MomentWatchExactSummary& s, std::ostream* out) {
    *out << "{" << s.rawSegmentCount << " segments, " << s.momentCount << " Moments, " << s.fileCount << " files}";
}

}  // namespace tovrin

namespace tovrin::test {

// The Moments of every page of pageSize files; for a full-text watch the raw
// counts of its raw summary, for a tag-aware one its Moments and their files.
inline MomentWatchExactSummary pagedExactSummary(const MomentWatchQueryEngine& engine, const MomentWatchQueryInput& watch,
                                                 const std::set<std::string>& enabledFolders, std::int64_t pageSize) {
    MomentWatchExactSummary summary;
    std::set<std::string> files;
    MomentPageRequest request{pageSize, std::nullopt};
    for (;;) {
        const MomentPage page = engine.evaluatePage(watch, enabledFolders, request);
        summary.momentCount += static_cast<std::int64_t>(page.matches.size());
        for (const auto& match : page.matches) files.insert(match.mediaPath);
        if (!page.nextCursor) break;
        request.after = page.nextCursor;
    }
    if (MomentWatchQueryEngine::compileRule(watch).transcriptMatch) {
        const MomentWatchRawSummary raw = engine.rawSummary(watch, enabledFolders);
        summary.rawSegmentCount = raw.segmentCount;
        summary.fileCount = raw.fileCount;
    } else {
        summary.rawSegmentCount = summary.momentCount;
        summary.fileCount = static_cast<std::int64_t>(files.size());
    }
    return summary;
}

}  // namespace tovrin::test

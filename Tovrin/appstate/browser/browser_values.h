#pragma once
// The values the browser's area keeps: the search documents of the sorted
// items, the pacing of live listing updates and the watch of the browsed
// folder.
//
//   LiveUpdateTiming timing{.quiet = 50ms};                // the rest at their defaults

#include "Tovrin/search/canonical_search_query.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <chrono>
#include <filesystem>
#include <vector>

namespace tovrin {

// The search documents of the sorted items, and whether they hold paths.
struct SortedSearchDocuments {
    bool includesPaths = false;
    std::vector<CanonicalSearchPreparedFields> documents;
    friend bool operator==(const SortedSearchDocuments&, const SortedSearchDocuments&) = default;
};

// Pacing of live listing updates: wait for quiet, apply at most once per
// minimum interval, and never wait longer than the longest wait.
struct LiveUpdateTiming {
    std::chrono::milliseconds quiet{300};
    std::chrono::milliseconds minimumInterval{1000};
    std::chrono::milliseconds longestWait{2000};
    friend bool operator==(const LiveUpdateTiming&, const LiveUpdateTiming&) = default;
};

// The folder watched for live updates and the task watching it.
struct BrowsedFolderWatch {
    std::filesystem::path folderURL;
    TaskHandle task;
};

}  // namespace tovrin

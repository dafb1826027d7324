#pragma once
// The values of the tags' and Moments' area: a range being tagged, the
// Moment chosen in the inspector, a viewer's playhead, what a tag removal
// would touch, where a tag navigation went and an undo the store refused.
//
//   BrowserTagRemovalEligibility::empty().urls.empty();    // true
//   BrowserTagNavigation{beach, "/media/Beach"};

#include "Tovrin/momentinterval/moment_interval.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

// The start of a range being tagged in a viewer.
struct PendingTagRangeStart {
    std::filesystem::path url;
    double seconds = 0;
    friend bool operator==(const PendingTagRangeStart&, const PendingTagRangeStart&) = default;
};

// The Moment chosen in the inspector: its file, tag and range.
struct SelectedInspectorMoment {
    std::filesystem::path url;
    Uuid tagID;
    MomentInterval range{0, 0};
    friend bool operator==(const SelectedInspectorMoment&, const SelectedInspectorMoment&) = default;
};

// Where a viewer's playhead is in its file, in seconds.
struct ViewerPlaybackPosition {
    double currentTime = 0;
    double duration = 0;
    friend bool operator==(const ViewerPlaybackPosition&, const ViewerPlaybackPosition&) = default;
};

// What removing tags from the given files would touch: the tagged files
// among them (in item order) and what they carry.
struct BrowserTagRemovalEligibility {
    std::vector<std::filesystem::path> urls;
    std::int64_t fileCountWithWholeFileTags = 0;
    std::int64_t wholeFileTagCount = 0;  // whole-file tag names over the files
    std::int64_t fileCountWithMoments = 0;
    std::int64_t momentCount = 0;
    std::int64_t totalTaggedFileCount = 0;
    std::int64_t distinctTagCount = 0;

    // No files and all counts 0.
    static const BrowserTagRemovalEligibility& empty();
    friend bool operator==(const BrowserTagRemovalEligibility&, const BrowserTagRemovalEligibility&) = default;
};

// Where a tag navigation took the browser: the tag to filter by and the
// folder shown (none when no folder of the tag exists).
struct BrowserTagNavigation {
    Uuid tagID;
    std::optional<std::string> folder;
    friend bool operator==(const BrowserTagNavigation&, const BrowserTagNavigation&) = default;
};

// An undo or redo of the tags the store refused (the tags changed outside
// the history): the controller's message with its support code.
struct TagHistoryFailure {
    bool redo = false;
    std::string message;
    friend bool operator==(const TagHistoryFailure&, const TagHistoryFailure&) = default;
};

}  // namespace tovrin

#pragma once
// The values the application state holds that belong to no service: the
// records of folder tags, Moments, searches and live updates, and the
// hand-offs to the viewers and the browser that stand in until those views
// drive the state themselves. The panes' tier and sides are the pane
// layout's (panelayout/app_pane_layout.h).
//
//   FolderItemTags tags{{"Beach"}, {"Sunset"}, 1, {beach, sunset}};
//   tags.firstTagName();                                   // "Beach"

#include "Tovrin/composition/merge_planning.h"
#include "Tovrin/composition/merge_selection.h"
#include "Tovrin/externalopen/viewer_retrieval_state.h"
#include "Tovrin/files/media_kind.h"
#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/panelayout/app_pane_layout.h"
#include "Tovrin/search/canonical_search_query.h"
#include "Tovrin/tags/folder_tag_index.h"
#include "TovrinIntelligenceCore/foundation/build_info.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"
#include "TovrinInteractionTypes/choice_enumeration.h"
#include "TovrinInteractionTypes/search_scope.h"

#include <QtCore/qnamespace.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tovrin {

// ---- Folder tags and Moments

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

// The search text and scope put aside while the tag filter shows Moments.
struct BrowserTagMomentsSavedSearch {
    std::string text;
    SearchScope scope = SearchScope::all;
    friend bool operator==(const BrowserTagMomentsSavedSearch&, const BrowserTagMomentsSavedSearch&) = default;
};

// ---- Searches

// Find Visually Similar (or a reference image) kept while the user is asked
// to turn Visual Search on for the folder it searches.
struct PendingVisualSearchRequest {
    std::filesystem::path sourceURL;          // the reference image or video
    MediaKind mediaKind = MediaKind::image;   // image or video
    std::optional<std::string> excludingAssetID;  // the reference's own asset, left out of the results
    std::filesystem::path scopeDirectory;     // the folder searched (current when asked)
    bool returnsFromViewer = false;           // an open viewer is left before searching
    bool imagesOnly = false;                  // still images only
    std::optional<double> videoTime;          // seconds into the reference video
    friend bool operator==(const PendingVisualSearchRequest&, const PendingVisualSearchRequest&) = default;
};

// The search documents of the sorted items, and whether they hold paths.
struct SortedSearchDocuments {
    bool includesPaths = false;
    std::vector<CanonicalSearchPreparedFields> documents;
    friend bool operator==(const SortedSearchDocuments&, const SortedSearchDocuments&) = default;
};

// ---- Merges

// A pending merge review is the same one while its id, intent and composition are.
struct PendingMergeReviewEqual {
    bool operator()(const std::optional<PendingMergeReview>& a, const std::optional<PendingMergeReview>& b) const {
        if (!a || !b) return a.has_value() == b.has_value();
        return a->id() == b->id() && a->intent() == b->intent() && a->composition == b->composition;
    }
};

// ---- Folder loads and web pages

// How a folder load ended: the listing is shown with no failure; the folder
// was unavailable and the caller asked for quiet (nothing shown); a failure
// is shown (a refused file package too); a newer load or a cancel took over.
enum class FolderLoadOutcome { loaded = 1, unavailable, failed, superseded };

// "loaded", "unavailable", "failed", "superseded".
const char* rawValue(FolderLoadOutcome outcome);

// The three options of a folder load, each off unless set:
//   restoresSelection: select the item the folder's saved viewport had selected;
//   keepsUnavailableRestoration: another folder loading leaves the launch's
//     unavailable-restoration record in place (the launch's fallbacks);
//   defersUnavailable: an unavailable folder ends the load quietly (unavailable).
//   state.loadFolder(folder, {.restoresSelection = true, .defersUnavailable = true});
struct FolderLoadOptions {
    bool restoresSelection = false;
    bool keepsUnavailableRestoration = false;
    bool defersUnavailable = false;
    friend bool operator==(const FolderLoadOptions&, const FolderLoadOptions&) = default;
};

// The product's web pages the help links open.
enum class WebPage { support = 1, privacy };

// Their addresses, from the installation's configuration (build-info.json's
// "supportPageURL" and "privacyPageURL"); empty when it names none.
struct WebPageAddresses {
    std::string support;
    std::string privacy;

    static WebPageAddresses fromBuildInfo(const std::optional<BuildInfo>& buildInfo);
    const std::string& address(WebPage page) const { return page == WebPage::support ? support : privacy; }
    friend bool operator==(const WebPageAddresses&, const WebPageAddresses&) = default;
};

// ---- Viewers and live updates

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

// ---- Hand-offs that stand in for the browser and the viewers

// Where a tag navigation took the browser: the tag to filter by and the
// folder shown (none when no folder of the tag exists).
struct BrowserTagNavigation {
    Uuid tagID;
    std::optional<std::string> folder;
    friend bool operator==(const BrowserTagNavigation&, const BrowserTagNavigation&) = default;
};

// One openSourceWithViewerReturn call as it was made.
struct SourceMediaRequest {
    std::string path;
    std::optional<double> seconds;
    std::string fromPath;  // the exported file the user comes from
    friend bool operator==(const SourceMediaRequest&, const SourceMediaRequest&) = default;
};

// ---- Clicks on lists

// The modifiers of a click, mapped from the toolkit's (Ctrl and Shift).
struct SelectionModifiers {
    bool ctrl = false;
    bool shift = false;
    friend bool operator==(const SelectionModifiers&, const SelectionModifiers&) = default;
};

// The reducer's gesture of a click's modifiers (the key mapping's Ctrl
// stands for Command): Ctrl toggles and wins over Shift, else Shift
// extends, else plain; Alt and Meta change nothing. Every click list
// derives its gesture here.
StickySelectionReducer::Gesture selectionGesture(Qt::KeyboardModifiers modifiers);

}  // namespace tovrin

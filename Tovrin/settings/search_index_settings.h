#pragma once
// What the Search & Index settings panel says, as pure functions: the
// statistic tiles' values, the maintenance rows, the four confirmations with
// their messages, and the status lines of each action.
//
//   SearchIndexFigures figures{.hasModel = true, .statistics = stats, .databaseSizeBytes = 4'200'000};
//   segmentsTileValue(figures);                                        // "1200"
//   coverageTileValue(figures);                                        // "67%"
//   confirmationMessage(MaintenanceConfirmation::compact, figures);   // "This rewrites the entire 4.2 MB …"

#include "Tovrin/transcripts/transcript_store.h"
#include "TovrinInteractionTypes/choice_enumeration.h"

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace tovrin {

// The actions that ask first, in the panel's order.
enum class MaintenanceConfirmation { embeddings = 1, index, compact, visualSearch };

template <>
struct ChoiceEnumerationTraits<MaintenanceConfirmation> {
    static constexpr std::array<std::pair<MaintenanceConfirmation, const char*>, 4> names{{
        {MaintenanceConfirmation::embeddings, "embeddings"},
        {MaintenanceConfirmation::index, "index"},
        {MaintenanceConfirmation::compact, "compact"},
        {MaintenanceConfirmation::visualSearch, "visualSearch"},
    }};
};

// The alert of a pending case; none pending gives the fall-back an alert
// shows while it closes.
struct MaintenanceAlert {
    std::string title;
    std::string confirmButton;
    bool destructive = false;
    friend bool operator==(const MaintenanceAlert&, const MaintenanceAlert&) = default;
};
MaintenanceAlert maintenanceAlert(std::optional<MaintenanceConfirmation> pending);

// What the tiles and messages are made of.
struct SearchIndexFigures {
    bool hasModel = false;  // the statistics model exists
    std::optional<TranscriptStore::TranscriptionStatistics> statistics;
    std::optional<std::int64_t> databaseSizeBytes;
    std::int64_t transcriptionFolderCount = 0;  // folders with transcription on
    std::int64_t visualSearchFolderCount = 0;   // folders with Visual Search on
    bool semanticModelInstalled = true;         // a text embedding model is there to prepare Related results
};

inline constexpr const char* kUnknownFigure = "\u2013";  // en dash
// Coverage without a text embedding model: there is nothing to cover.
inline constexpr const char* kNotApplicableFigure = "N/A";

// The tiles: plain integers, coverage rounded half away from zero and at most
// 100 (not applicable without a text embedding model).
std::string segmentsTileValue(const SearchIndexFigures& figures);
std::string coverageTileValue(const SearchIndexFigures& figures);
std::string sizeOnDiskTileValue(const SearchIndexFigures& figures);
// The size as the tile shows it; none without one (the compaction job's size).
std::optional<std::string> databaseSizeText(const SearchIndexFigures& figures);

std::string confirmationMessage(std::optional<MaintenanceConfirmation> pending, const SearchIndexFigures& figures);

// The maintenance rows, in order.
enum class MaintenanceRow { rebuildEmbeddings = 1, rebuildVisualSearch, rebuildTranscriptIndex, compact, clearCaches };
struct MaintenanceRowText {
    MaintenanceRow row;
    const char* title;
    const char* description;
    const char* button;
    const char* identifier;
    std::optional<MaintenanceConfirmation> asks;  // none: runs at once
};
const std::array<MaintenanceRowText, 5>& maintenanceRows();

struct StatisticTileText {
    const char* title;  // shown in upper case
    const char* help;
};
inline constexpr StatisticTileText kSegmentsTile{
    "Segments", "The number of timestamped transcript segments currently available to search"};
inline constexpr StatisticTileText kCoverageTile{
    "Related Search Coverage", "The percentage of transcript segments prepared for Related results"};
inline constexpr StatisticTileText kSizeOnDiskTile{
    "Size on Disk", "Disk space used by the rebuildable transcript search database"};
inline constexpr const char* kCoverageWithoutModelHelp =
    "Related results need a text embedding model, and none is installed";
// The coverage tile's help: why it reads N/A when there is no model.
const char* coverageTileHelp(bool semanticModelInstalled);

// The semantic search switch's description: the usual one with a model;
// without one (missingModelFolder: where a model goes), what semantic
// search needs and where to put it.
std::string semanticSearchDescription(const std::optional<std::string>& missingModelFolder);

namespace search_index_texts {
inline constexpr const char* kSearchHeading = "Search";
inline constexpr const char* kIndexHeading = "Index";
inline constexpr const char* kMaintenanceHeading = "Maintenance";
inline constexpr const char* kSemanticSearchTitle = "Semantic search";
inline constexpr const char* kSemanticSearchDescription =
    "Find related wording. For example, \u201ctruck\u201d can also surface \u201cpickup\u201d in a separate Related "
    "section. Exact keyword matches stay unchanged. Turn this off for keyword-only search.";
inline constexpr const char* kSemanticSearchHelp =
    "Show on-device meaning-based Related results after exact keyword matches";
inline constexpr const char* kCancel = "Cancel";

inline constexpr const char* kRelatedRebuildStarted = "Related Search rebuild started. Follow or cancel it in Jobs.";
inline constexpr const char* kRelatedRebuildFailedPrefix = "Related Search rebuild failed: ";
inline constexpr const char* kVisualSearchUnavailable = "Visual Search is unavailable in this build.";
inline constexpr const char* kVisualRebuildStarted = "Visual Search rebuild started. Follow it in Jobs.";
inline constexpr const char* kVisualRebuildFailedPrefix = "Visual Search rebuild failed: ";
inline constexpr const char* kTranscriptIndexRebuilt = "Transcript search rebuilt.";
inline constexpr const char* kIndexRebuildFailedPrefix = "Index rebuild failed: ";
inline constexpr const char* kCompactionStarted = "Database compaction started. Follow it in Jobs.";
inline constexpr const char* kCompactionNotStartedPrefix = "Database compaction could not start: ";
inline constexpr const char* kImageCachesCleared = "Image caches cleared.";
}  // namespace search_index_texts

// The description a failure shows after a status line's prefix: a transcript
// search error's text, a TovrinFailure's message with its code line, any
// other error's what().
std::string failureDescription(const std::exception_ptr& error);

}  // namespace tovrin

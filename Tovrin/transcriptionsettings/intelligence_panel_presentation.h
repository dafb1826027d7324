#pragma once
// What the Intelligence panel's folder rows and recent activity show,
// without widgets: a folder row's texts, opacity, warning and its "Folder
// Actions" menu as data; the capability switches' help; which recent block
// shows; the recent and issue rows' texts; the bulk retry's confirmation.
//
//   auto shown = presentDirectoryRow(row, directoryRowInputs(model, rescanRunning));
//   for (const auto& item : shown.menu) ...          // a divider has no command
//   bulkRetryAlert(BulkTranscriptionAction::retryFailures, model.retryableFailureCount());
//
// Counts are plain decimal digits; a count of 0 or 1 keeps the plural word.
// Plain functions; any thread.

#include "Tovrin/transcriptionsettings/intelligence_directory_admin_row.h"
#include "Tovrin/transcriptionsettings/transcription_settings_texts.h"
#include "Tovrin/transcripts/transcript_store.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

class TranscriptionAdminModel;

// What a row reads of the model and the coordinator besides its own row.
struct DirectoryRowInputs {
    bool isPreparingDeletion = false;
    bool isDeletingTranscripts = false;
    std::optional<std::string> forgettingDirectoryID;
    std::set<std::string> incompleteDeletionPaths;
    bool isManualRescanRunning = false;
};
// The coordinator's manual rescan flag comes from the caller.
DirectoryRowInputs directoryRowInputs(const TranscriptionAdminModel& model, bool isManualRescanRunning);

enum class DirectoryRowCommand { reconnect, rescan, deleteTranscripts, removeFromList, forgetLibraryData };
// "reconnect", "rescan", "delete-transcripts", "remove-from-list", "forget-library-data".
const char* directoryRowCommandName(DirectoryRowCommand command);

// One entry of the menu; a divider has no command and nothing else.
struct DirectoryRowMenuItem {
    std::optional<DirectoryRowCommand> command;
    std::string title;
    bool enabled = false;
    bool destructive = false;
    std::string help;
    std::string identifier;  // empty when the item has none
    bool isDivider() const { return !command; }
    friend bool operator==(const DirectoryRowMenuItem&, const DirectoryRowMenuItem&) = default;
};

struct DirectoryRowPresentation {
    std::string folderName;  // "/" for the root
    bool available = false;
    bool needsReconnection = false;
    bool anyCapabilityOn = false;
    double opacity = 1;
    std::string stateText;
    std::string pathLine;
    std::string openHelp;
    std::string openAccessibleName;
    std::string countsLine;
    std::string detailsLine;
    std::string transcriptionHelp;
    std::string visualSearchHelp;
    std::string openIdentifier;
    std::string transcriptionToggleIdentifier;
    std::string visualSearchToggleIdentifier;
    std::string menuIdentifier;
    std::vector<DirectoryRowMenuItem> menu;
};

inline constexpr const char* kIdentityWarningText = "Folder identity needs confirmation";
inline constexpr const char* kCountsHelpText = "Exact counts. Shared database bytes cannot be attributed per folder.";
inline constexpr const char* kFolderActionsTitle = "Folder Actions";
inline constexpr const char* kFolderActionsHelp = "Manage intelligence and transcript files for this folder";
inline constexpr const char* kOpenInFileManagerTitle = "Open in File Manager";
inline constexpr const char* kOpenInFileManagerHelp = "Open this folder in the file manager";

// The last path component of a folder path, "/" for the root.
std::string directoryRowFolderName(const std::string& path);
// "Transcription + Visual Search", "Transcription On", "Visual Search On" or "Intelligence Off".
std::string directoryStateText(bool transcription, bool visualSearch);
// "Turn TITLE off for this folder" while on, "... on ..." while off.
std::string capabilitySwitchHelp(std::string_view title, bool isOn);
// Whether the folder, as a directory with symbolic links resolved, is in `paths`.
bool containsResolvedDirectory(const std::set<std::string>& paths, const std::string& path);

DirectoryRowPresentation presentDirectoryRow(const IntelligenceDirectoryAdminRow& row,
                                             const DirectoryRowInputs& inputs);

// ---- Recent activity

enum class RecentActivityBlock { rows, hint, nothing };
// "rows", "hint", "nothing".
const char* recentActivityBlockName(RecentActivityBlock block);
RecentActivityBlock recentActivityBlock(bool hasRecentTranscripts, bool hasLoaded, bool hasActivePath,
                                        bool hasPendingRequests);

inline constexpr const char* kRecentActivityHeading = "Recent Activity";
inline constexpr const char* kRecentlyTranscribedCaption = "Recently Transcribed";
inline constexpr const char* kNothingTranscribedHint = "Nothing transcribed yet. Enable a folder above to start.";
inline constexpr const char* kIssuesCaption = "Skipped or Failed This Session";
inline constexpr const char* kRetryAllFailedTitle = "Retry All Failed";
inline constexpr const char* kRetryAllFailedHelp = "Re-queue every failed file. Files with no audio are skipped";

// The last path component of a file path.
std::string recentFileName(const std::string& path);
// LANGUAGE · DURATION · N seg
std::string recentTranscriptSummary(const TranscriptStore::RecentTranscriptRow& row);
// "yesterday", "2 hours ago": named where the locale has a name, wide units.
std::string relativeIndexedText(SystemTime indexedAt, SystemTime now);

// ---- Bulk retry

enum class BulkTranscriptionAction { retryFailures };
const char* bulkTranscriptionActionRawValue(BulkTranscriptionAction action);
std::optional<BulkTranscriptionAction> bulkTranscriptionActionFromRaw(std::string_view raw);

// The confirmation's title and message with `pending` held, the fall-backs without.
SettingsAlertText bulkRetryAlert(std::optional<BulkTranscriptionAction> pending, int retryableCount);
// "Retry All Failed" with an action pending, "Continue" without.
std::string bulkRetryConfirmTitle(std::optional<BulkTranscriptionAction> pending);
inline constexpr const char* kBulkRetryFallbackTitle = "Confirm queue operation";

}  // namespace tovrin

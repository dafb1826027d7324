#pragma once
// The texts and decisions of the transcription settings' folder section
// without widgets: the three confirmations, the transcript cleanup card's
// case, the summary of a deletion and its issue lines.
//
//   auto alert = transcriptDeletionAlert(inventory);   // title and message
//   switch (transcriptCleanupCase(model)) { ... }       // what the card shows
//   transcriptDeletionSummary(result);                  // "Moved 4 transcript files to Trash and …"
//
// Titles and messages are composed plain text; counts are decimal digits
// without grouping. Plain functions; any thread.

#include "Tovrin/transcriptionsettings/intelligence_directory_admin_row.h"
#include "Tovrin/transcripts/transcript_deletion.h"

#include <QUuid>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tovrin {

class TranscriptionAdminModel;

// A folder chosen to be added: a new id for every choice, so choosing the
// same folder again presents the capability sheet again.
struct IntelligenceDirectoryAddition {
    QUuid id;
    std::filesystem::path directory;

    static IntelligenceDirectoryAddition make(std::filesystem::path directory) {
        return {QUuid::createUuid(), std::move(directory)};
    }
    friend bool operator==(const IntelligenceDirectoryAddition&, const IntelligenceDirectoryAddition&) = default;
};

struct SettingsAlertText {
    std::string title;
    std::string message;
    friend bool operator==(const SettingsAlertText&, const SettingsAlertText&) = default;
};

// What a confirmation shows while it fades after its value went.
inline constexpr const char* kTranscriptDeletionFallbackTitle = "Delete transcripts?";
inline constexpr const char* kFolderRescanFallbackTitle = "Rescan folder?";
inline constexpr const char* kLibraryDataForgetFallbackTitle = "Forget library data?";

// The count in digits, the noun, then "s" unless the count is exactly 1
// (counted(2, " folder") is "2 folders").
std::string counted(std::int64_t count, const char* noun);

// The last component of a folder path ("/a/Interviews/" gives "Interviews").
std::string folderDisplayName(const std::string& path);

// The media files a deletion touches: those with a sidecar and those with an
// index entry, each counted once.
std::int64_t transcriptDeletionFileCount(const TranscriptDeletionInventory& inventory);

SettingsAlertText transcriptDeletionAlert(const TranscriptDeletionInventory& inventory);
SettingsAlertText folderRescanAlert(const std::string& path);
SettingsAlertText libraryDataForgetAlert(const IntelligenceDirectoryAdminRow& row);

// What the transcript cleanup card shows; the first that applies wins.
enum class TranscriptCleanupCase { none = 0, forgetting, checking, deleting, couldNotStart, complete, incomplete };

// "none", "forgetting", "checking", "deleting", "could-not-start", "complete", "incomplete".
const char* transcriptCleanupCaseName(TranscriptCleanupCase cleanupCase);

struct TranscriptCleanupInputs {
    bool isForgetting = false;
    bool isPreparingDeletion = false;
    bool isDeletingTranscripts = false;
    bool hasDeletionError = false;
    const TranscriptDirectoryDeletionResult* lastDeletionResult = nullptr;
};
TranscriptCleanupCase transcriptCleanupCase(const TranscriptCleanupInputs& inputs);
TranscriptCleanupCase transcriptCleanupCase(const TranscriptionAdminModel& model);

// The progress line of the three working cases, the heading of the three
// result cases; empty for none.
std::string transcriptCleanupText(TranscriptCleanupCase cleanupCase);

// "Moved T transcript file(s) to Trash and removed R search entr(y|ies)", then
// "." or ". F issue(s) still need attention; media files were not changed."
std::string transcriptDeletionSummary(const TranscriptDirectoryDeletionResult& result);
const char* transcriptDeletionStageLabel(TranscriptDeletionFailure::Stage stage);
// The stage label, ": ", the file name of the path, ". ", the message.
std::string transcriptDeletionIssueLine(const TranscriptDeletionFailure& failure);
// "F unresolved issue(s)".
std::string unresolvedIssuesTitle(std::int64_t count);

}  // namespace tovrin

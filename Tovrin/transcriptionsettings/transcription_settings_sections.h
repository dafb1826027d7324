#pragma once
// The figures and texts of the transcription settings' Overview, Engine and
// Moment Watches sections without widgets: the Related Search coverage, the
// tile values and detail rows, the model status table, Prepare Models'
// enablement, the rescan-all confirmation, the language options, a watch's
// details line and the watches the section lists.
//
//   relatedSearchCoverageText(model.statistics());          // "87%" or "–"
//   modelStatusAppearance(std::nullopt).text;                // "–"
//   rescanAllAlert(3).title;                                 // "Rescan all 3 transcription folders?"
//   momentWatchDetailsLine(state);                           // "2 folders · 4 Moments · Refreshing"
//
// Counts are plain decimal digits; a missing figure is kMissingFigure.
// Plain functions; any thread.

#include "Tovrin/momentwatch/controller/moment_watch_live_state.h"
#include "Tovrin/transcription/speech_analyzer_engine.h"
#include "Tovrin/transcriptionsettings/intelligence_directory_admin_row.h"
#include "Tovrin/transcriptionsettings/transcription_settings_texts.h"
#include "Tovrin/transcripts/transcript_store.h"

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

class TranscriptionAdminModel;

// U+2013.
inline constexpr const char* kMissingFigure = "\u2013";

// ---- Overview

// The share of indexed segments with an embedding, rounded half away from
// zero and capped at 100, then "%"; the dash without statistics or segments;
// "N/A" without a text embedding model, whatever the statistics.
std::string relatedSearchCoverageText(const std::optional<TranscriptStore::TranscriptionStatistics>& statistics,
                                      bool semanticModelInstalled = true);
// Rows with transcription, Visual Search or both on; available or not.
std::int64_t intelligenceFolderCount(const std::vector<IntelligenceDirectoryAdminRow>& rows);

struct OverviewFigures {
    std::string intelligenceFolders;
    std::string transcribedFiles;
    std::string indexedDuration;
    std::string relatedSearchCoverage;
    std::string transcriptSegments;
    std::string transcriptIndex;        // the byte count, file style
    std::string intelligenceDatabases;  // the byte count, file style
    friend bool operator==(const OverviewFigures&, const OverviewFigures&) = default;
};
OverviewFigures overviewFigures(const std::optional<TranscriptStore::TranscriptionStatistics>& statistics,
                                const std::vector<IntelligenceDirectoryAdminRow>& rows,
                                const std::optional<std::int64_t>& databaseSizeBytes,
                                const std::optional<std::int64_t>& intelligenceStorageBytes,
                                bool semanticModelInstalled = true);
OverviewFigures overviewFigures(const TranscriptionAdminModel& model);

// ---- Engine

// true installed, false not installed, nothing undetermined.
using ModelInstallState = std::optional<bool>;

// The colour roles of the status row, named as the design system names them.
enum class ModelStatusColour { success = 1, primaryText, secondaryText };
struct ModelStatusAppearance {
    const char* symbol;
    ModelStatusColour symbolColour;
    const char* text;
    ModelStatusColour textColour;
};
ModelStatusAppearance modelStatusAppearance(ModelInstallState state);
// "installed", "not-installed", "undetermined".
const char* modelInstallStateName(ModelInstallState state);
// "Shows whether the <title in lower case> required for on-device processing is installed".
std::string modelStatusTooltip(const std::string& title);

inline constexpr const char* kSpeechModelTitle = "Speech model";
inline constexpr const char* kEmbeddingModelTitle = "Semantic embedding model";
inline constexpr const char* kEmbeddingModelDetail = "on-device sentence embeddings";

// Off while preparing, or when both models are known to be installed.
bool prepareModelsEnabled(bool isPreparingModels, const std::optional<SpeechAnalyzerEngine::AssetStatus>& speechAsset,
                          ModelInstallState embeddingAssetsInstalled);
// Off without an enabled folder or while a manual rescan runs.
bool rescanAllEnabled(std::size_t enabledDirectoryCount, bool isManualRescanRunning);
SettingsAlertText rescanAllAlert(std::int64_t folderCount);

inline constexpr const char* kAutomaticLocaleLabel = "Automatic (system)";
// The name of a BCP 47 identifier in the user's locale; nothing when the
// locale data has no name for it.
std::optional<std::string> localeDisplayName(const std::string& identifier);
// "<name> (<id>)", the identifier standing for a missing name.
std::string localeOptionLabel(const std::string& identifier, const std::optional<std::string>& displayName);

struct LocaleOption {
    std::string value;  // kAutomaticLocalePreference or an identifier
    std::string label;
    friend bool operator==(const LocaleOption&, const LocaleOption&) = default;
};
// Automatic first, then one per identifier in the given order.
std::vector<LocaleOption> localeOptions(const std::vector<std::string>& supportedIdentifiers);

// ---- Moment Watches

// The live states of orderedIDs in order; ids without one are skipped.
std::vector<const MomentWatchLiveState*> listedMomentWatchStates(const std::vector<Uuid>& orderedIDs,
                                                                 const std::map<Uuid, MomentWatchLiveState>& states);
// "N folder(s)", then "M Moment(s)" with a summary, then the freshness word, joined with " · ".
std::string momentWatchDetailsLine(const MomentWatchLiveState& state);

}  // namespace tovrin

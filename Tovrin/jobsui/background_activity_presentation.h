#pragma once
// What the Jobs views show for a record, as data: state symbols and colours,
// the controls line, which parts of a finished job appear, the per-file
// outcome look, the confirmation texts and the section titles. The widgets
// build themselves from these; no widget code here.
//
//   for (const JobControl& control : controlsLine(record)) addButton(control);
//   if (finishedSection(record).errorDetails) addErrorDetails();
//
// Pure except createdFileLine and outcomeFileExists, which test the disk.

#include "Tovrin/design/color_role.h"
#include "Tovrin/jobs/jobs.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace tovrin {

inline constexpr const char* kOneTimeTranscriptionMagnitude = "One-time transcription";

// The header symbol and its colour.
const char* stateSymbolName(BackgroundActivityState state, BackgroundActivityKind kind);
TovrinColorRole stateColorRole(BackgroundActivityState state);
// "jobs.state." + raw value.
std::string stateIdentifier(BackgroundActivityState state);
// "background-activity-" + the upper-case UUID.
std::string cardIdentifier(const Uuid& id);

// Kind transcription with the magnitude exactly "One-time transcription".
bool isOneTimeTranscription(const BackgroundActivityRecord& record);
bool hasFailedTranscriptionOutcome(const BackgroundActivityRecord& record);

// Cancelled, succeeded, failed and interrupted: what "Clear" removes.
bool isClearable(BackgroundActivityState state);
bool anyClearable(const std::vector<BackgroundActivityRecord>& records);

// The progress line of an active job.
struct JobProgressLine {
    enum class Kind { pausedLabel = 1, bar, indeterminate };
    Kind kind = Kind::indeterminate;
    QString text;          // pausedLabel: the phase or "Paused"
    double fraction = 0;   // bar
};
JobProgressLine progressLine(const BackgroundActivityRecord& record);
// The phase line's text: the phase, or the state's title.
QString activePhaseText(const BackgroundActivityRecord& record);

// One entry of an active job's controls line, in order.
struct JobControl {
    enum class Kind { runNow = 1, skipFile, pause, resume, stoppingText, pausingText, cancel };
    Kind kind = Kind::runNow;
    QString title;
    std::string identifier;  // empty for the two status texts
    friend bool operator==(const JobControl&, const JobControl&) = default;
};
std::vector<JobControl> controlsLine(const BackgroundActivityRecord& record);

// Which parts of a finished job's section appear (the summary line always does).
struct FinishedSection {
    bool message = false;
    bool nextStep = false;
    bool errorDetails = false;
    bool retry = false;
    bool runNow = false;
    bool createdFiles = false;
    friend bool operator==(const FinishedSection&, const FinishedSection&) = default;
};
FinishedSection finishedSection(const BackgroundActivityRecord& record);
TovrinColorRole messageColorRole(const BackgroundActivityRecord& record);

// The texts of the two confirmations.
struct ConfirmationTexts {
    QString title;
    QString message;
    QString actionTitle;  // the second button
};
ConfirmationTexts stopConfirmation(const BackgroundActivityRecord& record);
ConfirmationTexts skipConfirmation();
// "Cancel", "Cancel Remaining" or "Turn Off".
QString cancelButtonTitle(const BackgroundActivityRecord& record);

// The look of one per-file outcome.
struct OutcomePresentation {
    const char* symbolName;
    TovrinColorRole symbolColor;
    QString stateText;
    TovrinColorRole stateTextColor;
};
OutcomePresentation outcomePresentation(TranscriptionItemOutcomeState state);
// The outcome's message, or its state text.
QString outcomeTooltip(const TranscriptionItemOutcome& outcome);
bool showsFailureReason(const TranscriptionItemOutcome& outcome);

// "1 File Detail" / "N File Details" from the total count or the list length.
QString fileDetailsTitle(const BackgroundActivityRecord& record);
// "N Created Files".
QString createdFilesTitle(std::size_t count);
// "N active".
QString activeCountText(std::size_t count);

// One created-file line, tested against the disk now.
struct CreatedFileLine {
    bool exists = false;
    const char* symbolName = "film";
    TovrinColorRole symbolColor = TovrinColorRole::accent;
    QString name;       // last path component
    QString tooltip;
    std::string identifier;  // "jobs.output." + name
};
CreatedFileLine createdFileLine(const BackgroundActivityOutput& output);
// An outcome without a media URL has no file to test: nullopt.
std::optional<bool> outcomeFileExists(const TranscriptionItemOutcome& outcome);

}  // namespace tovrin

/*
 * Turns a job record into the texts, symbols, colours, identifiers and control lists that describe
 * it, as plain values without widgets. Some functions map a single enum value; others combine the
 * record's state, kind, optional fields and capabilities to decide what is offered. Small
 * predicates carry the shared decisions, such as whether a transcription is a one-time batch, so
 * that button titles and confirmation texts agree. No state is kept between calls, but the two
 * functions that check for files ask the disk each time, so their answers hold only for that
 * moment.
 */
#include "Tovrin/jobsui/background_activity_presentation.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace tovrin {

namespace {

// Free functions have no translation context of their own, so the row's class name is given here.
// A text catalogued under another context would not be found and would appear untranslated.
QString tr(const char* text) { return QCoreApplication::translate("tovrin::BackgroundActivityRow", text); }

// A capability that was never set counts as not granted.
bool flag(const std::optional<bool>& value) { return value.value_or(false); }

}  // namespace

// The kind matters only while the job runs; in the other states the symbol tells the state alone.
const char* stateSymbolName(BackgroundActivityState state, BackgroundActivityKind kind) {
    using S = BackgroundActivityState;
    // There is no default label, so a compiler that checks enum switches can point out a new
    // state. The return after the switch covers values outside the enum.
    switch (state) {
    case S::queued: return "clock";
    case S::running:
        switch (kind) {
        case BackgroundActivityKind::clipExport: return "scissors";
        case BackgroundActivityKind::supercut: return "film.stack";
        case BackgroundActivityKind::transcription: return "waveform.badge.mic";
        case BackgroundActivityKind::indexing: return "text.magnifyingglass";
        case BackgroundActivityKind::embeddings: return "brain";
        case BackgroundActivityKind::rescan: return "arrow.triangle.2.circlepath";
        case BackgroundActivityKind::intelligence: return "sparkles";
        }
        return "sparkles";
    case S::pausing: return "pause.circle";
    case S::paused: return "pause.circle.fill";
    case S::cancelling: return "stop.circle";
    case S::cancelled: return "xmark.circle";
    case S::succeeded: return "checkmark.circle.fill";
    case S::failed: return "exclamationmark.triangle.fill";
    case S::deferred: return "clock.badge.pause";
    case S::interrupted: return "bolt.slash";
    }
    return "clock";
}

// Only a failed job gets the error colour; an interrupted one shares the warning colour with jobs
// on their way to a stop or pause.
TovrinColorRole stateColorRole(BackgroundActivityState state) {
    using S = BackgroundActivityState;
    switch (state) {
    case S::running: return TovrinColorRole::accent;
    case S::pausing:
    case S::cancelling:
    case S::interrupted: return TovrinColorRole::warning;
    case S::succeeded: return TovrinColorRole::success;
    case S::failed: return TovrinColorRole::error;
    case S::queued:
    case S::paused:
    case S::cancelled:
    case S::deferred: return TovrinColorRole::secondaryText;
    }
    return TovrinColorRole::secondaryText;
}

// Failure has a fixed identifier of its own. The others are put together from the state's raw
// name, so renaming a raw value also changes the identifier automation looks for.
std::string stateIdentifier(BackgroundActivityState state) {
    if (state == BackgroundActivityState::failed) return InteractionID::Jobs::failedState;
    return std::string("jobs.state.") + backgroundActivityStateRaw(state);
}

std::string cardIdentifier(const Uuid& id) { return "background-activity-" + id.string(); }

// The magnitude doubles as a marker here. The kind is tested first because the same number on
// another kind of job does not mean a one-time batch.
bool isOneTimeTranscription(const BackgroundActivityRecord& record) {
    return record.kind == BackgroundActivityKind::transcription && record.magnitude &&
           *record.magnitude == kOneTimeTranscriptionMagnitude;
}

// A missing list and an empty one both give false.
bool hasFailedTranscriptionOutcome(const BackgroundActivityRecord& record) {
    if (!record.transcriptionOutcomes) return false;
    for (const auto& outcome : *record.transcriptionOutcomes)
        if (outcome.state == TranscriptionItemOutcomeState::failed) return true;
    return false;
}

// A deferred job does not count as clearable, even where isSettled() accepts it.
bool isClearable(BackgroundActivityState state) { return isSettled(state) && state != BackgroundActivityState::deferred; }

bool anyClearable(const std::vector<BackgroundActivityRecord>& records) {
    for (const auto& record : records)
        if (isClearable(record.state)) return true;
    return false;
}

// Paused is tested first and wins over progress: a job paused at 0.4 shows its phase or "Paused",
// not a bar. The number in the result has a meaning only for the bar.
JobProgressLine progressLine(const BackgroundActivityRecord& record) {
    if (record.state == BackgroundActivityState::paused)
        return {JobProgressLine::Kind::pausedLabel,
                record.phase ? QString::fromStdString(*record.phase) : tr("Paused"), 0};
    // Tests whether progress is present, not its value, so a job at 0 shows an empty bar rather
    // than the indeterminate one.
    if (record.progress) return {JobProgressLine::Kind::bar, {}, *record.progress};
    return {JobProgressLine::Kind::indeterminate, {}, 0};
}

// A phase is shown as the job reports it; only the state title used in its place is translated.
QString activePhaseText(const BackgroundActivityRecord& record) {
    return record.phase ? QString::fromStdString(*record.phase) : tr(backgroundActivityStateTitle(record.state));
}

// Stopping a transcription means one of two things: dropping the rest of a one-time batch, or
// turning transcription off for the folder. stopConfirmation() makes the same distinction, so the
// button and the alert must change together.
QString cancelButtonTitle(const BackgroundActivityRecord& record) {
    if (record.kind != BackgroundActivityKind::transcription) return tr("Cancel");
    return isOneTimeTranscription(record) ? tr("Cancel Remaining") : tr("Turn Off");
}

// Entries are returned in the order they are pushed. A folder transcription that can be skipped,
// paused and cancelled gives Skip File, Pause, Turn Off.
std::vector<JobControl> controlsLine(const BackgroundActivityRecord& record) {
    namespace Id = InteractionID::Jobs;
    const auto& caps = record.capabilities;
    const bool transcription = record.kind == BackgroundActivityKind::transcription;
    std::vector<JobControl> line;
    if (flag(caps.canRunNow)) line.push_back({JobControl::Kind::runNow, tr("Run Now"), Id::runNow});
    if (flag(caps.canSkipCurrent)) line.push_back({JobControl::Kind::skipFile, tr("Skip File"), Id::transcriptionSkip});
    // At most one of these four is added. Pause goes before Resume if both are granted, and the
    // "Stopping…" and "Pausing…" texts appear only when neither is. Those two are no buttons and
    // carry an empty identifier.
    if (caps.canPause)
        line.push_back({JobControl::Kind::pause, tr("Pause"), transcription ? Id::transcriptionPause : Id::activityPause});
    else if (caps.canResume)
        line.push_back(
            {JobControl::Kind::resume, tr("Resume"), transcription ? Id::transcriptionResume : Id::activityResume});
    else if (record.state == BackgroundActivityState::cancelling)
        line.push_back({JobControl::Kind::stoppingText, tr("Stopping…"), {}});
    else if (record.state == BackgroundActivityState::pausing)
        line.push_back({JobControl::Kind::pausingText, tr("Pausing…"), {}});
    // Stands outside the chain above, so Cancel can follow any of its entries, a status text
    // included.
    if (caps.canCancel)
        line.push_back({JobControl::Kind::cancel, cancelButtonTitle(record), transcription ? Id::transcriptionStop : Id::cancel});
    return line;
}

FinishedSection finishedSection(const BackgroundActivityRecord& record) {
    FinishedSection section;
    section.message = record.displayMessage().has_value();
    // The suggestion is offered only when there is no failure and its text is not empty.
    section.nextStep = !record.failure && record.recoverySuggestion && !record.recoverySuggestion->empty();
    // Left out once a file of the job has failed. A record with a failure and one failed outcome
    // therefore shows neither the next step nor the error details.
    section.errorDetails = record.failure && !hasFailedTranscriptionOutcome(record);
    section.retry = record.capabilities.canRetry;
    section.runNow = flag(record.capabilities.canRunNow);
    section.createdFiles = !record.outputs.empty();
    return section;
}

TovrinColorRole messageColorRole(const BackgroundActivityRecord& record) {
    return record.state == BackgroundActivityState::failed ? TovrinColorRole::error : TovrinColorRole::secondaryText;
}

// Does not check the kind: any record that is not a one-time batch gets the folder texts, so call
// it for transcriptions only.
ConfirmationTexts stopConfirmation(const BackgroundActivityRecord& record) {
    if (isOneTimeTranscription(record))
        return {tr("Cancel the remaining transcriptions?"),
                tr("This stops the active file and removes the remaining files from this one-time batch. Completed "
                   "transcript sidecars are kept. Folder automation settings do not change."),
                tr("Cancel Remaining")};
    return {tr("Turn off transcription for this folder?"),
            tr("This turns transcription off for this folder and stops its queued and active work. Completed "
               "transcript sidecars are kept. You can remove them separately from Settings."),
            tr("Turn Off Transcription")};
}

ConfirmationTexts skipConfirmation() {
    return {tr("Skip the current file?"),
            tr("The current transcription attempt will stop and the remaining queue will continue. The unchanged file "
               "will not be retried automatically during this Tovrin session."),
            tr("Skip File")};
}

OutcomePresentation outcomePresentation(TranscriptionItemOutcomeState state) {
    switch (state) {
    case TranscriptionItemOutcomeState::succeeded:
        return {"checkmark.circle.fill", TovrinColorRole::success, tr("Succeeded"), TovrinColorRole::success};
    case TranscriptionItemOutcomeState::skipped:
        return {"forward.end.circle", TovrinColorRole::secondaryText, tr("Skipped"), TovrinColorRole::secondaryText};
    case TranscriptionItemOutcomeState::cancelled:
        return {"xmark.circle", TovrinColorRole::secondaryText, tr("Cancelled"), TovrinColorRole::secondaryText};
    case TranscriptionItemOutcomeState::failed:
        return {"exclamationmark.triangle.fill", TovrinColorRole::error, tr("Failed"), TovrinColorRole::error};
    }
    // Reached only by a value outside the enum, which is then presented like a cancelled file.
    return {"xmark.circle", TovrinColorRole::secondaryText, tr("Cancelled"), TovrinColorRole::secondaryText};
}

QString outcomeTooltip(const TranscriptionItemOutcome& outcome) {
    return outcome.message ? QString::fromStdString(*outcome.message) : outcomePresentation(outcome.state).stateText;
}

// A message on a file that did not fail is not a failure reason; outcomeTooltip() still shows it.
bool showsFailureReason(const TranscriptionItemOutcome& outcome) {
    return outcome.state == TranscriptionItemOutcomeState::failed && outcome.message && !outcome.message->empty();
}

QString fileDetailsTitle(const BackgroundActivityRecord& record) {
    // The recorded total wins over the length of the list, so a record with a total of 250 and 100
    // listed outcomes reads "250 File Details". With neither, the count is 0.
    const std::int64_t count = record.transcriptionOutcomeTotalCount.value_or(
        record.transcriptionOutcomes ? static_cast<std::int64_t>(record.transcriptionOutcomes->size()) : 0);
    if (count == 1) return tr("1 File Detail");
    // The number is joined in front of the translated text, so the leading space belongs to the
    // key and translations must keep it.
    return QString::number(count) + tr(" File Details");
}

QString createdFilesTitle(std::size_t count) { return QString::number(count) + tr(" Created Files"); }

QString activeCountText(std::size_t count) {
    // The key keeps the 64-bit integer format the texts are catalogued under.
    QString text = QCoreApplication::translate("tovrin::BackgroundActivityPanel", "%lld active");
    // The number goes in after translation, so a translation may place it anywhere as long as it
    // keeps the %lld. A count of 3 gives "3 active" in the source language.
    return text.replace(QLatin1String("%lld"), QString::number(static_cast<qlonglong>(count)));
}

CreatedFileLine createdFileLine(const BackgroundActivityOutput& output) {
    CreatedFileLine line;
    // A URL that is not a local file counts as missing, without a look at the disk.
    line.exists = output.url.isLocalFile() && QFileInfo::exists(output.url.toLocalFile());
    line.name = output.url.fileName();
    line.identifier = InteractionID::Jobs::output(line.name.toStdString());
    if (line.exists) {
        line.symbolName = "film";
        line.symbolColor = TovrinColorRole::accent;
        line.tooltip = tr("Open in Tovrin");
    } else {
        line.symbolName = "questionmark.square.dashed";
        line.symbolColor = TovrinColorRole::secondaryText;
        line.tooltip = tr("This created file is no longer at its saved location");
    }
    return line;
}

// Has three answers: empty when the outcome names no file, false when the file is gone or its URL
// is not local, and true when it is there. Callers must keep empty apart from false.
std::optional<bool> outcomeFileExists(const TranscriptionItemOutcome& outcome) {
    if (!outcome.mediaURL) return std::nullopt;
    return outcome.mediaURL->isLocalFile() && QFileInfo::exists(outcome.mediaURL->toLocalFile());
}

}  // namespace tovrin

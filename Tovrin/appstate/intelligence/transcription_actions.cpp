// Transcription asked for from the state: one-time requests with their
// confirmation texts, cloud files brought down before the hand-off, the
// outside actions' plan, continuous transcription of a folder turned on
// (after a confirmation) or off, and the transcript panel's toggle.
#include "Tovrin/appstate/intelligence/intelligence_state.h"

#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/values/shown_path_name.h"
#include "Tovrin/browser/file_access_coordinator.h"
#include "Tovrin/core/future_continuation.h"
#include "Tovrin/externalopen/tovrin_intent_error.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/jobs/job_completion_notifier.h"
#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"

#include <QStringList>

#include <cmath>
#include <set>

namespace tovrin {

namespace {

// Any time-based kind: the coordinator retrieves cloud video and audio alike.
constexpr MediaKind kTranscriptionAccessKind = MediaKind::video;

// Meant for outcomes that hold no path, which the caller rules out first. An error keeps its own
// reason, a cancellation gets its own kind, and what remains is described by its text.
FileAvailabilityFailureReason failureReasonOf(const FileAccessOutcome& outcome) {
    if (const auto* error = std::get_if<FileAccessError>(&outcome)) return error->reason;
    if (std::holds_alternative<FileAccessCancelled>(outcome))
        return FileAvailabilityFailureReason::of(FileAvailabilityFailureReason::Kind::cancelled);
    return FileAvailabilityFailureReason::providerError(fileAccessOutcomeText(outcome));
}

// The list without the failed paths, the rest in order.
std::vector<QUrl> withoutFailed(const std::vector<QUrl>& urls, const std::set<std::string>& failed) {
    // Compares local paths as strings. The failed set was built from paths made with the same
    // toLocalFile call, so both sides are spelled alike.
    std::vector<QUrl> kept;
    for (const QUrl& url : urls)
        if (!failed.contains(url.toLocalFile().toStdString())) kept.push_back(url);
    return kept;
}

}  // namespace

// Items without a usable length (none, infinite, not a number, zero or negative) are left out, so
// a missing entry means unknown and no entry is zero.
KnownMediaDurations IntelligenceState::knownMediaDurations(const std::vector<FileItem>& items) {
    KnownMediaDurations durations;
    for (const FileItem& item : items) {
        if (!item.durationSeconds || !std::isfinite(*item.durationSeconds) || *item.durationSeconds <= 0) continue;
        // Keyed by resolved path. When two items resolve to the same file, try_emplace keeps the
        // first one's duration.
        durations.try_emplace(resolvedPath(item.url), *item.durationSeconds);
    }
    return durations;
}

// Starts no transcription: it stores the preflight as pending, and the work waits for
// confirmPendingExplicitTranscription.
void IntelligenceState::transcribeItems(const std::vector<FileItem>& items) {
    std::vector<QUrl> urls;
    urls.reserve(items.size());
    for (const FileItem& item : items) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(item.url.string())));
    TranscriptionSelectionPreflight preflight =
        m_services.transcription->preflightSelection(urls, knownMediaDurations(items));
    // Files that already have transcripts are enough to go on, since the confirmation can offer to
    // replace them. The message appears when neither list has anything.
    if (preflight.eligibleURLs.empty() && preflight.existingTranscriptURLs.empty()) {
        m_desktop.setLastErrorMessage(std::string(kNothingToTranscribeMessage));
        return;
    }
    setPendingExplicitTranscription(std::move(preflight));
}

// Existing transcripts win over the count, because replacing is what the user must agree to. Three
// new files and one existing ask about replacing; three new files alone give "Transcribe 3 files
// once?".
std::string IntelligenceState::explicitTranscriptionTitle(
    const std::optional<TranscriptionSelectionPreflight>& preflight) {
    if (!preflight) return "Transcribe once?";
    if (!preflight->existingTranscriptURLs.empty()) return "Replace the existing transcripts?";
    if (preflight->eligibleURLs.size() == 1) return "Transcribe this file once?";
    return "Transcribe " + std::to_string(preflight->eligibleURLs.size()) + " files once?";
}

// Builds the phrases first and then joins them. With 2 eligible files, 1 existing, 1 unknown
// duration and nothing else counted, the text begins "2 new · 1 existing · 1 duration pending."
std::string IntelligenceState::explicitTranscriptionMessage(
    const std::optional<TranscriptionSelectionPreflight>& preflight) {
    if (!preflight) return {};
    const auto& p = *preflight;
    // These two counts are shown even at zero, while the phrases below appear only when there is
    // something to tell.
    std::vector<std::string> phrases{std::to_string(p.eligibleURLs.size()) + " new",
                                     std::to_string(p.existingTranscriptURLs.size()) + " existing"};
    if (p.unsupportedCount > 0) phrases.push_back(std::to_string(p.unsupportedCount) + " not audio/video");
    if (p.unavailableCount > 0) phrases.push_back(std::to_string(p.unavailableCount) + " unavailable");
    // The total covers only files whose length is known, so it reads "known media" while others
    // are still pending and plain "media" otherwise.
    if (p.knownMediaDurationSeconds > 0)
        phrases.push_back(MomentCitation::timestamp(p.knownMediaDurationSeconds) +
                          (p.unknownDurationCount > 0 ? " known media" : " media"));
    if (p.unknownDurationCount > 0)
        phrases.push_back(std::to_string(p.unknownDurationCount) +
                          (p.unknownDurationCount == 1 ? " duration pending" : " durations pending"));

    std::string message;
    // The separator goes before each phrase except the first.
    for (std::size_t i = 0; i < phrases.size(); ++i) message += (i ? " · " : "") + phrases[i];
    message += ". This one-time operation uses on-device transcription and does not turn on continuous folder "
               "transcription.";
    // A range is shown when there is one. Failing that, the note about a later estimate appears
    // only if a duration is pending; with neither, nothing is said about time.
    if (p.estimatedProcessingRange) {
        // Put in lower case because the text follows a colon in the middle of a sentence.
        const QString range = QString::fromStdString(p.estimatedProcessingRange->displayText()).toLower();
        message += " Estimated local processing: " + range.toStdString() + ".";
    } else if (p.unknownDurationCount >= 1) {
        message += " The time estimate will appear as each file is prepared.";
    }
    if (!p.existingTranscriptURLs.empty())
        message += " Existing .transcript.json sidecars will be replaced only after new transcripts are ready.";
    return message;
}

std::string IntelligenceState::pendingExplicitTranscriptionTitle() const {
    return explicitTranscriptionTitle(pendingExplicitTranscription());
}

std::string IntelligenceState::pendingExplicitTranscriptionMessage() const {
    return explicitTranscriptionMessage(pendingExplicitTranscription());
}

// The returned future finishes when the run does, not when the confirmation is taken. With nothing
// pending it is ready at once.
QFuture<void> IntelligenceState::confirmPendingExplicitTranscription() {
    const auto pending = pendingExplicitTranscription();
    if (!pending) return QtFuture::makeReadyFuture();
    // Cleared before the run is queued, so a second confirmation finds nothing pending and does
    // not start the same work twice. The copy taken above keeps the preflight for the run.
    setPendingExplicitTranscription(std::nullopt);
    m_services.jobNotifications->requestAuthorizationIfNeeded();
    // The confirmation returns before any work: the run starts from the event loop.
    auto started = std::make_shared<QPromise<void>>();
    started->start();
    const QPointer<IntelligenceState> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, started, preflight = *pending] {
            if (self) {
                const QFuture<void> run = self->runExplicitTranscription(preflight);
                // Passes the end of the inner run on to the future that was handed out before the
                // run existed.
                continueOn(self.data(), run, [started](QFuture<void>) { started->finish(); });
                return;
            }
            started->finish();
        },
        Qt::QueuedConnection);
    return started->future();
}

// Finds the files that are only in the cloud, fetches them, drops those that did not arrive and
// hands the rest to the coordinator. If even one file must be fetched, the whole selection waits
// for the batch.
QFuture<void> IntelligenceState::runExplicitTranscription(TranscriptionSelectionPreflight preflight) {
    std::vector<std::filesystem::path> retrievals;
    for (const auto* list : {&preflight.eligibleURLs, &preflight.existingTranscriptURLs})
        for (const QUrl& url : *list) {
            const std::filesystem::path path = url.toLocalFile().toStdString();
            // Asked now and not at preflight, because availability may have changed while the
            // confirmation was open.
            if (m_services.fileAccess->currentAvailability(path).kind == FileAvailabilityState::Kind::cloudOnly)
                retrievals.push_back(path);
        }
    const QPointer<IntelligenceState> self(this);
    // The one way to the coordinator, with or without retrieval. It covers a destroyed state and a
    // selection emptied by failed retrievals; both give a finished future.
    const auto handOff = [self](const TranscriptionSelectionPreflight& remaining) -> QFuture<void> {
        if (!self || (remaining.eligibleURLs.empty() && remaining.existingTranscriptURLs.empty()))
            return QtFuture::makeReadyFuture();
        // Replacing is asked for only if files with existing transcripts remain. If all of those
        // failed to arrive, the flag is false and just the new files go on.
        return self->m_services.transcription->transcribeOnce(remaining, !remaining.existingTranscriptURLs.empty());
    };
    // Nothing to fetch, so the hand-off happens at once.
    if (retrievals.empty()) return handOff(preflight);

    // Turns the coordinator's callback into a future, so the rest can run as a continuation on the
    // state's thread.
    auto retrieved = std::make_shared<QPromise<FileAccessCoordinator::Outcomes>>();
    retrieved->start();
    m_services.fileAccess->prepareAccessForAll(retrievals, kTranscriptionAccessKind,
                                      [retrieved](const FileAccessCoordinator::Outcomes& outcomes) {
                                          retrieved->addResult(outcomes);
                                          retrieved->finish();
                                      });
    // Mutable because the captured preflight is trimmed in place before it is handed off.
    return continueOn(this, retrieved->future(), [self, retrievals, preflight, handOff](
                                                     QFuture<FileAccessCoordinator::Outcomes> done) mutable {
        if (!self) return QtFuture::makeReadyFuture();
        // No result is read as an empty map, which makes each requested file count as failed
        // below.
        const auto outcomes = firstResult(done).value_or(FileAccessCoordinator::Outcomes{});
        std::vector<std::string> failedNames;
        std::set<std::string> failed;
        for (const std::filesystem::path& url : retrievals) {
            const auto answer = outcomes.find(url);
            // An outcome holding a path means the file arrived, and the browser's item is marked
            // local.
            if (answer != outcomes.end() && std::holds_alternative<std::filesystem::path>(answer->second)) {
                self->m_links.updateItemAvailability(FileAvailabilityState::local(), url);
                continue;
            }
            // A file with no outcome still counts as failed, but its shown availability stays as
            // it was, since there is no reason to give.
            if (answer != outcomes.end())
                self->m_links.updateItemAvailability(
                    FileAvailabilityState::unavailable(failureReasonOf(answer->second)), url);
            // Two records of one failure: the shown name for the message, and the full path for
            // filtering the lists.
            failedNames.push_back(detail::shownPathName(url));
            failed.insert(url.string());
        }
        // Both lists are trimmed, since the retrievals came from both. One failed file does not
        // stop the others: of three files with one failure, two are handed off and the message
        // names the third.
        if (!failed.empty()) {
            preflight.eligibleURLs = withoutFailed(preflight.eligibleURLs, failed);
            preflight.existingTranscriptURLs = withoutFailed(preflight.existingTranscriptURLs, failed);
            self->m_desktop.setLastErrorMessage(transcriptionRetrievalFailureMessage(failedNames, QLocale()));
        }
        return handOff(preflight);
    });
}

// The list is joined by the locale's own rules. Under the C locale, "a.mp4" and "b.mp4" are joined
// as US English, giving "a.mp4 and b.mp4".
std::string IntelligenceState::transcriptionRetrievalFailureMessage(const std::vector<std::string>& names,
                                                           const QLocale& locale) {
    QStringList list;
    for (const std::string& name : names) list.push_back(QString::fromStdString(name));
    // The C locale joins with commas alone; its texts are English, so its list is too.
    const QLocale joining = locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
    return "Tovrin could not retrieve " + joining.createSeparatedList(list).toStdString() +
           " for transcription. Check your connection or storage provider, then try again.";
}

// The destination is tested first, so a place that is not a directory answers false without asking
// for a folder. The path is resolved the same way as in toggleFolderTranscription, so both agree
// on whether a folder is on.
bool IntelligenceState::isCurrentFolderTranscriptionEnabled() const {
    if (!m_locations.isDirectoryDestination()) return false;
    return m_services.transcription->enabledDirectories().contains(resolvedPath(m_locations.currentFolder()));
}

// Off takes effect at once, while on first needs a confirmation. In that second case the ready
// future means the question was stored, not that transcription is running.
QFuture<void> IntelligenceState::toggleFolderTranscription(const URL& folder) {
    if (m_services.transcription->enabledDirectories().contains(resolvedPath(folder)))
        return applyFolderTranscription(folder, false);
    setPendingTranscriptionEnableDirectory(folder);
    return QtFuture::makeReadyFuture();
}

std::string IntelligenceState::transcriptionEnableMessage(const std::optional<URL>& folder) {
    if (!folder) return {};
    return "Tovrin will transcribe supported video and audio already in \u201C" + detail::shownPathName(*folder) +
           "\u201D and continue transcribing files added later. Processing stays on this computer and writes "
           ".transcript.json sidecars beside the media.";
}

std::string IntelligenceState::pendingTranscriptionEnableMessage() const {
    return transcriptionEnableMessage(pendingTranscriptionEnableDirectory());
}

// The folder is copied and the pending value cleared before anything starts, so confirming twice
// turns it on once.
QFuture<void> IntelligenceState::confirmPendingTranscriptionEnable() {
    const auto folder = pendingTranscriptionEnableDirectory();
    if (!folder) return QtFuture::makeReadyFuture();
    setPendingTranscriptionEnableDirectory(std::nullopt);
    m_services.jobNotifications->requestAuthorizationIfNeeded();
    return applyFolderTranscription(*folder, true);
}

// Shared by turning on and turning off. The empty continuation changes the coordinator's yes-or-no
// future into a plain one that tells just when it is done.
QFuture<void> IntelligenceState::applyFolderTranscription(const URL& folder, bool enabled) {
    // Failures are the coordinator's to report; the answer is not needed here.
    return continueOn(
        this, m_services.transcription->setTranscriptionEnabled(folder.string(), enabled, std::nullopt, true, false),
        [](QFuture<bool>) {});
}

// Counts what an outside request would transcribe. With 2 eligible files and 3 existing
// transcripts, fileCount is 5 when replacing and 2 when not. No confirmation is stored as pending
// here.
IntelligenceState::TranscribeOncePlan IntelligenceState::planTranscribeOnce(const std::vector<QUrl>& urls,
                                                                            bool replaceExisting) {
    // No durations are passed, since the request brings URLs and not browser items that might know
    // their length.
    TranscribeOncePlan plan{m_services.transcription->preflightSelection(urls, {}), 0};
    plan.fileCount = static_cast<std::int64_t>(plan.preflight.eligibleURLs.size()) +
                     (replaceExisting ? static_cast<std::int64_t>(plan.preflight.existingTranscriptURLs.size()) : 0);
    // With no eligible files and 3 existing transcripts, this throws unless replacing was asked
    // for. It comes before the notification request, so a request with nothing to do does not ask
    // for permission.
    if (plan.fileCount == 0) throw TovrinIntentError(TovrinIntentError::Case::nothingToTranscribe);
    m_services.jobNotifications->requestAuthorizationIfNeeded();
    return plan;
}

QFuture<void> IntelligenceState::startPlannedTranscription(const TranscriptionSelectionPreflight& preflight) {
    return m_services.transcription->transcribeOnce(preflight, false);
}

}  // namespace tovrin

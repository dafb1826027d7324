/*
 * Turns one media file into a transcript and keeps a partial result on disk and in the index while
 * the engine works. A run fingerprints the media, reads the sidecar already there, picks where
 * checkpoints go and what can be resumed, then hands the engine a callback that saves each partial
 * document. The finished document leaves in a publication context together with the earlier
 * sidecar's bytes and the fingerprint, so publishing and rollback can work from it later. The
 * fingerprint from the start of the run is compared again at each checkpoint, which ties all saved
 * text to one state of the media.
 */
#include "Tovrin/transcription/transcript_intelligence_capability.h"

#include "Tovrin/core/preferences_store.h"
#include "Tovrin/core/window_frame_cleanup.h"
#include "Tovrin/files/cloud_placeholder.h"
#include "Tovrin/volumes/volumes.h"
#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <QLocale>
#include <QSettings>
#include <QString>

#include <sys/stat.h>

#include <chrono>
#include <cmath>

namespace tovrin {

namespace {

using CapabilityError = TranscriptIntelligenceCapabilityError;

// Adds the two parts before casting, so 5 s and 250000000 ns become 5.25 s. Anything finer than
// the clock's own tick is cut off.
SystemTime fromTimespec(const struct timespec& ts) {
    using namespace std::chrono;
    return SystemTime(duration_cast<SystemTime::duration>(seconds(ts.tv_sec) + nanoseconds(ts.tv_nsec)));
}

// The absolute value makes the order of the arguments irrelevant: 10.0 and 10.8 give 0.8 either
// way.
double secondsBetween(SystemTime a, SystemTime b) {
    return std::fabs(std::chrono::duration<double>(a - b).count());
}

// A cloud placeholder gets its own exception type, so callers can tell a file that is not
// available locally from a sidecar that failed to read or write. Other kinds keep the whole
// failure inside the exception.
[[noreturn]] void throwSidecarFailure(const TranscriptSidecarFailure& failure) {
    if (failure.kind() == TranscriptSidecarFailure::Kind::cloudPlaceholder) throw CloudPlaceholder::UnavailableError{};
    throw TranscriptSidecarException(failure);
}

}  // namespace

// --- errors ---

std::string TranscriptIntelligenceCapabilityError::description(Kind kind) {
    switch (kind) {
    case Kind::invalidArtifact: return "The transcription capability produced an invalid artifact.";
    case Kind::missingMedia: return "The media file is no longer available.";
    case Kind::mediaChanged: return "The media changed while it was being transcribed.";
    }
    return {};
}

TranscriptIntelligenceCapabilityError::TranscriptIntelligenceCapabilityError(Kind kind)
    : std::runtime_error(description(kind)), m_kind(kind) {}

// --- fingerprint ---

TranscriptMediaFingerprint TranscriptMediaFingerprint::capture(const std::filesystem::path& media) {
    // The link itself is examined, so a symbolic link to a good recording still counts as missing
    // media. The mode is looked at only after lstat succeeds, because st holds nothing useful
    // before that.
    struct stat st {};
    if (::lstat(media.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw CapabilityError(CapabilityError::Kind::missingMedia);
    // The change time is kept beside the modification time because tools can set the latter back
    // after an edit, while the former still moves. Equality is exact, so even a permission change
    // during a run makes the fingerprint differ.
    return {static_cast<std::int64_t>(st.st_size), fromTimespec(st.st_mtim), fromTimespec(st.st_ctim)};
}

// --- publication context ---

TranscriptPublicationContext::TranscriptPublicationContext(TranscriptPublicationEnvelope envelope)
    : m_executor("transcript-publication"), m_state{std::move(envelope), false, std::nullopt} {}

TranscriptPublicationContext::Snapshot TranscriptPublicationContext::snapshot() {
    // Copies the whole state in one task, so the fields belong to the same moment. Separate calls
    // could have a publication step run between them.
    return m_executor.submit([this] { return m_state; }).get();
}

TranscriptPublicationEnvelope TranscriptPublicationContext::envelope() {
    return m_executor.submit([this] { return m_state.envelope; }).get();
}

void TranscriptPublicationContext::markPublicationBegan() {
    m_executor.submit([this] { m_state.publicationBegan = true; }).get();
}

void TranscriptPublicationContext::recordPublishedSidecarData(std::string bytes) {
    // Capturing the parameter by reference works only because get() blocks until the task has run.
    // Dropping the wait would leave the task with a dangling reference.
    m_executor.submit([this, &bytes] { m_state.publishedSidecarData = std::move(bytes); }).get();
}

bool TranscriptPublicationContext::takePreservationMark() {
    // The exchange reads and sets the mark in one task, so the first caller gets true and later
    // ones false, even when two threads ask together.
    return m_executor.submit([this] { return !std::exchange(m_preserved, true); }).get();
}

// --- descriptor and recipe ---

std::string TranscriptIntelligenceCapability::recipeIdentifier(const std::optional<std::string>& localePreference,
                                                               const std::string& currentLocale) {
    // An absent preference is first turned into the automatic value, so both cases share the next
    // test. With a current locale of en-US, no preference and "auto" both end in "locale-en-US",
    // while a stored de-DE ends in "locale-de-DE" whatever the system uses.
    std::string locale = localePreference.value_or(kAutomaticLocalePreference);
    if (locale == kAutomaticLocalePreference) locale = currentLocale;
    // Engine, sidecar schema version and locale are all part of the string, so a change to any of
    // them yields a different recipe. Editing the format has the same effect on every identifier.
    return std::string("transcription-v1:") + kSpeechEngineIdentifier + ":sidecar-" +
           std::to_string(TranscriptDocument::kCurrentSchemaVersion) + ":locale-" + locale;
}

std::optional<std::string> TranscriptIntelligenceCapability::storedLocalePreference() {
    const auto file = SettingsPreferencesStore().fileOfDomain(kAppPreferencesDomain);
    QSettings settings(QString::fromStdString(file.string()), QSettings::IniFormat);
    const QVariant value = settings.value(QString::fromUtf8(kTranscriptionLocalePreferenceKey));
    // A missing key has to stay distinct from a stored text, since the recipe maps only absence
    // and the automatic value to the current locale.
    if (!value.isValid() || value.isNull()) return std::nullopt;
    return value.toString().toStdString();
}

std::string TranscriptIntelligenceCapability::systemLocaleIdentifier() {
    return QLocale::system().bcp47Name().toStdString();
}

std::string TranscriptIntelligenceCapability::recipeIdentifier() {
    return recipeIdentifier(storedLocalePreference(), systemLocaleIdentifier());
}

IntelligenceResourceProfile TranscriptIntelligenceCapability::resourceProfile() {
    IntelligenceResourceProfile p;
    p.intensity = IntelligenceResourceIntensity::intensive;
    p.usesGPU = false;
    p.estimatedPeakMemoryMegabytes = 512;
    p.estimatedTemporaryDiskMegabytes = 512;
    p.storageScope = IntelligenceStorageScope::sourceVolume;
    p.maximumConcurrency = 1;
    p.foregroundWarningAdmission = IntelligenceWarningAdmissionPolicy::serial;
    p.backgroundWarningAdmission = IntelligenceWarningAdmissionPolicy::deferred;
    p.defersDuringPlayback = true;
    p.defersInLowPowerMode = true;
    return p;
}

IntelligenceCapabilityDescriptor TranscriptIntelligenceCapability::makeDescriptor(std::string recipeIdentifier) {
    return {kCapabilityID,
            kDisplayName,
            std::move(recipeIdentifier),
            {IntelligenceMediaType::video, IntelligenceMediaType::audio},
            resourceProfile(),
            IntelligenceRetryPolicy::bounded(3)};
}

TranscriptIntelligenceCapability::TranscriptIntelligenceCapability(IntelligenceCapabilityDescriptor descriptor,
                                                                   std::shared_ptr<Transcribing> engine,
                                                                   std::shared_ptr<TranscriptStore> store,
                                                                   ProgressHandler progress, AfterPublish afterPublish,
                                                                   FailureReporter failureReporter, Clock now)
    : m_descriptor(std::move(descriptor)), m_engine(std::move(engine)), m_store(std::move(store)),
      m_progress(std::move(progress)), m_afterPublish(std::move(afterPublish)),
      m_failureReporter(std::move(failureReporter)), m_now(std::move(now)) {
    // Later code dereferences the engine and the store without checking, so a null one is refused
    // here. The progress and after-publish handlers may be empty because they are tested at each
    // call, and an empty clock falls back to the system clock.
    if (!m_engine || !m_store) throw std::invalid_argument("the transcription capability needs an engine and a store");
    // Filling in a default here lets the rollback code call the reporter without a test.
    if (!m_failureReporter)
        m_failureReporter = [](const TovrinFailure& failure) { failure.report(TovrinErrorArea::transcription); };
}

// --- paths and sidecar reading ---

std::filesystem::path TranscriptIntelligenceCapability::sidecarPath(const std::filesystem::path& media) {
    return TranscriptSidecar::url(media);
}

std::string TranscriptIntelligenceCapability::directoryPath(const std::filesystem::path& media) {
    return media.parent_path().string();
}

std::optional<TranscriptIntelligenceCapability::FoundSidecar>
TranscriptIntelligenceCapability::readExistingSidecar(const std::filesystem::path& media) {
    struct stat st {};
    // Looking at the path without following links means that a link with a lost target still
    // reaches the read below, and its result decides the outcome.
    if (::lstat(sidecarPath(media).c_str(), &st) != 0) return std::nullopt;
    auto bytes = TranscriptSidecar::read(media);
    if (!bytes) {
        if (bytes.failure().isNoSuchFile()) return std::nullopt;  // gone between the look and the read
        throwSidecarFailure(bytes.failure());
    }
    FoundSidecar found{bytes.value(), std::nullopt};
    // A sidecar that does not decode or validate is no previous document, but
    // its bytes are kept so that a rollback can put them back exactly.
    if (auto decoded = TranscriptSidecar::decodeAndValidate(*found.bytes)) found.document = std::move(decoded).value();
    return found;
}

void TranscriptIntelligenceCapability::preserveUndecodable(const std::filesystem::path& media,
                                                           const std::string& bytes) const {
    // The time makes the copy's name: at 1700000000 seconds the sidecar's path gains
    // ".corrupt-1700000000".
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
    auto copy = sidecarPath(media);
    copy += kCorruptSuffix + std::to_string(seconds);
    // Callers run this just before they write over the sidecar, so a failed copy has to throw:
    // that stops the write and leaves the only copy of the bytes in place.
    if (auto error = writeFileAtomically(copy, bytes))
        throw TranscriptSidecarException(TranscriptSidecarFailure::fileSystem(error));
}

// --- operations ---

void TranscriptIntelligenceCapability::prepare(const IntelligenceCapabilityRequest& request) {
    (void)TranscriptMediaFingerprint::capture(request.mediaURL);
}

std::optional<TranscriptDocument> TranscriptIntelligenceCapability::resumableDocument(
    const TranscriptDocument& previous, const IntelligenceCapabilityRequest& request) {
    // Only a partial transcript can be continued. A recorded revision id settles the matter alone,
    // and a mismatch does not fall through to the file comparison. Without an id, the stored size
    // and times are compared with the media as it is now, and if either side is unavailable the
    // run starts afresh.
    const TranscriptCompletion completion = previous.effectiveCompletion();
    if (completion.state != TranscriptCompletion::State::partial) return std::nullopt;
    if (completion.revisionID) {
        if (*completion.revisionID == request.revisionID) return previous;
        return std::nullopt;
    }
    if (!completion.sourceRevision) return std::nullopt;
    const auto current = TranscriptSourceRevision::forFile(request.mediaURL);
    if (!current) return std::nullopt;
    const auto& stored = *completion.sourceRevision;
    // The size must match exactly, but each time may differ by up to one second, which allows for
    // timestamps that lost precision when stored. A difference of 0.8 s resumes and 1.2 s does
    // not.
    if (stored.fileSize == current.value().fileSize && secondsBetween(stored.modifiedAt, current.value().modifiedAt) <= 1.0 &&
        secondsBetween(stored.changedAt, current.value().changedAt) <= 1.0)
        return previous;
    return std::nullopt;
}

TranscriptDocument TranscriptIntelligenceCapability::stamped(TranscriptDocument document,
                                                            const IntelligenceCapabilityRequest& request) {
    document.assetID = request.assetID;
    document.sourceURL = request.mediaURL.string();
    // The revision id is what a later run's resume test looks at first. A document without a
    // completion is left without one, not given an empty one.
    if (document.completion) document.completion->revisionID = request.revisionID;
    return document;
}

void TranscriptIntelligenceCapability::updateIndex(const TranscriptDocument& document, const std::filesystem::path& media,
                                                   SystemTime mediaModifiedAt) const {
    // The index needs a date for the sidecar even when it cannot be read from disk, so the present
    // time stands in.
    const SystemTime sidecarModifiedAt = TranscriptSidecar::modificationDate(media).value_or(now());
    m_store->indexTranscript(media.string(), directoryPath(media), document, mediaModifiedAt, sidecarModifiedAt,
                             document.effectiveCompletion());
    // The locator is an extra: when none can be made, the row and segments written above stay as
    // they are.
    const auto bookmark = makeFolderLocator(media);
    if (!bookmark) return;
    m_store->updateBookmark(*bookmark, media.string());
}

TranscriptCheckpointJournal TranscriptIntelligenceCapability::checkpointRun(
    const IntelligenceCapabilityRequest& request, TranscriptCheckpointJournal::Target target,
    std::optional<TranscriptCheckpointJournal::Replayed> resumed) const {
    TranscriptCheckpointJournal run(request.mediaURL, target, std::move(resumed), m_checkpointStep);
    // The path is copied into the callback because the journal is returned and may outlive the
    // request it was built from.
    run.writeBase = [media = request.mediaURL](const TranscriptDocument& document) {
        if (auto written = TranscriptSidecar::write(document, media); !written) throwSidecarFailure(written.failure());
    };
    return run;
}

void TranscriptIntelligenceCapability::checkpoint(const TranscriptDocument& partial,
                                                  const IntelligenceCapabilityRequest& request,
                                                  const TranscriptMediaFingerprint& fingerprint) const {
    // A journal made for this single call has nothing to continue, so the save is treated as the
    // first of a run.
    auto run = checkpointRun(request, TranscriptCheckpointJournal::Target::sidecar, std::nullopt);
    checkpoint(partial, request, fingerprint, run);
}

void TranscriptIntelligenceCapability::checkpoint(const TranscriptDocument& partial,
                                                  const IntelligenceCapabilityRequest& request,
                                                  const TranscriptMediaFingerprint& fingerprint,
                                                  TranscriptCheckpointJournal& run) const {
    // The stop request and the fingerprint are checked before anything is written, so a cancelled
    // run or one whose media changed leaves the last good checkpoint alone.
    checkCancellation(currentIntelligenceRunStop());
    if (TranscriptMediaFingerprint::capture(request.mediaURL) != fingerprint)
        throw CapabilityError(CapabilityError::Kind::mediaChanged);
    // Only the fields are stamped: the journal copies no more of the segments than the new window.
    const auto saved = run.save(stamped(partial.withoutContent(), request), partial);
    // Journal lines are checked as the sidecar would be.
    if (saved.invalid) throwSidecarFailure(TranscriptSidecarFailure::sidecar(*saved.invalid));
    // The index is fed from the journal's document, since the stamped one passed to save was
    // stripped of its content.
    const TranscriptDocument& document = run.last();
    // Checkpoints for a replacement stay out of the index, which goes on describing the complete
    // transcript still in the sidecar.
    if (run.target() != TranscriptCheckpointJournal::Target::sidecar) return;
    // A kept count means the earlier segments are already indexed. If 120 of 130 are kept, the
    // store is told 120 and only the last ten are new; without a count the whole document is
    // indexed.
    if (saved.keptSegments) {
        const SystemTime sidecarModifiedAt = TranscriptSidecar::modificationDate(request.mediaURL).value_or(now());
        m_store->indexTranscriptKeeping(request.mediaURL.string(), directoryPath(request.mediaURL), document,
                                        fingerprint.modifiedAt, sidecarModifiedAt, document.effectiveCompletion(),
                                        *saved.keptSegments);
    } else {
        updateIndex(document, request.mediaURL, fingerprint.modifiedAt);
    }
    if (m_checkpointStep) m_checkpointStep("indexed");
}

// Works in a fixed order: fingerprint, existing sidecar, checkpoint target, resume decision,
// transcription, then a second look at the sidecar for rollback. Nothing is published here, though
// checkpoints may already have rewritten a partial or undecodable sidecar.
IntelligenceCapabilityArtifact TranscriptIntelligenceCapability::produceArtifact(const IntelligenceCapabilityRequest& request) {
    using Journal = TranscriptCheckpointJournal;
    const TranscriptMediaFingerprint fingerprint = TranscriptMediaFingerprint::capture(request.mediaURL);
    FoundSidecar previous;
    if (auto found = readExistingSidecar(request.mediaURL)) previous = std::move(*found);

    // A complete transcript stays in place, index and all, until its replacement is published.
    auto target = Journal::Target::sidecar;
    std::optional<Journal::Replayed> resumed;
    if (previous.document && previous.document->effectiveCompletion().state == TranscriptCompletion::State::complete) {
        target = Journal::Target::replacement;
        resumed = Journal::readReplacement(request.mediaURL);
    } else if (previous.document) {
        // A partial sidecar may lag behind its journal, so the journal's windows are replayed onto
        // it before the resume decision. An undecodable sidecar gives no base to replay on, and
        // that run starts from the beginning.
        resumed = Journal::replay(*previous.document, Journal::journalPath(request.mediaURL, target));
    }
    if (resumed && !resumableDocument(resumed->document, request)) resumed.reset();
    std::optional<TranscriptDocument> resume;
    // The engine needs its own copy, taken before the next statement moves the replayed state into
    // the journal.
    if (resumed) resume = resumed->document;
    auto run = checkpointRun(request, target, std::move(resumed));

    // Checkpoints are the first writes over an undecodable sidecar.
    bool undecodablePreserved = !(previous.bytes && !previous.document);
    // Both callbacks refer to the request, and the save callback also to locals of this call, so
    // the engine must not use them after transcribe has returned.
    const TranscriptionProgressHandler progress = [this, &request](const TranscriptionProgressEvent& event) {
        if (m_progress) m_progress(request, event);
    };
    const TranscriptCheckpoint save = [&](const TranscriptDocument& partial) {
        // Copying waits for the first checkpoint, so a run that fails earlier leaves no extra
        // file. The flag is set only after the copy succeeds and keeps later checkpoints from
        // making more.
        if (!undecodablePreserved) {
            preserveUndecodable(request.mediaURL, *previous.bytes);
            undecodablePreserved = true;
        }
        checkpoint(partial, request, fingerprint, run);
    };
    TranscriptDocument document =
        stamped(m_engine->transcribe(request.mediaURL, resume, progress, save, currentIntelligenceRunStop()), request);

    // Checkpoints may have replaced the sidecar during transcription, so the rollback state is
    // read again here. If nothing is found now, the state from the start of the run is kept.
    if (auto found = readExistingSidecar(request.mediaURL)) previous = std::move(*found);
    // A rollback puts the sidecar's bytes back; the index it restores holds the windows of its journal too.
    if (previous.document) previous.document = TranscriptCheckpoints::applied(std::move(*previous.document), request.mediaURL);

    auto context = std::make_shared<TranscriptPublicationContext>(
        TranscriptPublicationEnvelope{std::move(document), previous.bytes, previous.document, fingerprint});
    // The byte part is empty on purpose: publish and discard take all they need from the context.
    return {IntelligenceBytes{}, std::move(context)};
}

std::optional<IntelligenceBytes> TranscriptIntelligenceCapability::publishedArtifactReference(
    const IntelligenceCapabilityRequest& request) noexcept {
    try {
        // Any failure to load, another asset's id or a transcript that is not partial gives no
        // reference. A complete transcript therefore yields nothing here, even if it belongs to
        // the asset.
        auto loaded = TranscriptSidecar::load(request.mediaURL);
        if (!loaded) return std::nullopt;
        const TranscriptDocument& document = loaded.value();
        if (!document.assetID || *document.assetID != request.assetID) return std::nullopt;
        if (document.effectiveCompletion().state != TranscriptCompletion::State::partial) return std::nullopt;
        const std::string path = sidecarPath(request.mediaURL).string();
        return IntelligenceBytes(path.begin(), path.end());
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace tovrin

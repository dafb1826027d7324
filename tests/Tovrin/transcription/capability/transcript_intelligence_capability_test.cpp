/*
 * Exercises the transcription capability from its recipe and descriptor through preflight,
 * resuming, checkpointing and artifact production. The fixture supplies a media file, a temporary
 * folder, an index store and a scripted engine; a test sets the engine's partial documents,
 * failure or hooks first and then runs the capability. During a run the partials become
 * checkpoints in both the sidecar beside the media and the index. The returned artifact carries an
 * envelope with the stamped document and the previous sidecar, so the tests compare disk, index
 * and envelope with one another.
 */
#include "capability_test_support.h"
#include "tests/support/scoped_environment.h"

#include <unistd.h>

namespace tovrin {
namespace {

using TranscriptCapability = test::CapabilityFixture;
using test::completeDocument;
using test::fileBytes;
using test::partialDocument;
using test::writeBytes;
using ErrorKind = TranscriptIntelligenceCapabilityError::Kind;

// Turns a thrown capability error into a value that EXPECT_EQ can compare. An empty result means
// the body finished without throwing; an exception of another type is not caught here and fails
// the test by escaping.
template <typename F>
std::optional<ErrorKind> capabilityErrorOf(F&& body) {
    try {
        body();
    } catch (const TranscriptIntelligenceCapabilityError& e) {
        return e.kind();
    }
    return std::nullopt;
}

TEST(TranscriptCapabilityRecipe, PreferenceAndLocale) {
    struct Case {
        std::optional<std::string> preference;
        const char* expectedLocale;
    } cases[] = {
        {std::nullopt, "en-US"},
        {"auto", "en-US"},
        {"en_US", "en_US"},  // used as stored
        {"Auto", "Auto"},    // only the exact "auto" means the current locale
        {"de-DE", "de-DE"},
    };
    for (const auto& c : cases) {
        // The locale is part of the recipe, so two spellings of one locale give two recipes: a
        // stored "en_US" ends in "locale-en_US", while an absent preference ends in "locale-en-US"
        // from the second argument.
        EXPECT_EQ(TranscriptIntelligenceCapability::recipeIdentifier(c.preference, "en-US"),
                  std::string("transcription-v1:PocketSphinx:sidecar-4:locale-") + c.expectedLocale)
            << c.preference.value_or("(absent)");
    }
}

TEST(TranscriptCapabilityRecipe, StoredPreferenceIsReadFromTheApplicationDomain) {
    test::TempFolder config;
    // Locals are destroyed in reverse order, so this override goes before the folder it points
    // into is removed.
    test::ScopedEnvironment configHome("XDG_CONFIG_HOME", config.path().string());
    // The same call must answer differently once the file exists below, so a value cached from
    // this first call would fail the test.
    EXPECT_EQ(TranscriptIntelligenceCapability::storedLocalePreference(), std::nullopt);
    std::filesystem::create_directories(config / "Tovrin");
    writeBytes(config.path() / "Tovrin" / "com.tovrin.mac.conf",
               "[General]\npreferences.transcriptionLocaleIdentifier=fr-FR\n");
    EXPECT_EQ(TranscriptIntelligenceCapability::storedLocalePreference(), std::optional<std::string>("fr-FR"));
}

TEST(TranscriptCapabilityDescriptor, Values) {
    const auto d = TranscriptIntelligenceCapability::makeDescriptor("r");
    EXPECT_EQ(d.capabilityID, "transcription");
    EXPECT_EQ(d.displayName, "Transcription");
    EXPECT_EQ(d.supportedMedia, (std::set<IntelligenceMediaType>{IntelligenceMediaType::video, IntelligenceMediaType::audio}));
    // The queue tests rely on this limit: they write an attempt count of 3 to stand for a spent
    // retry budget.
    EXPECT_EQ(d.retryPolicy, IntelligenceRetryPolicy::bounded(3));
    EXPECT_EQ(d.resources.intensity, IntelligenceResourceIntensity::intensive);
    EXPECT_EQ(d.resources.maximumConcurrency, 1);
    EXPECT_EQ(d.resources.backgroundWarningAdmission, IntelligenceWarningAdmissionPolicy::deferred);
    EXPECT_EQ(d.resources.foregroundWarningAdmission, IntelligenceWarningAdmissionPolicy::serial);
    EXPECT_TRUE(d.resources.defersDuringPlayback);
    EXPECT_TRUE(d.resources.defersInLowPowerMode);
    // what() yields a C string, so the std::string on the other side is what makes this compare
    // text and not pointers.
    EXPECT_EQ(TranscriptIntelligenceCapabilityError(ErrorKind::mediaChanged).what(),
              std::string("The media changed while it was being transcribed."));
}

TEST_F(TranscriptCapability, PreflightRefusesWhatIsNotARegularFile) {
    // The unmodified request has to pass first; otherwise the refusals below could come from
    // something other than the path.
    EXPECT_EQ(capabilityErrorOf([&] { capability->prepare(request()); }), std::nullopt);

    const auto link = folder / "link.wav";
    // The link leads to the very media file that was just accepted, so its refusal shows that the
    // link itself is judged and not its target.
    std::filesystem::create_symlink(media, link);
    const auto dir = folder / "dir.wav";
    std::filesystem::create_directory(dir);
    for (const auto& path : {link, dir, folder / "missing.wav"}) {
        auto r = request();
        r.mediaURL = path;
        EXPECT_EQ(capabilityErrorOf([&] { capability->prepare(r); }), ErrorKind::missingMedia) << path;
    }
}

TEST_F(TranscriptCapability, ResumeRule) {
    const auto current = TranscriptSourceRevision::forFile(media).value();
    // Derives a revision from the file's real one by moving its times by seconds and its size by
    // bytes. The fractional seconds are cast to the clock's own tick, so 1.5 becomes a whole
    // number of ticks.
    auto shifted = [&](double modifiedBy, double changedBy, std::int64_t sizeBy = 0) {
        auto r = current;
        r.fileSize += sizeBy;
        r.modifiedAt += std::chrono::duration_cast<SystemTime::duration>(std::chrono::duration<double>(modifiedBy));
        r.changedAt += std::chrono::duration_cast<SystemTime::duration>(std::chrono::duration<double>(changedBy));
        return r;
    };
    // Two identities are tried. With a revision id in the document, that id decides: "rev-1"
    // against "rev-1" resumes even with times 100 seconds off, and against "rev-2" it does not.
    // Without one, the source revision decides: the size must be equal and each time may differ by
    // up to one second inclusive, so 1.0 and -1.0 resume while 1.5 does not.
    struct Case {
        const char* name;
        TranscriptDocument previous;
        std::string requestRevision;
        bool resumes;
    } cases[] = {
        {"no completion counts as complete", completeDocument(media, "a"), "rev-1", false},
        {"revision id equal, times ignored", partialDocument(media, "a", 5, "rev-1", shifted(100, 100)), "rev-1", true},
        {"revision id differs", partialDocument(media, "a", 5, "rev-1"), "rev-2", false},
        {"source revision equal", partialDocument(media, "a", 5, std::nullopt, current), "rev-1", true},
        {"times exactly one second apart", partialDocument(media, "a", 5, std::nullopt, shifted(1.0, -1.0)), "rev-1", true},
        {"modified more than a second apart", partialDocument(media, "a", 5, std::nullopt, shifted(1.5, 0)), "rev-1", false},
        {"changed more than a second apart", partialDocument(media, "a", 5, std::nullopt, shifted(0, 1.5)), "rev-1", false},
        {"size differs", partialDocument(media, "a", 5, std::nullopt, shifted(0, 0, 1)), "rev-1", false},
    };
    auto complete = completeDocument(media, "a");
    // Both the revision id and the source revision match the request here, which leaves the
    // complete state as the only reason not to resume.
    complete.completion = TranscriptCompletion{TranscriptCompletion::State::complete, 10, std::nullopt, current, "rev-1"};
    EXPECT_FALSE(TranscriptIntelligenceCapability::resumableDocument(complete, request()));
    for (const auto& c : cases) {
        const auto resumed = TranscriptIntelligenceCapability::resumableDocument(c.previous, request(c.requestRevision));
        EXPECT_EQ(resumed.has_value(), c.resumes) << c.name;
        if (resumed) {
            // The document comes back unaltered; resuming is a yes or no decision and not an edit.
            EXPECT_EQ(*resumed, c.previous) << c.name;
        }
    }
}

TEST_F(TranscriptCapability, ExecutionCheckpointsStampsAndResumes) {
    // This partial carries the request's own revision id, so the run is entitled to resume from
    // it.
    ASSERT_TRUE(TranscriptSidecar::write(partialDocument(media, "earlier", 3, "rev-1"), media));
    const auto previous = TranscriptSidecar::load(media).value();  // dates as stored
    engine->partials = {partialDocument(media, "first window", 4), partialDocument(media, "second window", 8)};
    std::vector<std::vector<std::string>> seenAtCheckpoint;
    // The hook runs ahead of each checkpoint and so records what the earlier ones left in the
    // index. Its first entry is taken before this run has checkpointed anything; the second must
    // already show "first window".
    engine->beforeCheckpoint = [&](std::size_t) { seenAtCheckpoint.push_back(indexedTexts()); };

    const auto artifact = capability->produceArtifact(request());

    ASSERT_TRUE(engine->receivedPrevious);
    EXPECT_EQ(*engine->receivedPrevious, previous);
    EXPECT_EQ(progressAssets, std::vector<std::string>{"asset-1"});
    // The second checkpoint found the first one in the index, and the last one stays on disk.
    ASSERT_EQ(seenAtCheckpoint.size(), 2u);
    EXPECT_EQ(seenAtCheckpoint[1], std::vector<std::string>{"first window"});
    // Checkpoints replace one another: the index holds the second text alone and not both.
    EXPECT_EQ(indexedTexts(), std::vector<std::string>{"second window"});
    const auto onDisk = TranscriptSidecar::load(media).value();
    // The scripted partials are not given an asset id here, so this one was stamped on the way to
    // disk from the request. The lookup of partial output depends on it.
    EXPECT_EQ(onDisk.assetID, std::optional<std::string>("asset-1"));
    EXPECT_EQ(onDisk.completion->revisionID, std::optional<std::string>("rev-1"));
    EXPECT_FALSE(store->bookmarks(folder.path().string()).empty());

    // The opaque value stays empty because the result travels in the artifact's context, which is
    // unpacked next.
    EXPECT_TRUE(artifact.opaqueValue.empty());
    const auto envelope = contextOf(artifact).envelope();
    // The stamped document keeps the engine's missing completion.
    EXPECT_EQ(envelope.document.assetID, std::optional<std::string>("asset-1"));
    EXPECT_EQ(envelope.document.sourceURL, media.string());
    EXPECT_FALSE(envelope.document.completion);
    // The sidecar read after transcription (the last checkpoint) is the previous one.
    EXPECT_EQ(envelope.previousSidecarData, fileBytes(sidecar()));
    EXPECT_EQ(envelope.previousDocument, onDisk);
    EXPECT_EQ(envelope.mediaFingerprint, TranscriptMediaFingerprint::capture(media));
}

TEST_F(TranscriptCapability, TouchedMediaEndsTheRunAtTheNextCheckpoint) {
    engine->partials = {partialDocument(media, "first", 4), partialDocument(media, "second", 8)};
    engine->beforeCheckpoint = [&](std::size_t i) {
        // The index counts from zero, so the media changes after the first checkpoint is stored
        // and just before the second is attempted.
        if (i == 1) test::touchMedia(media);
    };
    // The second checkpoint is refused, and what the first one wrote must survive in both places:
    // "first" in the index and "first" in the sidecar.
    EXPECT_EQ(capabilityErrorOf([&] { capability->produceArtifact(request()); }), ErrorKind::mediaChanged);
    EXPECT_EQ(indexedTexts(), std::vector<std::string>{"first"});
    EXPECT_EQ(TranscriptSidecar::load(media).value().segments.front().text, "first");

    // A later run resumes from it and the lookup of partial output finds it.
    const auto reference = capability->publishedArtifactReference(request());
    ASSERT_TRUE(reference);
    // The reference is the sidecar's path as raw bytes, which is why it is rebuilt into a string
    // for the comparison.
    EXPECT_EQ(std::string(reference->begin(), reference->end()), sidecar().string());
}

TEST_F(TranscriptCapability, SidecarAppearingOrDisappearingDuringTranscription) {
    const auto appeared = completeDocument(media, "written meanwhile");
    // The hook fires when the engine is about to return, after the sidecar was read at the start.
    // Finding this document in the envelope therefore proves a second read after transcription.
    engine->beforeReturn = [&] { ASSERT_TRUE(TranscriptSidecar::write(appeared, media)); };
    auto envelope = contextOf(capability->produceArtifact(request())).envelope();
    EXPECT_EQ(envelope.previousDocument, appeared);

    const auto before = fileBytes(sidecar());
    // The file left by the first half is there when this run starts and gone when it ends. The
    // envelope then falls back on the bytes and document read at the start, so the earlier content
    // is not lost.
    engine->beforeReturn = [&] { std::filesystem::remove(sidecar()); };
    envelope = contextOf(capability->produceArtifact(request())).envelope();
    EXPECT_EQ(envelope.previousSidecarData, before);
    EXPECT_EQ(envelope.previousDocument, appeared);
}

TEST_F(TranscriptCapability, SidecarReadRefusalsEndTheExecution) {
    const auto elsewhere = folder / "elsewhere.json";
    ASSERT_TRUE(TranscriptSidecar::write(completeDocument(media, "x"), media));
    std::filesystem::rename(sidecar(), elsewhere);
    // The link's target is a well-formed sidecar, so the exception is about the link and not about
    // the content.
    std::filesystem::create_symlink(elsewhere, sidecar());
    EXPECT_THROW(capability->produceArtifact(request()), TranscriptSidecarException);
    // The sidecar is read before the engine starts, so a refused read costs no transcription.
    EXPECT_EQ(engine->calls, 0);
}

// Unlike a refused read, content that cannot be parsed does not end the run: the engine starts
// afresh without a previous document, while the raw bytes are still handed on in the envelope.
TEST_F(TranscriptCapability, UndecodableSidecarIsNoPreviousDocumentButKeepsItsBytes) {
    writeBytes(sidecar(), "{ not json");
    const auto envelope = contextOf(capability->produceArtifact(request())).envelope();
    EXPECT_EQ(engine->calls, 1);
    EXPECT_FALSE(engine->receivedPrevious);
    EXPECT_EQ(envelope.previousSidecarData, std::optional<std::string>("{ not json"));
    EXPECT_FALSE(envelope.previousDocument);
}

TEST_F(TranscriptCapability, UndecodableSidecarIsCopiedAsideBeforeTheFirstCheckpoint) {
    writeBytes(sidecar(), "{ not json");
    // One partial is enough, since the first checkpoint already writes over the sidecar and the
    // unreadable bytes would be gone without the copy.
    engine->partials = {partialDocument(media, "first", 4)};
    capability->produceArtifact(request());
    const auto copy = folder / "talk.wav.transcript.json.corrupt-1790000000";
    ASSERT_TRUE(std::filesystem::exists(copy));
    EXPECT_EQ(fileBytes(copy), "{ not json");
}

TEST_F(TranscriptCapability, PartialOutputLookup) {
    auto ofOtherAsset = partialDocument(media, "a", 4);
    ofOtherAsset.assetID = "asset-2";
    auto withoutAsset = partialDocument(media, "a", 4);
    auto complete = completeDocument(media, "a");
    // With the right asset id set, completeness is the one thing that keeps this document from
    // being found. The other rows likewise differ from the found one in a single respect.
    complete.assetID = "asset-1";
    auto ours = partialDocument(media, "a", 4);
    ours.assetID = "asset-1";
    struct Case {
        const char* name;
        std::optional<TranscriptDocument> document;
        bool found;
    } cases[] = {
        {"no sidecar", std::nullopt, false},
        {"no asset id", withoutAsset, false},
        {"another asset", ofOtherAsset, false},
        {"complete transcript", complete, false},
        {"partial of this asset", ours, true},
    };
    for (const auto& c : cases) {
        // Removing a file that does not exist only returns false, so this also works for the first
        // row, and no row sees the sidecar of the one before.
        std::filesystem::remove(sidecar());
        if (c.document) {
            ASSERT_TRUE(TranscriptSidecar::write(*c.document, media)) << c.name;
        }
        EXPECT_EQ(capability->publishedArtifactReference(request()).has_value(), c.found) << c.name;
    }
    // Unparsable content counts as nothing found; the lookup must not throw.
    writeBytes(sidecar(), "garbage");
    EXPECT_FALSE(capability->publishedArtifactReference(request()));
}

TEST_F(TranscriptCapability, EngineErrorsPassThrough) {
    engine->failure = "decoder exploded";
    EXPECT_THROW(capability->produceArtifact(request()), std::runtime_error);
    std::stop_source stop;
    stop.request_stop();
    // Cleared so that the stop request alone can end the second run.
    engine->failure.reset();
    engine->partials = {partialDocument(media, "first", 4)};
    // The token is not an argument of produceArtifact: the scope supplies it, and has to be alive
    // during the call. The last check shows that the engine received that same stop state.
    TranscriptIntelligenceCapability::StopScope scope(stop.get_token());
    EXPECT_THROW(capability->produceArtifact(request()), CancellationError);
    EXPECT_TRUE(engine->receivedStop.stop_requested());
}

}  // namespace
}  // namespace tovrin

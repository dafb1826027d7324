/*
 * Supplies the documents, engine and fixture with which tests run a real
 * TranscriptIntelligenceCapability over a temporary folder without recognising speech. SetUp
 * writes placeholder media, opens a store beside it and joins both to a ScriptedEngine, which
 * hands back prepared partials and a prepared result. Tests script the engine through its public
 * fields before a run, then inspect the sidecar, the index and the callbacks the fixture recorded.
 * Fixed clocks keep the dates repeatable.
 */
#pragma once
// A scripted engine, transcript documents and a temporary media folder with
// its own transcripts.sqlite for the capability, publication and queue tests.

// Before any Qt header, whose "emit" macro it would meet.
#include "TovrinIntelligenceCore/foundation/signposter.h"

#include "Tovrin/transcription/transcription.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tovrin::test {

inline SystemTime fixedDate(std::int64_t seconds = 1'780'000'000) {
    return SystemTime(std::chrono::seconds(seconds));
}

// Reads in binary so comparisons are exact. A file that cannot be opened gives an empty string,
// not an error.
inline std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the caller goes on.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Moves the media's modification time by nanoseconds (the status-change time moves with it).
inline void touchMedia(const std::filesystem::path& path, long nanoseconds = 1) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // utimensat sets both times, so the access time is passed back as it was read.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_nsec += nanoseconds;
    // Carries into the seconds, as the field must stay below one billion: 999,999,999 plus 1
    // becomes 0 and one more second. One carry is enough for steps of up to a second.
    if (times[1].tv_nsec >= 1'000'000'000) {
        times[1].tv_nsec -= 1'000'000'000;
        times[1].tv_sec += 1;
    }
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// One segment from 0 to 2 seconds holds the whole text. The completion field is left unset, and
// partialDocument fills it in.
inline TranscriptDocument completeDocument(const std::filesystem::path& media, const std::string& text,
                                           double duration = 10) {
    TranscriptDocument d;
    d.engine = kSpeechEngineIdentifier;
    d.sourceURL = media.string();
    d.languageCode = "en-US";
    d.createdAt = fixedDate();
    d.durationSeconds = duration;
    d.processingSeconds = 1;
    d.fullText = text;
    d.segments = {{0, 0, 2, std::nullopt, text}};
    return d;
}

inline TranscriptDocument partialDocument(const std::filesystem::path& media, const std::string& text, double through,
                                          std::optional<std::string> revisionID = std::nullopt,
                                          std::optional<TranscriptSourceRevision> source = std::nullopt) {
    TranscriptDocument d = completeDocument(media, text);
    // The segment may not run past the finished part: through 1.5 shortens it to 1.5 seconds,
    // while through 5 leaves it at 2.
    d.segments = {{0, 0, std::min(2.0, through), std::nullopt, text}};
    // By default the partial belongs to the media as it is now, so the file must exist. Pass a
    // source to build a partial of other content.
    if (!source) source = TranscriptSourceRevision::forFile(media).value();
    d.completion = TranscriptCompletion{TranscriptCompletion::State::partial, through,
                                        std::string(SpeechAnalyzerEngine::kPartialFailureCode), source,
                                        std::move(revisionID)};
    return d;
}

// Returns its result after saving each partial as a checkpoint; records what it was given.
class ScriptedEngine final : public Transcribing {
public:
    double nominalRealtimeSpeed() const override { return 1; }
    // Not counted in calls and nothing is recorded; only transcribe does that.
    TranscriptDocument transcribePlain(const std::filesystem::path&, std::stop_token) override { return result; }
    TranscriptDocument transcribe(const std::filesystem::path& media, const std::optional<TranscriptDocument>& previous,
                                  const TranscriptionProgressHandler& progress, const TranscriptCheckpoint& checkpoint,
                                  std::stop_token stop) override {
        ++calls;
        // What the engine was given is recorded before any callback runs, so it is there even if a
        // checkpoint throws.
        receivedPrevious = previous;
        receivedStop = stop;
        progress(TranscriptionProgressEvent{TranscriptionWorkStage::recognizing, 0.5, std::nullopt, std::nullopt});
        for (std::size_t i = 0; i < partials.size(); ++i) {
            // The hook gets the zero-based index and runs before that partial is saved, so a test
            // can change the media or request a stop between two checkpoints.
            if (beforeCheckpoint) beforeCheckpoint(i);
            checkpoint(partials[i]);
        }
        if (beforeReturn) beforeReturn();
        // Thrown after the last checkpoint and after beforeReturn, so a failing run still leaves
        // its partials saved.
        if (failure) throw std::runtime_error(*failure);
        (void)media;
        return result;
    }

    TranscriptDocument result;
    std::vector<TranscriptDocument> partials;
    std::function<void(std::size_t)> beforeCheckpoint;
    std::function<void()> beforeReturn;
    std::optional<std::string> failure;
    int calls = 0;
    std::optional<TranscriptDocument> receivedPrevious;
    // A copy of the token, which lets a test ask later whether a stop was requested.
    std::stop_token receivedStop;
};

class CapabilityFixture : public ::testing::Test {
protected:
    // The store and engine must exist before makeCapability, which hands both pointers over.
    // Replacing either one afterwards has no effect until a new capability is made.
    void SetUp() override {
        media = folder / "talk.wav";
        writeBytes(media, "RIFF-not-really-audio");
        store = std::make_shared<TranscriptStore>(folder / "transcripts.sqlite");
        engine = std::make_shared<ScriptedEngine>();
        engine->result = completeDocument(media, "hello world");
        makeCapability();
    }
    // Call it again with an afterPublish hook to get a new capability over the same store and
    // engine. Its clock reads 1,790,000,000 while the documents carry 1,780,000,000, so the two
    // sources of dates can be told apart. The callbacks capture this, so the capability must not
    // be used after the fixture is gone.
    void makeCapability(TranscriptIntelligenceCapability::AfterPublish afterPublish = {}) {
        capability = std::make_shared<TranscriptIntelligenceCapability>(
            TranscriptIntelligenceCapability::makeDescriptor("transcription-v1:PocketSphinx:sidecar-4:locale-en-US"),
            engine, store,
            [this](const IntelligenceCapabilityRequest& r, const TranscriptionProgressEvent&) {
                progressAssets.push_back(r.assetID);
            },
            std::move(afterPublish), [this](const TovrinFailure& f) { failures.push_back(f); },
            [] { return fixedDate(1'790'000'000); });
    }
    IntelligenceCapabilityRequest request(const std::string& revision = "rev-1") const {
        return {"asset-1", revision, 1, IntelligenceMediaType::audio, media};
    }
    std::filesystem::path sidecar() const { return TranscriptSidecar::url(media); }
    std::vector<std::string> indexedTexts() const {
        std::vector<std::string> out;
        for (const auto& s : store->segments(media.string())) out.push_back(s.text);
        return out;
    }
    std::vector<TovrinDiagnosticStage> failureStages() const {
        std::vector<TovrinDiagnosticStage> out;
        // Each recorded failure must carry a stage, since the optional is dereferenced unchecked.
        for (const auto& f : failures) out.push_back(*f.diagnosticContext.stage());
        return out;
    }
    static TranscriptPublicationContext& contextOf(const IntelligenceCapabilityArtifact& a) {
        // The cast to a reference throws std::bad_cast for another kind of context, so a wrong
        // artifact fails the test here. The artifact must have a context.
        return dynamic_cast<TranscriptPublicationContext&>(*a.context);
    }

    // Declared first and so destroyed last: the folder outlives the store whose database file lies
    // in it.
    TempFolder folder;
    std::filesystem::path media;
    std::shared_ptr<TranscriptStore> store;
    std::shared_ptr<ScriptedEngine> engine;
    std::shared_ptr<TranscriptIntelligenceCapability> capability;
    std::vector<std::string> progressAssets;
    std::vector<TovrinFailure> failures;
};

}  // namespace tovrin::test

// A multi-window run killed with SIGKILL at every kind of point of its
// checkpoints, over the sidecar and while replacing a complete transcript,
// then resumed: it continues after its last finished window and the published
// transcript has every window once.
#include "capability_test_support.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

namespace tovrin::test {
namespace {

using Journal = TranscriptCheckpointJournal;
constexpr int kWindows = 12;
constexpr int kPerWindow = 3;
constexpr double kWindowSeconds = 10;

std::string textOf(int window, int part, bool revised) {
    return "window " + std::to_string(window) + " part " + std::to_string(part) + (revised ? " revised" : "");
}

// Windows of kPerWindow segments; each window also revises the last segment
// of the one before, as merging an overlap does, so a checkpoint keeps all but
// one of the previous segments.
class WindowEngine final : public Transcribing {
public:
    double nominalRealtimeSpeed() const override { return 1; }
    TranscriptDocument transcribePlain(const std::filesystem::path&, std::stop_token) override { return {}; }
    TranscriptDocument transcribe(const std::filesystem::path& media, const std::optional<TranscriptDocument>& previous,
                                  const TranscriptionProgressHandler&, const TranscriptCheckpoint& checkpoint,
                                  std::stop_token) override {
        // Continues what it is given, so a lost or repeated window shows in the result.
        std::vector<TranscriptSegment> segments;
        int from = 0;
        if (previous) {
            segments = previous->segments;
            from = static_cast<int>(previous->effectiveCompletion().finalizedThroughSeconds / kWindowSeconds);
        }
        for (int window = from; window < kWindows; ++window) {
            ran.push_back(window);
            if (beforeWindow) beforeWindow(window);
            addWindow(segments, window);
            auto document = documentOf(media, segments, window + 1);
            if (window + 1 == kWindows) return document;
            checkpoint(document);
        }
        return documentOf(media, segments, kWindows);
    }

    static void addWindow(std::vector<TranscriptSegment>& segments, int window) {
        if (!segments.empty()) segments.back().text = textOf(window - 1, kPerWindow - 1, true);
        for (int p = 0; p < kPerWindow; ++p)
            segments.push_back({window * kPerWindow + p, window * kWindowSeconds + p * 3.0, 2.5, std::nullopt, textOf(window, p, false)});
    }

    // After the given number of windows: a checkpoint, or at the end the complete transcript.
    static TranscriptDocument documentOf(const std::filesystem::path& media, const std::vector<TranscriptSegment>& segments,
                                         int windows, int total = kWindows) {
        TranscriptDocument d = completeDocument(media, "");
        d.durationSeconds = total * kWindowSeconds;
        d.processingSeconds = windows;
        d.segments = segments;
        d.fullText.clear();
        for (const auto& s : segments) d.fullText += (d.fullText.empty() ? "" : " ") + s.text;
        if (windows < total)
            d.completion = TranscriptCompletion{TranscriptCompletion::State::partial, windows * kWindowSeconds,
                                                std::string(SpeechAnalyzerEngine::kPartialFailureCode),
                                                TranscriptSourceRevision::forFile(media).value(), std::nullopt};
        return d;
    }
    static TranscriptDocument through(const std::filesystem::path& media, int windows, int total = kWindows) {
        std::vector<TranscriptSegment> segments;
        for (int w = 0; w < windows; ++w) addWindow(segments, w);
        return documentOf(media, segments, windows, total);
    }

    std::vector<int> ran;
    std::function<void(int)> beforeWindow;
};

struct Kill {
    const char* step;  // a checkpoint step, or "window" before a window starts
    int occurrence;    // 1-based, over the run
};

class CheckpointKill : public ::testing::Test {
protected:
    void SetUp() override {
        media = folder / "long.wav";
        writeBytes(media, "RIFF-not-really-audio");
    }
    std::shared_ptr<TranscriptIntelligenceCapability> makeCapability(std::shared_ptr<Transcribing> engine,
                                                                     std::shared_ptr<TranscriptStore> store) const {
        return std::make_shared<TranscriptIntelligenceCapability>(
            TranscriptIntelligenceCapability::makeDescriptor("transcription-v1:PocketSphinx:sidecar-4:locale-en-US"),
            std::move(engine), std::move(store), TranscriptIntelligenceCapability::ProgressHandler{},
            TranscriptIntelligenceCapability::AfterPublish{}, [](const TovrinFailure&) {}, [] { return fixedDate(); });
    }
    IntelligenceCapabilityRequest request() const { return {"asset-1", "rev-1", 1, IntelligenceMediaType::audio, media}; }
    std::shared_ptr<TranscriptStore> openStore() const {
        return std::make_shared<TranscriptStore>(folder / "transcripts.sqlite");
    }
    // Runs and publishes in this process; the windows the engine ran.
    std::vector<int> runToTheEnd(const TranscriptIntelligenceCapability::AfterPublish& = {}) {
        auto engine = std::make_shared<WindowEngine>();
        auto capability = makeCapability(engine, openStore());
        const auto artifact = capability->produceArtifact(request());
        capability->publish(artifact, request());
        return engine->ran;
    }
    // The steps of an uninterrupted run, each with the window it belongs to.
    std::vector<std::pair<std::string, int>> stepsOfARun() {
        std::vector<std::pair<std::string, int>> steps;
        auto engine = std::make_shared<WindowEngine>();
        int window = -1;
        engine->beforeWindow = [&](int w) {
            window = w;
            steps.emplace_back("window", w);
        };
        auto capability = makeCapability(engine, openStore());
        capability->observeCheckpointSteps([&](std::string_view step) { steps.emplace_back(std::string(step), window); });
        capability->produceArtifact(request());
        return steps;
    }
    // A run in a child process that SIGKILLs itself at the kill point.
    void runAndKill(const Kill& kill) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int seen = 0;
            const auto at = [&](std::string_view step) {
                if (step == kill.step && ++seen == kill.occurrence) ::kill(::getpid(), SIGKILL);
            };
            auto engine = std::make_shared<WindowEngine>();
            engine->beforeWindow = [&](int) { at("window"); };
            auto capability = makeCapability(engine, openStore());
            capability->observeCheckpointSteps(at);
            try {
                capability->produceArtifact(request());
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);  // never killed: the case names a point the run does not reach
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << kill.step << " " << kill.occurrence;
    }
    std::vector<std::string> indexedTexts() const {
        std::vector<std::string> out;
        for (const auto& s : openStore()->segments(media.string())) out.push_back(s.text);
        return out;
    }
    static std::vector<std::string> textsOf(const TranscriptDocument& d) {
        std::vector<std::string> out;
        for (const auto& s : d.segments) out.push_back(s.text);
        return out;
    }

    TempFolder folder;
    std::filesystem::path media;
};

const Kill kKills[] = {
    {"window", 1}, {"window", 2}, {"window", 7}, {"base-written", 1}, {"base-written", 2}, {"journal-reset", 3},
    {"journal-appended", 1}, {"journal-appended", 3}, {"indexed", 1}, {"indexed", 6}, {"indexed", 11},
};

TEST_F(CheckpointKill, AKilledRunResumesAfterItsLastFinishedWindow) {
    const auto expected = WindowEngine::through(media, kWindows);
    for (const bool replacing : {false, true}) {
        std::string complete;
        std::vector<std::string> completeRows;
        // No transcript, or a complete one being replaced.
        const auto setUpPrevious = [&] {
            std::filesystem::remove(TranscriptSidecar::url(media));
            TranscriptCheckpointJournal::removeAll(media);
            openStore()->deleteAllTranscripts();
            if (!replacing) return;
            auto old = completeDocument(media, "the old transcript");
            old.assetID = "asset-1";
            ASSERT_TRUE(TranscriptSidecar::write(old, media));
            openStore()->indexTranscript(media.string(), folder.path().string(), old, fixedDate(), fixedDate(),
                                         old.effectiveCompletion());
            complete = fileBytes(TranscriptSidecar::url(media));
            completeRows = indexedTexts();
        };
        setUpPrevious();
        const auto steps = stepsOfARun();
        for (const Kill& kill : kKills) {
            if (replacing && std::string_view(kill.step) == "indexed") continue;  // a replacement is not indexed
            const std::string label = std::string(replacing ? "replacing, " : "") + kill.step + " " + std::to_string(kill.occurrence);
            SCOPED_TRACE(label);
            setUpPrevious();

            // Where the kill falls in an uninterrupted run: the windows finished by then.
            int seen = 0;
            int finished = 0;
            bool indexedLast = false;
            for (const auto& [step, window] : steps) {
                if (step == kill.step && ++seen == kill.occurrence) {
                    finished = step == "window" ? window : window + 1;
                    indexedLast = step == "indexed" || step == "window";
                    break;
                }
            }
            ASSERT_EQ(seen, kill.occurrence) << "the run never reaches this point";

            runAndKill(kill);

            if (replacing) {
                EXPECT_EQ(fileBytes(TranscriptSidecar::url(media)), complete);
                EXPECT_EQ(indexedTexts(), completeRows);
            } else {
                // The index holds the last checkpoint it was given.
                const int indexed = indexedLast ? finished : finished - 1;
                EXPECT_EQ(indexedTexts(), indexed > 0 ? textsOf(WindowEngine::through(media, indexed)) : std::vector<std::string>{});
            }

            const auto ran = runToTheEnd();
            std::vector<int> rest;
            for (int w = finished; w < kWindows; ++w) rest.push_back(w);
            EXPECT_EQ(ran, rest);
            auto published = TranscriptSidecar::load(media).value();
            EXPECT_EQ(textsOf(published), textsOf(expected));
            EXPECT_EQ(published.fullText, expected.fullText);
            EXPECT_EQ(indexedTexts(), textsOf(expected));
            EXPECT_FALSE(std::filesystem::exists(Journal::journalPath(media, Journal::Target::sidecar)));
            EXPECT_FALSE(std::filesystem::exists(Journal::replacementPath(media)));
        }
    }
}

// What a reader of the partial finds after each checkpoint is that checkpoint,
// and the bytes written grow linearly with the windows: twice the windows,
// about twice the bytes (rewriting everything at every window gives four times).
TEST_F(CheckpointKill, ReplayGivesEveryCheckpointAndTheBytesGrowLinearly) {
    auto store = openStore();
    const auto bytesFor = [&](const std::string& name, int windows) {
        media = folder / name;
        writeBytes(media, "RIFF-not-really-audio");
        auto capability = makeCapability(std::make_shared<WindowEngine>(), store);
        const auto fingerprint = TranscriptMediaFingerprint::capture(media);
        const auto journal = Journal::journalPath(media, Journal::Target::sidecar);
        std::int64_t written = 0;
        std::int64_t journalBefore = 0;
        capability->observeCheckpointSteps([&](std::string_view step) {
            if (step == "base-written") written += static_cast<std::int64_t>(std::filesystem::file_size(TranscriptSidecar::url(media)));
            if (step == "journal-reset") journalBefore = 0;
            if (step == "journal-appended") {
                const auto size = static_cast<std::int64_t>(std::filesystem::file_size(journal));
                written += size - journalBefore;
                journalBefore = size;
            }
        });
        auto run = capability->checkpointRun(request(), Journal::Target::sidecar, std::nullopt);
        for (int w = 1; w < windows; ++w) {
            const auto partial = WindowEngine::through(media, w, windows);
            capability->checkpoint(partial, request(), fingerprint, run);
            const auto stamped = TranscriptDocument::decode(encodeTranscriptJson(TranscriptIntelligenceCapability::stamped(partial, request())));
            const auto replayed = Journal::replay(TranscriptSidecar::load(media).value(), journal);
            EXPECT_EQ(encodeTranscriptJson(replayed.document), encodeTranscriptJson(stamped)) << name << " " << w;
            EXPECT_EQ(indexedTexts(), textsOf(partial)) << name << " " << w;
        }
        return written;
    };
    const auto shorter = bytesFor("forty.wav", 40);
    const auto longer = bytesFor("eighty.wav", 80);
    EXPECT_LE(longer, shorter * 5 / 2) << shorter << " bytes for 40 windows, " << longer << " for 80";
}

// A checkpoint is saved as what differs from the last one. Whatever differs
// (fields, a segment revised well before the end, a shorter full text, fewer
// segments), readers get the checkpoint as it was given; one that does not
// validate is refused, and the next continues what is on disk.
TEST_F(CheckpointKill, EveryChangeOfACheckpointReachesItsReaders) {
    auto capability = makeCapability(std::make_shared<WindowEngine>(), openStore());
    const auto fingerprint = TranscriptMediaFingerprint::capture(media);
    int appended = 0;
    capability->observeCheckpointSteps([&](std::string_view step) { appended += step == "journal-appended"; });
    struct Step {
        const char* name;
        int windows;
        std::function<void(TranscriptDocument&)> change;
        bool valid = true;
    };
    const Step steps[] = {
        {"the first, with an origin", 2,
         [](TranscriptDocument& d) {
             d.origin = std::vector<ClipOriginEntry>{{"/m/source.mov", "asset-0", 1, 5, 0}};
             d.originContext = ClipOriginContext{"clips", 0.5, "query"};
         }},
        {"a window", 3, [](TranscriptDocument&) {}},
        {"fields changed", 4, [](TranscriptDocument& d) { d.languageCode = "fr-FR"; d.processingSeconds = 42; }},
        {"an early segment revised", 5,
         [](TranscriptDocument& d) {
             d.segments[1].text = "an early revision";
             d.segments[1].confidence = 0.5f;
         }},
        {"a shorter full text", 6, [](TranscriptDocument& d) { d.fullText.resize(10); }},
        {"a broken timeline", 7, [](TranscriptDocument& d) { d.segments.back().startSeconds = 0; }, false},
        {"after the refused one", 7, [](TranscriptDocument&) {}},
        {"fewer segments", 8, [](TranscriptDocument& d) { d.segments.resize(4); }},
        {"a window again", 9, [](TranscriptDocument&) {}},
    };
    auto run = capability->checkpointRun(request(), Journal::Target::sidecar, std::nullopt);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        auto partial = WindowEngine::through(media, step.windows);
        step.change(partial);
        if (!step.valid) {
            const auto before = encodeTranscriptJson(TranscriptSidecar::load(media).value());
            EXPECT_THROW(capability->checkpoint(partial, request(), fingerprint, run), TranscriptSidecarException);
            EXPECT_EQ(encodeTranscriptJson(TranscriptSidecar::load(media).value()), before);
            EXPECT_EQ(encodeTranscriptJson(run.last()), before);
            continue;
        }
        capability->checkpoint(partial, request(), fingerprint, run);
        const auto expected = encodeTranscriptJson(TranscriptIntelligenceCapability::stamped(partial, request()));
        EXPECT_EQ(encodeTranscriptJson(TranscriptSidecar::load(media).value()), expected);
        EXPECT_EQ(encodeTranscriptJson(run.last()), expected);
        EXPECT_EQ(indexedTexts(), textsOf(partial));
    }
    EXPECT_GT(appended, 2) << "the checkpoints went to new bases, not to the journal";
}

// A line the killed run was still appending ends the journal; the next
// checkpoint takes its place.
TEST_F(CheckpointKill, ATornLineIsDroppedAndWrittenOver) {
    auto store = openStore();
    auto capability = makeCapability(std::make_shared<WindowEngine>(), store);
    const auto fingerprint = TranscriptMediaFingerprint::capture(media);
    const auto journal = Journal::journalPath(media, Journal::Target::sidecar);
    // Checkpoints until one ends in a journal line rather than a new base.
    int last = 0;
    {
        auto run = capability->checkpointRun(request(), Journal::Target::sidecar, std::nullopt);
        for (int w = 1; w < kWindows && last == 0; ++w) {
            capability->checkpoint(WindowEngine::through(media, w), request(), fingerprint, run);
            if (w > 1 && std::filesystem::exists(journal) && std::filesystem::file_size(journal) > 0) last = w;
        }
    }
    ASSERT_GT(last, 1);
    const auto whole = fileBytes(journal);
    const auto lastLine = whole.size() < 2 || whole.rfind('\n', whole.size() - 2) == std::string::npos
                              ? std::size_t{0}
                              : whole.rfind('\n', whole.size() - 2) + 1;
    writeBytes(journal, whole.substr(0, lastLine + (whole.size() - lastLine) / 2));

    auto replayed = Journal::replay(TranscriptSidecar::load(media).value(), journal);
    EXPECT_EQ(textsOf(replayed.document), textsOf(WindowEngine::through(media, last - 1)));
    EXPECT_EQ(replayed.validJournalBytes, static_cast<std::int64_t>(lastLine));

    auto run = capability->checkpointRun(request(), Journal::Target::sidecar, replayed);
    capability->checkpoint(WindowEngine::through(media, last), request(), fingerprint, run);
    capability->checkpoint(WindowEngine::through(media, last + 1), request(), fingerprint, run);
    replayed = Journal::replay(TranscriptSidecar::load(media).value(), journal);
    EXPECT_EQ(textsOf(replayed.document), textsOf(WindowEngine::through(media, last + 1)));
    EXPECT_EQ(static_cast<std::int64_t>(fileBytes(journal).size()), replayed.validJournalBytes);
}


// Readers of a partial transcript whose base is older than its journal get the
// last finished window; so do the sidecar and index a rollback leaves when the
// publication it undoes had already removed the journal.
TEST_F(CheckpointKill, ReadersAndARollbackKeepTheJournaledWindows) {
    auto capability = makeCapability(std::make_shared<WindowEngine>(), openStore());
    const auto fingerprint = TranscriptMediaFingerprint::capture(media);
    const auto journal = Journal::journalPath(media, Journal::Target::sidecar);
    int last = 0;
    {
        auto run = capability->checkpointRun(request(), Journal::Target::sidecar, std::nullopt);
        for (int w = 1; w < kWindows - 1 && last == 0; ++w) {
            capability->checkpoint(WindowEngine::through(media, w), request(), fingerprint, run);
            if (w > 2 && std::filesystem::exists(journal) && std::filesystem::file_size(journal) > 0) last = w;
        }
    }
    ASSERT_GT(last, 0);
    const auto expected = textsOf(WindowEngine::through(media, last));
    const auto base = TranscriptSidecar::loadFile(TranscriptSidecar::url(media)).value();
    ASSERT_LT(base.segments.size(), expected.size()) << "the base is not behind its journal";
    auto loaded = TranscriptSidecar::load(media);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(textsOf(loaded.value()), expected);
    EXPECT_EQ(loaded.value().effectiveCompletion().finalizedThroughSeconds, last * kWindowSeconds);
    EXPECT_EQ(indexedTexts(), expected);
    // Read with its journal, replaying it again changes nothing and ends where the journal does.
    const auto again = Journal::replay(loaded.value(), journal);
    EXPECT_EQ(encodeTranscriptJson(again.document), encodeTranscriptJson(loaded.value()));
    EXPECT_EQ(again.validJournalBytes, static_cast<std::int64_t>(std::filesystem::file_size(journal)));

    // Published (the journal goes), then rolled back as when settling the item fails.
    auto engine = std::make_shared<WindowEngine>();
    capability = makeCapability(engine, openStore());
    const auto artifact = capability->produceArtifact(request());
    EXPECT_EQ(engine->ran.front(), last);
    capability->publish(artifact, request());
    EXPECT_FALSE(std::filesystem::exists(journal));
    capability->discard(artifact, request());
    // The run's own last checkpoint, as the sidecar held before publication.
    const auto lastCheckpoint = textsOf(WindowEngine::through(media, kWindows - 1));
    loaded = TranscriptSidecar::load(media);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded.value().effectiveCompletion().state, TranscriptCompletion::State::partial);
    EXPECT_EQ(textsOf(loaded.value()), lastCheckpoint);
    EXPECT_EQ(indexedTexts(), lastCheckpoint);
}


// A journal that a run over the media's earlier content left behind (the new
// run died before resetting it) is no part of the new transcript, even where
// the new base ends just where the old lines begin.
TEST_F(CheckpointKill, AJournalOfEarlierMediaIsNotApplied) {
    auto capability = makeCapability(std::make_shared<WindowEngine>(), openStore());
    const auto journal = Journal::journalPath(media, Journal::Target::sidecar);
    {
        const auto fingerprint = TranscriptMediaFingerprint::capture(media);
        auto run = capability->checkpointRun(request(), Journal::Target::sidecar, std::nullopt);
        for (int w = 1; w < kWindows - 1; ++w) {
            capability->checkpoint(WindowEngine::through(media, w), request(), fingerprint, run);
            if (w > 2 && std::filesystem::exists(journal) && std::filesystem::file_size(journal) > 0) break;
        }
    }
    const auto oldBase = TranscriptSidecar::loadFile(TranscriptSidecar::url(media)).value();
    ASSERT_GT(Journal::replay(oldBase, journal).windows, 0);

    writeBytes(media, "RIFF-other-audio");
    const int baseWindows = static_cast<int>(oldBase.effectiveCompletion().finalizedThroughSeconds / kWindowSeconds);
    const auto fresh = TranscriptIntelligenceCapability::stamped(WindowEngine::through(media, baseWindows), request());
    ASSERT_TRUE(TranscriptSidecar::write(fresh, media));
    const auto loaded = TranscriptSidecar::load(media);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(encodeTranscriptJson(loaded.value()), encodeTranscriptJson(fresh));
    EXPECT_EQ(Journal::replay(fresh, journal).windows, 0);
}

}  // namespace
}  // namespace tovrin::test

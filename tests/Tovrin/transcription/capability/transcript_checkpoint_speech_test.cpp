// Real speech over several windows, decoded by PocketSphinx, killed with
// SIGKILL in the middle of a window, right after a checkpoint is on disk but
// before the index has it, and right after the index has it. Each run resumes
// after the last window that finished, readers of the partial transcript see
// that window, and the published transcript has every window once.
#include "capability_test_support.h"
#include "tests/support/spoken_sentences.h"
#include "tests/support/test_paths.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>

namespace tovrin::test {
namespace {

// Short windows: the chain needs six of them, not minutes of speech to decode.
constexpr double kWindowSeconds = 10;
constexpr double kEpsilon = 1e-6;

bool hasRealModel() {
    return SpeechModelCatalogue(SpeechModelCatalogue::defaultRoot()).model("en-US").value_or(SpeechModel{}).isInstalled();
}

// Where a run is killed.
enum class Kill {
    decoding,  // halfway through the decoding of its given window (1-based, in this run)
    durable,   // once its given checkpoint is on disk (a new base or a journal line), before the index has it
    indexed,   // once the index has its given checkpoint
    never,     // the run finishes and publishes
};

struct RunPlan {
    Kill kill;
    int at;
};

// What one run did: the windows it planned, as (start, end).
struct RunLog {
    std::vector<std::pair<double, double>> windows;
};

class CheckpointSpeechKill : public ::testing::Test {
protected:
    void SetUp() override {
        if (!hasRealModel()) GTEST_SKIP() << "pocketsphinx-en-us is not installed";
        const auto& whole = spokenSentences(std::string(TOVRIN_SOURCE_DIR) + "/tests/support/make-speech-fixture.sh");
        // Over fifty seconds, cut in a pause: six windows, the last a short one.
        double cut = whole.durationSeconds;
        for (const auto& s : whole.sentences) {
            if (s.endSeconds > 5 * kWindowSeconds + 3) {
                cut = s.endSeconds + 0.3;
                break;
            }
        }
        spoken = spokenPrefix(whole, cut, folder.path());
        media = folder / "lecture.wav";
        std::filesystem::rename(spoken.file, media);
        // The decoder is built here, once: every run's child inherits it unused,
        // as a fresh process would build it, instead of loading the model again.
        SpeechAnalyzerEngine(engineConfiguration()).prepare();
    }

    SpeechAnalyzerEngine::Configuration engineConfiguration() const {
        SpeechAnalyzerEngine::Configuration config;
        config.currentLocale = [] { return std::string("en_US"); };
        config.recognizer = PocketSphinxRecognizer::shared();
        config.temporaryFolder = folder.path();
        config.signposter = std::make_shared<Signposter>("com.tovrin.mac", "TranscriptionPerformance",
                                                         std::make_shared<MemoryTraceSink>());
        config.windowSeconds = kWindowSeconds;
        return config;
    }

    std::filesystem::path logPath(int run) const { return folder / ("run-" + std::to_string(run) + ".log"); }

    // One run in a child process, so that SIGKILL ends it as the system would.
    void runInChild(int number, const RunPlan& run) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::ofstream log(logPath(number));
            int planned = 0;
            int saved = 0;
            double windowStart = 0;
            auto config = engineConfiguration();
            config.windowPlanned = [&](double start, double end) {
                log << start << ' ' << end << std::endl;
                ++planned;
                windowStart = start;
            };
            const auto progress = [&](const IntelligenceCapabilityRequest&, const TranscriptionProgressEvent& event) {
                if (run.kill == Kill::decoding && planned == run.at && event.stage == TranscriptionWorkStage::recognizing &&
                    event.processedMediaSeconds.value_or(0) > windowStart + kWindowSeconds / 2)
                    ::kill(::getpid(), SIGKILL);
            };
            auto capability = std::make_shared<TranscriptIntelligenceCapability>(
                TranscriptIntelligenceCapability::makeDescriptor("transcription-v1:PocketSphinx:sidecar-4:locale-en-US"),
                std::make_shared<SpeechAnalyzerEngine>(config), std::make_shared<TranscriptStore>(folder / "transcripts.sqlite"),
                progress, TranscriptIntelligenceCapability::AfterPublish{}, [](const TovrinFailure&) {});
            capability->observeCheckpointSteps([&](std::string_view step) {
                if (step == "base-written" || step == "journal-appended") {
                    ++saved;
                    if (run.kill == Kill::durable && saved == run.at) ::kill(::getpid(), SIGKILL);
                }
                if (step == "indexed" && run.kill == Kill::indexed && saved == run.at) ::kill(::getpid(), SIGKILL);
            });
            try {
                const auto artifact = capability->produceArtifact(request());
                capability->publish(artifact, request());
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (run.kill == Kill::never) {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the last run failed";
        } else {
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "run " << number << " was never killed";
        }
    }

    RunLog logOf(int run) const {
        RunLog log;
        std::ifstream in(logPath(run));
        double start = 0, end = 0;
        while (in >> start >> end) log.windows.emplace_back(start, end);
        return log;
    }

    IntelligenceCapabilityRequest request() const { return {"asset-1", "rev-1", 1, IntelligenceMediaType::audio, media}; }

    std::vector<std::string> indexedTexts() const {
        std::vector<std::string> out;
        for (const auto& s : TranscriptStore(folder / "transcripts.sqlite").segments(media.string())) out.push_back(s.text);
        return out;
    }
    static std::vector<std::string> textsOf(const TranscriptDocument& d) {
        std::vector<std::string> out;
        for (const auto& s : d.segments) out.push_back(s.text);
        return out;
    }

    TempFolder folder;
    SpokenSentences spoken;
    std::filesystem::path media;
};

TEST_F(CheckpointSpeechKill, EachRunResumesAfterTheLastFinishedWindowAndEveryWindowIsTranscribedOnce) {
    const RunPlan runs[] = {
        {Kill::decoding, 2},  // window 1 finished
        {Kill::durable, 1},   // window 2 on disk, the index still at window 1
        {Kill::indexed, 2},   // windows 3 and 4 finished and indexed
        {Kill::never, 0},     // windows 5 and 6, then publication
    };
    std::vector<std::pair<double, double>> finished;  // every window that finished, over all runs, in order
    std::optional<double> resumeAt;                    // where the last run's partial transcript ends
    std::vector<std::string> indexedAtLastCheckpoint;
    for (int number = 0; number < static_cast<int>(std::size(runs)); ++number) {
        const RunPlan& run = runs[number];
        SCOPED_TRACE("run " + std::to_string(number + 1));
        runInChild(number, run);
        const auto log = logOf(number);
        ASSERT_FALSE(log.windows.empty());

        // It started after the last window the previous run finished.
        const double expectedStart = resumeAt ? *resumeAt - SpeechAnalyzerEngine::kWindowOverlapSeconds : 0.0;
        EXPECT_NEAR(log.windows.front().first, expectedStart, kEpsilon);

        std::vector<std::pair<double, double>> done = log.windows;
        if (run.kill == Kill::decoding) done.pop_back();  // the window it was killed in
        finished.insert(finished.end(), done.begin(), done.end());
        if (run.kill == Kill::never) break;
        ASSERT_FALSE(done.empty());

        // A reader of the partial transcript sees the last window that finished.
        auto partial = TranscriptSidecar::load(media);
        ASSERT_TRUE(partial) << partial.failure().description();
        const auto completion = partial.value().effectiveCompletion();
        EXPECT_EQ(completion.state, TranscriptCompletion::State::partial);
        EXPECT_NEAR(completion.finalizedThroughSeconds, done.back().second, kEpsilon);
        resumeAt = completion.finalizedThroughSeconds;
        // The index has it too, unless the run died between the checkpoint and the index.
        if (run.kill == Kill::durable) {
            EXPECT_EQ(indexedTexts(), indexedAtLastCheckpoint);
        } else {
            EXPECT_EQ(indexedTexts(), textsOf(partial.value()));
        }
        indexedAtLastCheckpoint = textsOf(partial.value());
    }

    // Every window once, one after the other, through the end of the media.
    ASSERT_EQ(finished.size(), 6u);
    for (std::size_t i = 0; i < finished.size(); ++i) {
        const double start = i == 0 ? 0 : (i * kWindowSeconds) - SpeechAnalyzerEngine::kWindowOverlapSeconds;
        EXPECT_NEAR(finished[i].first, start, kEpsilon) << "window " << i + 1;
        EXPECT_NEAR(finished[i].second, std::min(spoken.durationSeconds, (i + 1) * kWindowSeconds), 0.05)
            << "window " << i + 1;
    }

    const auto published = TranscriptSidecar::load(media);
    ASSERT_TRUE(published);
    const TranscriptDocument& document = published.value();
    EXPECT_EQ(document.effectiveCompletion().state, TranscriptCompletion::State::complete);
    // Nothing heard twice at a seam, nothing lost: the segments follow one another and match what was said.
    for (std::size_t i = 1; i < document.segments.size(); ++i)
        EXPECT_GE(document.segments[i].startSeconds + kEpsilon, document.segments[i - 1].endSeconds())
            << document.segments[i].text;
    for (const auto& sentence : spoken.sentences) {
        const bool heard = std::any_of(document.segments.begin(), document.segments.end(), [&](const TranscriptSegment& s) {
            return s.startSeconds < sentence.endSeconds + 0.5 && s.endSeconds() > sentence.startSeconds - 0.5;
        });
        EXPECT_TRUE(heard) << "nothing heard of \"" << sentence.text << "\"";
    }
    EXPECT_LE(wordErrorRate(spoken.text(), document.fullText), 0.1) << document.fullText;
    EXPECT_EQ(indexedTexts(), textsOf(document));
    EXPECT_FALSE(std::filesystem::exists(TranscriptCheckpoints::journalPath(media, TranscriptCheckpoints::Target::sidecar)));
}

}  // namespace
}  // namespace tovrin::test

/*
 * Checks what happens to an audio chunk whose end cannot be read. truncatedChunk makes the damaged
 * input; the first tests pass it straight to the probe and copy functions of
 * TranscriptionChunkRepair. The engine tests then run recognizeChunk on such files through
 * ChunkFixture, which collects log lines and looks for leftover copies. With a scripted recognizer
 * the number of analyses tells the outcome: two mean a retry on a repaired copy, one means the
 * first error was passed on. The last test decodes generated speech with the installed model.
 */
#include "Tovrin/transcription/transcription.h"

#include "TovrinIntelligenceCore/foundation/log_sink.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include "speech_test_support.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>

using namespace tovrin;
using tovrin::test::SpeechTempFolder;
namespace Repair = TranscriptionChunkRepair;

namespace {

// An AAC chunk (moov first) whose last missingSeconds of media data are cut
// off; 3 s of a 3 s chunk leaves no audio data at all.
std::filesystem::path truncatedChunk(const std::filesystem::path& folder, const std::string& name, double seconds,
                                     double missingSeconds) {
    const auto wav = test::makeTone(folder, name + ".wav", seconds, 16000, 1, "sine 300 sine 700");
    const auto chunk = folder / (name + ".m4a");
    // With the index ahead of the media data, cutting the end of the file loses audio while the
    // stated length stays whole.
    EXPECT_EQ(test::run("ffmpeg -v quiet -y -i " + test::quoted(wav.string()) +
                        " -c:a aac -b:a 64k -movflags +faststart " + test::quoted(chunk.string())), 0);
    std::ifstream in(chunk, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const auto mdat = bytes.find("mdat");
    EXPECT_NE(mdat, std::string::npos);
    // Counts the bytes from just after the mdat tag to the end of the file as audio.
    const double dataBytes = static_cast<double>(bytes.size() - (mdat + 4));
    // Takes bytes in proportion to time, so the cut is only roughly placed: 0.5 s of a 4 s chunk
    // removes an eighth of the data. The min keeps the cut from reaching back past the mdat tag.
    const auto cut = static_cast<std::uintmax_t>(dataBytes * std::min(missingSeconds, seconds) / seconds);
    std::filesystem::resize_file(chunk, bytes.size() - cut);
    return chunk;
}

// The second argument of unreadableTail limits how long a tail is reported. At 1.0, half a second
// missing is reported, while two seconds give the same empty result as an intact file.
TEST(TranscriptionChunkRepairTest, ProbeFindsOnlyAShortTail) {
    SpeechTempFolder folder;
    struct Case {
        const char* name;
        double missingSeconds;
        bool reported;
    };
    for (const auto& c : std::vector<Case>{{"half a second", 0.5, true}, {"two seconds", 2.0, false}, {"intact", 0, false}}) {
        const auto wav = truncatedChunk(folder.path, c.name, 4.0, c.missingSeconds);
        const auto tail = Repair::unreadableTail(wav, 1.0);
        ASSERT_EQ(tail.has_value(), c.reported) << c.name;
        if (tail) {
            // The full 4 s at 16000 frames a second, not what is left after the cut. The tolerance
            // is one AAC frame of 1024 samples.
            EXPECT_NEAR(static_cast<double>(tail->frameCount), 64000, 1024);
            EXPECT_EQ(tail->sampleRate, 16000);
            // The failing read begins at a probe block boundary before the cut.
            const double tailSeconds = static_cast<double>(tail->frameCount - tail->readableFrameCount) / 16000;
            // The lower bound allows for the imprecise cut. The upper one is 0.5 + 0.256 + 0.1 =
            // 0.856 s, where 0.256 s is one block of 4096 frames.
            EXPECT_GE(tailSeconds, 0.4) << c.name;
            EXPECT_LT(tailSeconds, 0.5 + 4096.0 / 16000 + 0.1) << c.name;
        }
    }
    // A file that cannot be opened is an error, not an empty result.
    EXPECT_THROW(Repair::unreadableTail(folder.path / "missing.wav", 1.0), AudioFileError);
}

TEST(TranscriptionChunkRepairTest, RepairCopiesExactlyTheReadableFrames) {
    SpeechTempFolder folder;
    const auto wav = truncatedChunk(folder.path, "cut", 3.0, 0.4);
    const auto tail = Repair::unreadableTail(wav, 1.0);
    ASSERT_TRUE(tail);
    // Only picks a path; the file appears when repair writes it.
    const auto copy = Repair::makeRepairedFileURL(folder.path);
    EXPECT_EQ(copy.filename().string().rfind("tovrin-transcription-repaired-", 0), 0u);
    EXPECT_EQ(copy.extension(), ".caf");
    EXPECT_FALSE(std::filesystem::exists(copy));
    Repair::repair(wav, tail->readableFrameCount, copy);

    auto original = AudioFileReader::open(wav);
    auto repaired = AudioFileReader::open(copy);
    EXPECT_EQ(repaired->lengthFrames(), tail->readableFrameCount);
    AudioBuffer a, b;
    std::int64_t total = 0;
    while (std::int64_t n = repaired->read(b, 5000)) {
        // Asks the original for exactly as many frames as the copy gave, which keeps the two
        // readers in step.
        ASSERT_EQ(original->read(a, n), n);
        // Samples every 997th frame, and allows one and a half steps of a 16-bit sample for
        // rounding.
        for (std::int64_t i = 0; i < n; i += 997) EXPECT_NEAR(a.channels[0][i], b.channels[0][i], 1.5 / 32767);
        total += n;
    }
    // Catches a copy that ends before the length it states.
    EXPECT_EQ(total, tail->readableFrameCount);
}

TEST(TranscriptionChunkRepairTest, RepairErrors) {
    SpeechTempFolder folder;
    // 1.5 s missing from 6 s puts the end of the data near 4.5 s, or about frame 72000.
    const auto wav = truncatedChunk(folder.path, "cut", 6.0, 1.5);
    EXPECT_EQ(([&] {
                  try {
                      Repair::repair(wav, 0, folder.path / "zero.caf");
                  } catch (const Repair::RepairError& e) {
                      return e.kind();
                  }
                  return Repair::RepairError::Kind{};
              }()),
              Repair::RepairError::Kind::emptyAudio);
    try {
        // 96000 frames are the full 6 s, so the copy has to run into the missing part.
        Repair::repair(wav, 96000, folder.path / "past.caf");
        ADD_FAILURE();
    } catch (const Repair::RepairError& e) {
        // Where the data ends: a copy-block boundary after the first block.
        EXPECT_EQ(e.kind(), Repair::RepairError::Kind::unreadableBeforeTail);
        EXPECT_EQ(e.framePosition() % Repair::kCopyBlockFrames, 0);
        EXPECT_GT(e.framePosition(), 0);
    }
    std::stop_source stop;
    // Stopped before the call, and the 100 frames asked for are readable, so cancellation is the
    // only reason to fail.
    stop.request_stop();
    EXPECT_THROW(Repair::repair(wav, 100, folder.path / "cancel.caf", stop.get_token()), CancellationError);
}

// Gives an engine test its folder, a placeholder en-us model and the captured "Transcription" log
// lines. The capture function holds this, so the destructor removes it before the members go away.
struct ChunkFixture {
    SpeechTempFolder folder;
    std::vector<std::string> logLines;
    std::mutex logLock;
    ChunkFixture() {
        test::makeModelEntry(folder.path / "models", "en-us");
        LogSink::setCapture([this](const LogRecord& r) {
            // Guards the appending only; the tests read logLines without the lock after the engine
            // call has returned.
            std::lock_guard lock(logLock);
            if (r.category == "Transcription") logLines.push_back(r.line);
        });
    }
    ~ChunkFixture() { LogSink::setCapture(nullptr); }

    SpeechAnalyzerEngine engine(std::shared_ptr<SpeechRecognizer> recognizer) {
        SpeechAnalyzerEngine::Configuration config;
        config.modelRoot = folder.path / "models";
        config.currentLocale = [] { return std::string("en_US"); };
        config.recognizer = std::move(recognizer);
        config.temporaryFolder = folder.path;
        return SpeechAnalyzerEngine(config);
    }
    // Looks at the top level of the folder only. The tests' own audio is .wav or .m4a, so a .caf
    // file can only be a repaired copy.
    bool leftRepairedFiles() const {
        for (const auto& e : std::filesystem::directory_iterator(folder.path)) {
            if (e.path().extension() == ".caf") return true;
        }
        return false;
    }
};

// Only a short tail is repaired. A longer gap, or a chunk without any readable audio, ends in the
// AudioFileError of the first attempt.
TEST(SpeechAnalyzerEngineChunkTest, RepairRule) {
    struct Case {
        const char* name;
        double missingSeconds;  // of a 3 s chunk; 3 means nothing readable
        bool repaired;
    };
    for (const auto& c : std::vector<Case>{{"tail", 0.5, true}, {"earlier", 1.5, false}, {"first block", 3.0, false}}) {
        ChunkFixture f;
        const auto chunk = truncatedChunk(f.folder.path, "chunk", 3.0, c.missingSeconds);
        ScriptedSpeechRecognizer::Script script;
        script.readAudio = true;  // the whole file is consumed, so damage fails it
        // Times count from the start of the chunk. With the chunk at 30 s, the segment starting at
        // 0.2 is expected at 30.2.
        script.results = {{true, {{"rescued words", 0.2, 0.8}}}};
        auto recognizer = std::make_shared<ScriptedSpeechRecognizer>(script);
        auto engine = f.engine(recognizer);
        if (c.repaired) {
            const auto r = engine.recognizeChunk(chunk, "en-US", {}, 30.0, 100.0, {});
            EXPECT_EQ(r.fullText, "rescued words") << c.name;
            EXPECT_DOUBLE_EQ(r.segments.at(0).startSeconds, 30.2);
            // The first analysis fails on the damaged chunk and the second reads the repaired
            // copy.
            EXPECT_EQ(recognizer->analyzeCount(), 2);
            EXPECT_EQ(std::count_if(f.logLines.begin(), f.logLines.end(), [](const std::string& line) {
                          // The text compared ends in "0.", so it matches only a tail logged as
                          // shorter than one second.
                          return line.rfind("Recovered transcription chunk at 30.000000s with a short audio tail of 0.", 0) == 0;
                      }),
                      1);
        } else {
            EXPECT_THROW(engine.recognizeChunk(chunk, "en-US", {}, 30.0, 100.0, {}), AudioFileError) << c.name;
            EXPECT_EQ(recognizer->analyzeCount(), 1) << c.name;
        }
        // Holds after success and after failure: the copy is gone and the caller's chunk is left
        // in place.
        EXPECT_FALSE(f.leftRepairedFiles()) << c.name;
        EXPECT_TRUE(std::filesystem::exists(chunk));
    }
}

// The audio is whole, so there is no tail to repair and the recognizer's own error reaches the
// caller after one analysis.
TEST(SpeechAnalyzerEngineChunkTest, FailureOfAReadableChunkIsNotRetried) {
    ChunkFixture f;
    const auto chunk = test::makeTone(f.folder.path, "chunk.wav", 2.0);
    ScriptedSpeechRecognizer::Script script;
    script.readAudio = true;
    script.failure = "decoder broke";
    auto recognizer = std::make_shared<ScriptedSpeechRecognizer>(script);
    EXPECT_THROW(f.engine(recognizer).recognizeChunk(chunk, "en-US", {}, 0, 2, {}), SpeechRecognitionError);
    EXPECT_EQ(recognizer->analyzeCount(), 1);
}

TEST(SpeechAnalyzerEngineChunkTest, CancellationIsNotProbed) {
    ChunkFixture f;
    // The same damage that RepairRule sees repaired, so a missing retry here is down to the
    // cancellation.
    const auto chunk = truncatedChunk(f.folder.path, "chunk", 3.0, 0.5);
    std::stop_source stop;
    ScriptedSpeechRecognizer::Script script;
    script.results = {{true, {{"x", 0.1, 0.2}}}};
    // Requests the stop during the analysis, not before it, so the one analysis counted below has
    // already begun.
    script.beforeResult = [&](std::size_t) { stop.request_stop(); };
    auto recognizer = std::make_shared<ScriptedSpeechRecognizer>(script);
    EXPECT_THROW(f.engine(recognizer).recognizeChunk(chunk, "en-US", {}, 0, 3, stop.get_token()), CancellationError);
    EXPECT_EQ(recognizer->analyzeCount(), 1);
    // The check for empty comes first because back() needs at least one line.
    EXPECT_TRUE(f.logLines.empty() || f.logLines.back().find("Recovered") == std::string::npos);
}

TEST(SpeechAnalyzerEngineChunkTest, TruncatedM4AChunkIsRescuedByPocketSphinx) {
    if (!SpeechModelCatalogue(SpeechModelCatalogue::defaultRoot()).model("en-US").value_or(SpeechModel{}).isInstalled()) {
        GTEST_SKIP() << "pocketsphinx-en-us is not installed";
    }
    ChunkFixture f;
    const auto speech = test::makeSpeech(f.folder.path, "speech.wav", "please call me tomorrow morning");
    // Built by hand, not with f.engine, because this test needs the default model root and
    // recognizer. The fixture still supplies the folder and the log capture.
    SpeechAnalyzerEngine::Configuration config;
    config.currentLocale = [] { return std::string("en_US"); };
    config.temporaryFolder = f.folder.path;
    const SpeechAnalyzerEngine engine(config);
    const auto chunk = engine.extractAudio(speech, {}, 0, 10, 10, {});
    // Cut the last ~0.3 s of AAC data (64 kbit/s mono: 8 kB a second).
    std::filesystem::resize_file(chunk, std::filesystem::file_size(chunk) - 2400);
    const auto r = engine.recognizeChunk(chunk, "en-US", {}, 0, 10, {});
    EXPECT_FALSE(r.segments.empty());
    bool recovered = false;
    // Looks through all the lines, since the recovery message need not be the last one logged.
    for (const auto& line : f.logLines) recovered |= line.rfind("Recovered transcription chunk at 0.000000s", 0) == 0;
    EXPECT_TRUE(recovered);
    EXPECT_FALSE(f.leftRepairedFiles());
    removeTemporaryFile(chunk);
}

}  // namespace

// Before any Qt header, whose "emit" macro it would meet.
#include "TovrinIntelligenceCore/foundation/signposter.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include "Tovrin/transcription/transcription.h"

#include "speech_test_support.h"

#include <sys/stat.h>

#include <algorithm>
#include <sstream>

using namespace tovrin;
using tovrin::test::SpeechTempFolder;
using Stage = TranscriptionWorkStage;

namespace {

// Runs carry their own start and end, which may be empty optionals. Results count as final unless
// a test says otherwise, because a draft contributes no text to the transcript.
RecognizedResult result(std::vector<RecognizedRun> runs, bool isFinal = true) {
    return {isFinal, std::move(runs)};
}

// One fixture serves one test: its temporary folder receives the audio and the extracted chunks,
// while trace and events record what the engine reported. The engine writes into both through
// shared or captured state, so the fixture has to outlive the engine it builds.
struct EngineFixture {
    SpeechTempFolder folder;
    std::shared_ptr<MemoryTraceSink> trace = std::make_shared<MemoryTraceSink>();
    std::vector<TranscriptionProgressEvent> events;
    // The handler captures this. A copied or moved fixture would keep reporting into the events of
    // the one it came from, so create the fixture in place and leave it there.
    TranscriptionProgressHandler progress = [this](const TranscriptionProgressEvent& e) { events.push_back(e); };

    SpeechAnalyzerEngine engine(std::shared_ptr<SpeechRecognizer> recognizer,
                                std::filesystem::path modelRoot = SpeechModelCatalogue::defaultRoot()) {
        SpeechAnalyzerEngine::Configuration config;
        config.modelRoot = modelRoot;
        // A fixed locale keeps the tests independent of the language settings of the machine that
        // runs them.
        config.currentLocale = [] { return std::string("en_US"); };
        config.recognizer = std::move(recognizer);
        // Extracted chunks land beside the test audio, so a test can look for them by name and
        // they stay out of the real temporary folder.
        config.temporaryFolder = folder.path;
        config.signposter = std::make_shared<Signposter>("com.tovrin.mac", "TranscriptionPerformance", trace);
        return SpeechAnalyzerEngine(config);
    }

    // Gives model lookup an entry to find, so tests with a scripted recogniser run on machines
    // without an installed model. Tests that really decode leave the engine at the default root
    // instead.
    std::filesystem::path fakeModelRoot() {
        test::makeModelEntry(folder.path / "models", "en-us");
        return folder.path / "models";
    }

    // Flattens each trace event to phase, colon and name, for instance "b:Speech recognition" for
    // a begin and "e:Speech recognition" for the matching end. Comparing the whole list checks
    // nesting and order as well as presence.
    std::vector<std::string> traceNames() const {
        std::vector<std::string> names;
        for (const auto& e : trace->events()) names.push_back(std::string(1, e.phase) + ":" + e.name);
        return names;
    }
};

// Recognition owns the band from 0.02 to 0.95 of the file's progress. The share of media processed
// is clamped to 0..1 and scaled by 0.93: 50 of 100 seconds gives 0.02 + 0.465 = 0.485, and 150 of
// 100 stops at 0.95. A zero total, a negative position or a NaN falls back to 0.02, so a caller
// gets a usable number even before the length is known.
TEST(SpeechAnalyzerEngineTest, ProgressFractionRule) {
    const double k = 0.95 - 0.02;
    EXPECT_DOUBLE_EQ(SpeechAnalyzerEngine::progressFraction(0, 100), 0.02);
    EXPECT_DOUBLE_EQ(SpeechAnalyzerEngine::progressFraction(50, 100), 0.02 + k * 0.5);
    EXPECT_EQ(SpeechAnalyzerEngine::progressFraction(150, 100), 0.02 + k);
    EXPECT_DOUBLE_EQ(SpeechAnalyzerEngine::progressFraction(10, 0), 0.02);
    EXPECT_DOUBLE_EQ(SpeechAnalyzerEngine::progressFraction(-5, 100), 0.02);
    EXPECT_DOUBLE_EQ(SpeechAnalyzerEngine::progressFraction(std::nan(""), 100), 0.02);
}

// Feeds five scripted results through one recognition that starts at 100 s of a 200 s file. Three
// become segments: the draft is skipped because it is not final and the whitespace one because
// nothing is left after trimming. The result without times keeps its text.
TEST(SpeechAnalyzerEngineTest, CollectsFinalResultsIntoAbsoluteSegments) {
    EngineFixture f;
    const auto audio = test::makeSilence(f.folder.path, "four.wav", 4.0);
    ScriptedSpeechRecognizer::Script script;
    script.consumedSeconds = 4.0;
    script.results = {
        result({{"hello ", 0.5, 0.9}, {"world", 0.9, 1.4}}),
        result({{"draft", 1.5, 1.7}}, /*isFinal=*/false),
        result({{"  \n ", 1.8, 2.0}}),
        result({{"no times", {}, {}}}),
        result({{" again ", 2.0, 2.5}}),
    };
    auto engine = f.engine(std::make_shared<ScriptedSpeechRecognizer>(script), f.fakeModelRoot());
    // The 100.0 is the position of this audio within the whole media and is added to each
    // recognised time; 200.0 is the total used for the progress fraction.
    const auto r = engine.recognize(audio, "en-US", f.progress, 100.0, 200.0, {});
    EXPECT_EQ(r.fullText, "hello world no times again");
    ASSERT_EQ(r.segments.size(), 3u);
    // Both runs merge into one segment from the first start to the last end, 100.5 to 101.4. The
    // odd duration is the double result of 101.4 - 100.5, so the offset is added before the
    // subtraction. Computing 1.4 - 0.5 first would differ in the last digits and fail this exact
    // comparison.
    EXPECT_EQ(r.segments[0], (TranscriptSegment{0, 100.5, 0.9000000000000057, std::nullopt, "hello world"}));
    // No time range: zero length at the end of the previous segment.
    EXPECT_EQ(r.segments[1].index, 1);
    // 101.4 is the end of "hello world". Placing the untimed text there keeps the starts in order
    // without inventing a length for it.
    EXPECT_DOUBLE_EQ(r.segments[1].startSeconds, 101.4);
    EXPECT_DOUBLE_EQ(r.segments[1].durationSeconds, 0);
    EXPECT_DOUBLE_EQ(r.segments[2].startSeconds, 102.0);
    EXPECT_DOUBLE_EQ(r.segments[2].durationSeconds, 0.5);

    // Start, throttled results (0.005 apart at least), final at the file's end.
    ASSERT_GE(f.events.size(), 2u);
    // The first report comes before any result, at 100 of 200 seconds: 0.02 + 0.93 * 0.5 = 0.485.
    EXPECT_EQ(f.events.front(), (TranscriptionProgressEvent{Stage::recognizing, SpeechAnalyzerEngine::progressFraction(100, 200), 100.0, 200.0}));
    EXPECT_EQ(f.events.back(), (TranscriptionProgressEvent{Stage::recognizing, SpeechAnalyzerEngine::progressFraction(104, 200), 104.0, 200.0}));
    // The last event is left out of the loop because the closing report is sent however small its
    // step is. With a 200 s total, a step of 0.005 is about 1.08 s of media. The 1e-12 only
    // absorbs rounding in the subtraction.
    for (std::size_t i = 1; i + 1 < f.events.size(); ++i) {
        EXPECT_GE(f.events[i].fileFraction - f.events[i - 1].fileFraction, 0.005 - 1e-12);
    }
    EXPECT_EQ(f.traceNames(), (std::vector<std::string>{"b:Speech recognition", "e:Speech recognition"}));
}

// A thousand results 10 ms apart check that throttling thins out progress reports and not text:
// all thousand segments must survive.
TEST(SpeechAnalyzerEngineTest, ThrottlesManySmallResults) {
    EngineFixture f;
    const auto audio = test::makeSilence(f.folder.path, "ten.wav", 10.0);
    ScriptedSpeechRecognizer::Script script;
    script.consumedSeconds = 10.0;
    for (int i = 0; i < 1000; ++i) script.results.push_back(result({{"w", i * 0.01, i * 0.01 + 0.01}}));
    auto engine = f.engine(std::make_shared<ScriptedSpeechRecognizer>(script), f.fakeModelRoot());
    const auto r = engine.recognize(audio, "en-US", f.progress, 0.0, 10.0, {});
    EXPECT_EQ(r.segments.size(), 1000u);
    // The band is 0.93 wide and steps are at least 0.005, so at most 0.93 / 0.005 = 186 throttled
    // events fit, plus the opening and closing ones.
    EXPECT_LE(f.events.size(), 2u + 186u);
    // Guards against throttling too hard. One result moves the fraction by 0.00093, so about six
    // are needed per event, which gives roughly 166 events for a thousand results.
    EXPECT_GT(f.events.size(), 100u);
    EXPECT_DOUBLE_EQ(f.events.back().fileFraction, 0.02 + (0.95 - 0.02));
}

// A recogniser that consumes no audio is an ordinary outcome, not a failure: the caller gets a
// default result and has no exception to handle.
TEST(SpeechAnalyzerEngineTest, NothingConsumedReturnsEmptyWithoutError) {
    EngineFixture f;
    const auto audio = test::makeSilence(f.folder.path, "one.wav", 1.0);
    auto engine = f.engine(std::make_shared<ScriptedSpeechRecognizer>(ScriptedSpeechRecognizer::Script{}), f.fakeModelRoot());
    const auto r = engine.recognize(audio, "en-US", f.progress, 0.0, 1.0, {});
    EXPECT_EQ(r, SpeechAnalyzerEngine::SpeechResult{});
    // Even an empty run sends its opening and its closing report.
    EXPECT_EQ(f.events.size(), 2u);
}

// Covers a file that exists but holds no audio and a path that does not exist; both surface as the
// same error type.
TEST(SpeechAnalyzerEngineTest, UnopenableFileFailsBeforeAnyInterval) {
    EngineFixture f;
    test::touch(f.folder.path / "garbage.wav");
    auto engine = f.engine(std::make_shared<ScriptedSpeechRecognizer>(ScriptedSpeechRecognizer::Script{}), f.fakeModelRoot());
    EXPECT_THROW(engine.recognize(f.folder.path / "garbage.wav", "en-US", f.progress, 0, 1, {}), AudioFileError);
    EXPECT_THROW(engine.recognize(f.folder.path / "missing.wav", "en-US", f.progress, 0, 1, {}), AudioFileError);
    // The audio is opened before the recognition interval begins. If that order were swapped, a
    // failed open would leave events in the trace.
    EXPECT_TRUE(f.trace->events().empty());
}

// Requests the stop from inside the recogniser, between the first and second result, so
// cancellation meets a recognition that is already under way.
TEST(SpeechAnalyzerEngineTest, CancellationEndsBothIntervals) {
    EngineFixture f;
    const auto audio = test::makeSilence(f.folder.path, "one.wav", 1.0);
    std::stop_source stop;
    ScriptedSpeechRecognizer::Script script;
    script.results = {result({{"a", 0.1, 0.2}}), result({{"b", 0.3, 0.4}})};
    script.beforeResult = [&](std::size_t i) {
        if (i == 1) stop.request_stop();
    };
    auto engine = f.engine(std::make_shared<ScriptedSpeechRecognizer>(script), f.fakeModelRoot());
    EXPECT_THROW(engine.recognize(audio, "en-US", f.progress, 0, 1, stop.get_token()), CancellationError);
    // The settlement interval opens inside the recognition interval and closes before it. Both
    // ends have to be recorded although the call leaves by an exception, otherwise the trace would
    // hold an interval that never finishes.
    EXPECT_EQ(f.traceNames(), (std::vector<std::string>{"b:Speech recognition", "b:Cancellation settlement",
                                                        "e:Cancellation settlement", "e:Speech recognition"}));
}

// An engine that implements only the plain form still gets the full form from the base class. That
// default sends a single preparing event, ignores the partial document it was handed, makes no
// checkpoints and returns what the plain form produced.
TEST(SpeechAnalyzerEngineTest, DefaultFullFormReportsPreparingThenPlain) {
    struct PlainOnly : Transcribing {
        double nominalRealtimeSpeed() const override { return 1; }
        TranscriptDocument transcribePlain(const std::filesystem::path& media, std::stop_token) override {
            TranscriptDocument d;
            d.sourceURL = media.string();
            d.fullText = "plain";
            return d;
        }
    } plain;
    std::vector<TranscriptionProgressEvent> events;
    int checkpoints = 0;
    const auto doc = plain.transcribe("/m.wav", TranscriptDocument{}, [&](const auto& e) { events.push_back(e); },
                                      [&](const TranscriptDocument&) { ++checkpoints; }, {});
    EXPECT_EQ(doc.fullText, "plain");
    EXPECT_EQ(events, (std::vector<TranscriptionProgressEvent>{{Stage::preparing, 0, std::nullopt, std::nullopt}}));
    EXPECT_EQ(checkpoints, 0);
}

// Real decoding: structure and timing, a few seconds of speech each.
using tovrin::test::hasRealModel;

// Counts how many of the expected words occur in the text as whole, whitespace-separated words.
// Case matters, and a word heard twice counts once, so the result lies between 0 and the number of
// expected words.
int countWords(const std::string& text, const std::vector<std::string>& words) {
    std::istringstream in(text);
    std::vector<std::string> got{std::istream_iterator<std::string>(in), {}};
    return static_cast<int>(std::count_if(words.begin(), words.end(), [&](const std::string& w) {
        return std::find(got.begin(), got.end(), w) != got.end();
    }));
}

// Runs the real decoder on synthesised speech behind two seconds of silence, with the audio placed
// at 10 s of a 60 s media. It checks structure and rough timing rather than an exact transcript.
TEST(PocketSphinxRecognizerTest, RecognisesGeneratedSpeechAfterLeadingSilence) {
    if (!hasRealModel()) GTEST_SKIP() << "pocketsphinx-en-us is not installed";
    EngineFixture f;
    const auto audio = test::makeSpeech(f.folder.path, "speech.wav", "the weather today is sunny and warm", 2.0);
    auto engine = f.engine(PocketSphinxRecognizer::shared());
    engine.prepare();
    const auto r = engine.recognize(audio, "en-US", f.progress, 10.0, 60.0, {});
    ASSERT_FALSE(r.segments.empty());
    // One of the four words may be misheard; demanding all of them would tie the test to the exact
    // model and voice.
    EXPECT_GE(countWords(r.fullText, {"weather", "today", "sunny", "warm"}), 3) << r.fullText;
    double previousEnd = 0;
    for (std::size_t i = 0; i < r.segments.size(); ++i) {
        const auto& s = r.segments[i];
        EXPECT_EQ(s.index, static_cast<std::int64_t>(i));
        EXPECT_FALSE(s.confidence.has_value());
        // Segments may touch but not overlap, which is why each start is compared with the end of
        // the one before.
        EXPECT_GE(s.startSeconds, previousEnd);
        EXPECT_GT(s.durationSeconds, 0);
        previousEnd = s.endSeconds();
        // Compares the text with a lowercased copy of itself, so any capital letter fails.
        EXPECT_EQ(s.text, [&] { std::string t = s.text; for (char& c : t) c = static_cast<char>(std::tolower(c)); return t; }());
    }
    // Two seconds of silence come first: the speech lands after them.
    EXPECT_GE(r.segments.front().startSeconds, 10.0 + 1.7);
    // With the 10 s offset, the speech has to fall between 11.7 s and 18.5 s of the media. Times
    // relative to the chunk would miss the lower bound.
    EXPECT_LE(previousEnd, 10.0 + 6.0 + 2.5);
    // Progress must have moved past the silence, which ends at 10 + 2 = 12 s. An event without a
    // media time counts as 0 and fails.
    EXPECT_EQ(f.events.back().processedMediaSeconds.value_or(0) > 12.0, true);
}

// Silence must not turn into invented words or into segments holding only noise markers.
TEST(PocketSphinxRecognizerTest, SilenceGivesNoSegments) {
    if (!hasRealModel()) GTEST_SKIP() << "pocketsphinx-en-us is not installed";
    EngineFixture f;
    const auto audio = test::makeSilence(f.folder.path, "silence.wav", 2.0);
    auto engine = f.engine(PocketSphinxRecognizer::shared());
    const auto r = engine.recognize(audio, "en-US", f.progress, 0, 2.0, {});
    EXPECT_TRUE(r.segments.empty()) << r.fullText;
    EXPECT_EQ(r.fullText, "");
}

TEST(PocketSphinxRecognizerTest, StereoFortyEightKilohertzIsResampled) {
    if (!hasRealModel()) GTEST_SKIP() << "pocketsphinx-en-us is not installed";
    EngineFixture f;
    const auto mono = test::makeSpeech(f.folder.path, "mono.wav", "open the door please");
    const auto stereo = f.folder.path / "stereo.wav";
    // The conversion is asserted so that a missing or failing sox shows up here and not as a poor
    // transcript further down.
    ASSERT_EQ(test::run("sox " + test::quoted(mono.string()) + " -r 48000 -c 2 " + test::quoted(stereo.string()) + " >/dev/null 2>&1"), 0);
    auto engine = f.engine(PocketSphinxRecognizer::shared());
    const auto r = engine.recognize(stereo, "en-US", f.progress, 0, 10, {});
    EXPECT_GE(countWords(r.fullText, {"open", "the", "door", "please"}), 3) << r.fullText;
}

// Compares the length the reader announces with the frames it really delivers, then uses the full
// decode as the reference for seeking. The tone holds 1.5 * 44100 = 66150 frames per channel.
TEST(AudioFileReaderTest, LengthMatchesAFullDecodeAndSeeksAreExact) {
    SpeechTempFolder folder;
    const auto wav = test::makeTone(folder.path, "tone.wav", 1.5, 44100, 2);
    auto reader = AudioFileReader::open(wav);
    EXPECT_EQ(reader->lengthFrames(), 66150);
    EXPECT_EQ(reader->channelCount(), 2);
    EXPECT_EQ(reader->sampleRate(), 44100);
    AudioBuffer block, all;
    all.channels.resize(2);
    std::int64_t total = 0;
    // A read of zero frames ends the loop. Appending the whole block relies on read leaving only
    // the current frames in it, also for the shorter block at the end.
    while (std::int64_t n = reader->read(block, 5000)) {
        total += n;
        for (int c = 0; c < 2; ++c) all.channels[c].insert(all.channels[c].end(), block.channels[c].begin(), block.channels[c].end());
    }
    EXPECT_EQ(total, reader->lengthFrames());
    // The targets go back and then forward again, so the reader cannot pass by merely reading on.
    // Each leaves at least 100 frames; the tightest, 66000, leaves 150.
    for (std::int64_t target : {std::int64_t{40000}, std::int64_t{123}, std::int64_t{66000}}) {
        reader->seek(target);
        ASSERT_EQ(reader->read(block, 100), std::min<std::int64_t>(100, 66150 - target));
        // The sample must match exactly, since a seek that lands one frame off would shift the
        // times of everything recognised after it.
        EXPECT_EQ(block.channels[1][0], all.channels[1][static_cast<std::size_t>(target)]) << target;
    }
}

// Cuts 1.0 to 3.5 s out of a 6 s source, then checks where the chunk is, who may read it and how
// long it is. The scripted recogniser is there only because the engine is built with one.
TEST(SpeechAnalyzerEngineTest, ExtractsAWindowIntoThePrivateFolder) {
    EngineFixture f;
    const auto source = test::makeTone(f.folder.path, "source.wav", 6.0, 48000, 2);
    auto engine = f.engine(std::make_shared<ScriptedSpeechRecognizer>(ScriptedSpeechRecognizer::Script{}), f.fakeModelRoot());
    const auto chunk = engine.extractAudio(source, f.progress, 1.0, 3.5, 6.0, {});
    EXPECT_EQ(chunk.parent_path(), f.folder.path);
    EXPECT_EQ(chunk.extension(), ".m4a");
    // rfind with position 0 is a starts-with test. The prefix matters beyond looks, because the
    // stale file sweep recognises chunks by it.
    EXPECT_EQ(chunk.filename().string().rfind("tovrin-transcription-", 0), 0u);
    struct stat info {};
    ASSERT_EQ(::stat(chunk.c_str(), &info), 0);
    // Only the owner may read or write the chunk, as it holds a piece of the user's audio.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    auto reader = AudioFileReader::open(chunk);
    AudioBuffer block;
    std::int64_t decoded = 0;
    while (std::int64_t n = reader->read(block, 4096)) decoded += n;
    // The window is 2.5 s, so 120000 frames at 48 kHz. Encoding may add or drop a little at the
    // edges; 1024 frames is about 21 ms.
    EXPECT_NEAR(static_cast<double>(decoded), 2.5 * 48000, 1024);
    EXPECT_NEAR(static_cast<double>(reader->lengthFrames()), 2.5 * 48000, 1024);
    ASSERT_FALSE(f.events.empty());
    EXPECT_EQ(f.events.front().stage, Stage::extractingAudio);
    EXPECT_DOUBLE_EQ(f.events.front().processedMediaSeconds.value_or(-1), 1.0);

    // Emptied so that front() below belongs to the second extraction, which starts at 0 and so
    // reports the bottom of the band.
    f.events.clear();
    const auto fromStart = engine.extractAudio(source, f.progress, 0, 1, 6.0, {});
    EXPECT_DOUBLE_EQ(f.events.front().fileFraction, 0.02);
    removeTemporaryFile(fromStart);
    removeTemporaryFile(chunk);
}

// Tries one extraction with the stop already requested and one on a file that is not audio.
// Neither may leave a chunk file behind.
TEST(SpeechAnalyzerEngineTest, ExtractionFailureOrCancelLeavesNoFile) {
    EngineFixture f;
    const auto source = test::makeTone(f.folder.path, "source.wav", 3.0);
    test::touch(f.folder.path / "notaudio.txt");
    auto engine = f.engine(std::make_shared<ScriptedSpeechRecognizer>(ScriptedSpeechRecognizer::Script{}), f.fakeModelRoot());
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(engine.extractAudio(source, f.progress, 0, 3, 3, stop.get_token()), CancellationError);
    EXPECT_ANY_THROW(engine.extractAudio(f.folder.path / "notaudio.txt", f.progress, 0, 3, 3, {}));
    for (const auto& entry : std::filesystem::directory_iterator(f.folder.path)) {
        EXPECT_NE(entry.path().filename().string().rfind("tovrin-transcription-", 0), 0u) << entry.path();
    }
    // Both attempts record a begin and an end, so extraction opens its interval before it meets
    // the stop or the bad input. Recognition differs here: it opens its file first and leaves no
    // trace when that fails.
    EXPECT_EQ(f.traceNames(), (std::vector<std::string>{"b:Audio extraction", "e:Audio extraction",
                                                        "b:Audio extraction", "e:Audio extraction"}));
}

// A file is swept only if its name starts with the exact lowercase prefix, its extension is m4a in
// either case, and it is at least 86400 s old. Exactly one day counts as old enough, while C at
// 86395 s stays. The prefix check is case-sensitive, so D stays, and the leading dot protects F.
TEST(SpeechAnalyzerEngineTest, SweepRemovesDayOldChunkFilesOnly) {
    SpeechTempFolder folder;
    // The same now goes into the file dates and into the sweep, so the one-day limit is hit
    // exactly however slowly the test runs.
    const auto now = std::filesystem::file_time_type::clock::now();
    const auto dayAgo = now - std::chrono::seconds(86400);
    struct Case {
        const char* name;
        std::filesystem::file_time_type modified;
        bool removed;
    };
    const std::vector<Case> cases = {
        {"tovrin-transcription-A.m4a", dayAgo, true},
        {"tovrin-transcription-B.M4A", dayAgo - std::chrono::hours(5), true},
        {"tovrin-transcription-C.m4a", dayAgo + std::chrono::seconds(5), false},
        {"Tovrin-Transcription-D.m4a", dayAgo, false},
        {"tovrin-transcription-repaired-E.caf", dayAgo, false},
        {".tovrin-transcription-F.m4a", dayAgo, false},
        {"other.m4a", dayAgo, false},
    };
    for (const auto& c : cases) {
        test::touch(folder.path / c.name);
        // Set after the file is created, because creating it stamps it with the current time.
        std::filesystem::last_write_time(folder.path / c.name, c.modified);
    }
    SpeechAnalyzerEngine::sweepStaleTemporaryFiles(folder.path, now, 86400);
    for (const auto& c : cases) EXPECT_EQ(!std::filesystem::exists(folder.path / c.name), c.removed) << c.name;
    SpeechAnalyzerEngine::sweepStaleTemporaryFiles(folder.path / "missing", now, 86400);  // silent
}

// The folder for chunks is made as "tovrin" inside the runtime directory, open to its owner alone.
// An entry already there under that name is refused when it is a symbolic link, a plain file or a
// directory owned by someone else.
TEST(TranscriptionTemporaryFolderTest, RefusesUnsafeFolders) {
    SpeechTempFolder runtime;
    const auto made = TranscriptionTemporaryFolder::folderInRuntimeDirectory(runtime.path);
    EXPECT_EQ(made, runtime.path / "tovrin");
    struct stat info {};
    ASSERT_EQ(::stat(made.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const auto file = TranscriptionTemporaryFolder::createFile(made, "tovrin-transcription-", "m4a");
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    SpeechTempFolder linked;
    std::filesystem::create_directory(linked.path / "elsewhere");
    std::filesystem::create_directory_symlink(linked.path / "elsewhere", linked.path / "tovrin");
    // The link is refused even though it leads to a real directory; following it would put the
    // audio wherever the link points.
    EXPECT_THROW(TranscriptionTemporaryFolder::folderInRuntimeDirectory(linked.path), TranscriptionTemporaryFolderError);

    SpeechTempFolder plainFile;
    test::touch(plainFile.path / "tovrin");
    EXPECT_THROW(TranscriptionTemporaryFolder::folderInRuntimeDirectory(plainFile.path), TranscriptionTemporaryFolderError);

    // Giving a directory to another user needs root, so this case runs only then and is passed
    // over silently otherwise.
    if (::geteuid() == 0) {
        SpeechTempFolder foreign;
        std::filesystem::create_directory(foreign.path / "tovrin");
        ASSERT_EQ(::chown((foreign.path / "tovrin").c_str(), 65534, 65534), 0);
        EXPECT_THROW(TranscriptionTemporaryFolder::folderInRuntimeDirectory(foreign.path), TranscriptionTemporaryFolderError);
    }
}

}  // namespace

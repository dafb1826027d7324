// Before any Qt header, whose "emit" macro it would meet.
#include "TovrinIntelligenceCore/foundation/signposter.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include "Tovrin/transcription/transcription.h"

#include "speech_test_support.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

using namespace tovrin;
using tovrin::test::SpeechTempFolder;
using Stage = TranscriptionWorkStage;
using State = TranscriptCompletion::State;

namespace {

using Window = std::pair<double, double>;

// Takes an end time for readable cases but stores a duration. The segments are compared exactly,
// so the expected duration comes from the same end - start subtraction. The index defaults to 0,
// which suits input segments; expected ones state theirs.
TranscriptSegment segment(double start, double end, std::string text, std::int64_t index = 0,
                          std::optional<float> confidence = std::nullopt) {
    return {index, start, end - start, confidence, std::move(text)};
}

// Merging appends a window's segments to those already kept. It drops what ends inside the
// finished part, cuts leading words that repeat the tail of the text so far, moves starts so that
// nothing overlaps, and numbers on from the last kept index. Words are compared without case or
// edge punctuation, but the words that stay keep their own spelling.
TEST(SpeechAnalyzerEngineMergeTest, Merges) {
    struct Case {
        const char* name;
        std::vector<TranscriptSegment> soFar;
        // Times here are already on the media's timeline. The indices of these segments are
        // ignored, as the expected lists show.
        std::vector<TranscriptSegment> window;
        // Everything up to this time counts as finished. With 300, a segment ending at 300.001 is
        // dropped and one ending at 300.0011 is kept, its start moved from 299.9 to 300. The same
        // rule removes a zero-length segment at time 0 when the value is 0.
        double resumeAt;
        // In the first case "To the River," repeats the last three words kept, so "and swam"
        // remains. Its start moves from 298.2 to 300, the later of the resume time and the
        // previous end of 299.5. In the whitespace case "beta gamma" ends at 4, before the
        // previous end of 5, and so becomes a zero-length segment at 5.
        std::vector<TranscriptSegment> expected;
    } cases[] = {
        {"seam words appear once, by case and edge punctuation",
         {segment(290, 299.5, "we went down to the river")},
         {segment(298.2, 301, "To the River, and swam"), segment(301, 303, "home")},
         300,
         {segment(290, 299.5, "we went down to the river"), segment(300, 301, "and swam", 1), segment(301, 303, "home", 2)}},
        {"inside the final part, or within a millisecond after it",
         {segment(0, 10, "one")},
         {segment(296, 299, "two"), segment(299.5, 300.001, "three"), segment(299.9, 300.0011, "four")},
         300,
         {segment(0, 10, "one"), segment(300, 300.0011, "four", 1)}},
        {"a segment made only of repeats disappears; the next index follows",
         {segment(0, 2, "Hello there")},
         {segment(3, 4, "hello, there!"), segment(4, 5, "friend")},
         0,
         {segment(0, 2, "Hello there"), segment(4, 5, "friend", 1)}},
        {"every segment is checked, not only at seams",
         {},
         {segment(0, 1, "say it"), segment(1, 2, "it again"), segment(2, 3, "")},
         0,
         {segment(0, 1, "say it"), segment(1, 2, "again", 1)}},
        {"a zero-length segment at time 0 is dropped",
         {},
         {segment(0, 0, "click"), segment(0.5, 1, "start")},
         0,
         {segment(0.5, 1, "start")}},
        {"starts move to the previous end and whitespace becomes single spaces",
         {segment(0, 5, "alpha")},
         {segment(3, 4, "beta\t\n gamma "), segment(3.5, 6, "delta", 0, 0.5f)},
         2,
         {segment(0, 5, "alpha"), segment(5, 5, "beta gamma", 1), segment(5, 6, "delta", 2, 0.5f)}},
        {"no more than twelve words are looked for",
         {segment(0, 10, "x a b c d e f g h i j k l")},
         {segment(10, 12, "x a b c d e f g h i j k l")},
         0,
         {segment(0, 10, "x a b c d e f g h i j k l"), segment(10, 12, "x a b c d e f g h i j k l", 1)}},
        {"the longest overlap wins",
         {segment(0, 1, "la la la")},
         {segment(1, 2, "la la la la end")},
         0,
         {segment(0, 1, "la la la"), segment(1, 2, "la end", 1)}},
    };
    // The repeat search stops at twelve words. The thirteen-word line therefore stays whole: its
    // last twelve words start with "a", while the new text starts with "x". For "la la la"
    // followed by "la la la la end" the longest match of three is cut, leaving "la end"; a shorter
    // match would leave repeats behind.
    for (const auto& c : cases) {
        EXPECT_EQ(SpeechAnalyzerEngine::mergeSegments(c.soFar, c.window, c.resumeAt), c.expected) << c.name;
    }
}

// Builds a file revision from a size and two dates in seconds, so that a case can differ by
// fractions of a second. The order is size, modified, changed.
TranscriptSourceRevision revision(std::int64_t size, double modified, double changed) {
    using namespace std::chrono;
    // The cast cuts each date to the clock's own resolution; the clock has no implicit conversion
    // from floating-point seconds.
    auto at = [](double s) { return SystemTime(duration_cast<SystemTime::duration>(duration<double>(s))); };
    return {size, at(modified), at(changed)};
}

// Builds a document with just the fields the reuse check looks at. The failure code is filled in
// even when a case asks for a complete state, so the state alone makes that case differ.
TranscriptDocument partialDocument(double finalized, double duration, std::optional<TranscriptSourceRevision> source,
                                   std::optional<std::string> revisionID = std::nullopt, State state = State::partial) {
    TranscriptDocument doc;
    doc.durationSeconds = duration;
    doc.completion = TranscriptCompletion{state, finalized, std::string("TVR-TRN-0003"), source, revisionID};
    return doc;
}

// A saved document is resumed only if it is partial, its numbers are finite, its duration is
// within half a second of the measured one and it belongs to the same source. A revision id
// settles the last point by itself. Without one, the sizes must be equal and both dates within one
// second: 4999 against 5000 passes, 5001.01 does not.
TEST(SpeechAnalyzerEngineReuseTest, ReusesOnlyAMatchingPartial) {
    const auto current = revision(1000, 5000, 6000);
    // The duration matches, so the missing completion record is the only reason left to refuse
    // this one.
    TranscriptDocument noRecord;
    noRecord.durationSeconds = 600;
    struct Case {
        const char* name;
        TranscriptDocument document;
        // The length measured from the media now, against which the saved duration is held: 600.5
        // is accepted for 600 and 600.6 is not.
        double measured;
        bool reused;
    } cases[] = {
        {"same revision", partialDocument(300, 600, current), 600, true},
        {"dates a second apart", partialDocument(300, 600, revision(1000, 4999, 6001)), 600, true},
        {"duration half a second off", partialDocument(300, 600.5, current), 600, true},
        {"revision id without a source revision", partialDocument(300, 600, std::nullopt, "rev-1"), 600, true},
        {"revision id with a different file", partialDocument(300, 600, revision(1, 0, 0), "rev-1"), 600, true},
        {"complete", partialDocument(300, 600, current, std::nullopt, State::complete), 600, false},
        {"no completion record", noRecord, 600, false},
        {"different size", partialDocument(300, 600, revision(1001, 5000, 6000)), 600, false},
        {"modified more than a second apart", partialDocument(300, 600, revision(1000, 5001.01, 6000)), 600, false},
        {"changed more than a second apart", partialDocument(300, 600, revision(1000, 5000, 5998.9)), 600, false},
        {"neither revision", partialDocument(300, 600, std::nullopt), 600, false},
        {"duration off", partialDocument(300, 600.6, current), 600, false},
        {"duration not finite", partialDocument(300, std::nan(""), current), 600, false},
        {"resume point not finite", partialDocument(std::nan(""), 600, current), 600, false},
    };
    for (const auto& c : cases) {
        const auto got = SpeechAnalyzerEngine::reusablePartial(c.document, current, c.measured);
        EXPECT_EQ(got.has_value(), c.reused) << c.name;
        // The partial comes back unchanged. The comparison runs only when one was returned, so the
        // NaN cases, which would not equal themselves, do not reach it.
        if (got) { EXPECT_EQ(*got, c.document) << c.name; }
    }
}

// Generated media, a scripted recogniser per window and real FFmpeg extraction.
struct TranscribeFixture {
    SpeechTempFolder folder;
    std::vector<TranscriptionProgressEvent> events;
    // The planned windows as start and end on the media's timeline, in the order the engine chose
    // them.
    std::vector<Window> windows;
    // Copies taken at the moment of each call, so a test can compare a checkpoint with the
    // document returned later.
    std::vector<TranscriptDocument> checkpoints;
    TranscriptionProgressHandler progress = [this](const TranscriptionProgressEvent& e) { events.push_back(e); };
    TranscriptCheckpoint keep = [this](const TranscriptDocument& d) { checkpoints.push_back(d); };
    // Read through a callback each time the engine asks, so a change also affects engines that
    // already exist.
    std::string locale = "en_US";
    // Unlike the locale, this is copied into the configuration when engine() runs. Set it before
    // building the engine; later changes have no effect on it.
    std::optional<std::filesystem::path> modelRoot;
    // Short windows keep media, extraction and the suite small.
    double windowSeconds = 6;

    // Kept apart from the generated media, so whatever is found here after a call is a chunk the
    // engine failed to remove.
    std::filesystem::path chunkFolder() const { return folder.path / "chunks"; }

    // May be called several times on one fixture, as the resume and failure tests do; the folders
    // are then simply reused. The callbacks capture this, so the fixture must outlive each engine.
    SpeechAnalyzerEngine engine(std::shared_ptr<SpeechRecognizer> recognizer) {
        test::makeModelEntry(folder.path / "models", "en-us");
        std::filesystem::create_directories(chunkFolder());
        SpeechAnalyzerEngine::Configuration config;
        config.modelRoot = modelRoot.value_or(folder.path / "models");
        config.currentLocale = [this] { return locale; };
        config.recognizer = std::move(recognizer);
        config.temporaryFolder = chunkFolder();
        config.signposter = std::make_shared<Signposter>("com.tovrin.mac", "TranscriptionPerformance",
                                                         std::make_shared<MemoryTraceSink>());
        config.windowSeconds = windowSeconds;
        // Reports each window as it is planned, which lets tests check the plan without deriving
        // it from progress events.
        config.windowPlanned = [this](double start, double end) { windows.emplace_back(start, end); };
        return SpeechAnalyzerEngine(config);
    }

    // Each inner list holds what is heard in one window, in order. An empty outer list means that
    // nothing is heard in any window, which the tests of window plans rely on.
    SpeechAnalyzerEngine scripted(std::vector<std::vector<RecognizedResult>> perWindow) {
        ScriptedSpeechRecognizer::Script script;
        script.windows = std::move(perWindow);
        return engine(std::make_shared<ScriptedSpeechRecognizer>(script));
    }

    // lavfi source, 8 kHz mono: small and quick to encode.
    std::filesystem::path media(const std::string& name, const std::string& source, const std::string& options = "") {
        const auto out = folder.path / name;
        const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i " + test::quoted(source) + " " + options +
                                    " " + test::quoted(out.string()) + " >/dev/null 2>&1";
        // An expectation rather than an assertion, because googletest's fatal assertions cannot be
        // used in a function that returns a value. The command is printed so that it can be run by
        // hand.
        EXPECT_EQ(test::run(command), 0) << command;
        return out;
    }
    std::filesystem::path tone(const std::string& name, double seconds) {
        // to_string writes six decimals, enough to keep lengths such as 6.005 apart from 6.
        return media(name, "sine=frequency=300:sample_rate=8000:duration=" + std::to_string(seconds), "-ac 1");
    }

    std::vector<std::string> leftoverChunks() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(chunkFolder())) names.push_back(e.path().filename());
        return names;
    }

    // Collects the media position of each extraction event, which shows where each chunk began.
    // The optional is dereferenced unchecked, so extraction events have to carry a media time.
    std::vector<double> extractionStarts() const {
        std::vector<double> starts;
        for (const auto& e : events) {
            if (e.stage == Stage::extractingAudio) starts.push_back(*e.processedMediaSeconds);
        }
        return starts;
    }
};

// A final result with a single run. Its times count from the start of the window's chunk, not from
// the start of the media.
RecognizedResult said(const std::string& text, double start, double end) {
    return {true, {{text, start, end}}};
}

// Checks what holds for checkpoints and finished documents alike, so tests apply it to both.
// State, finalised time and failure code differ between the two and are left to the caller.
void expectValidDocument(const TranscriptDocument& doc) {
    EXPECT_EQ(doc.validate(), std::nullopt);
    EXPECT_EQ(doc.schemaVersion, 4);
    EXPECT_EQ(doc.engine, "PocketSphinx");
    EXPECT_EQ(doc.languageCode, "en-US");
    EXPECT_EQ(doc.origin, std::nullopt);
    EXPECT_EQ(doc.originContext, std::nullopt);
    EXPECT_EQ(doc.compositionOrigin, std::nullopt);
    // A failed assertion leaves only this helper; the calling test goes on. It is needed here
    // because the next lines dereference the completion record.
    ASSERT_TRUE(doc.completion.has_value());
    EXPECT_EQ(doc.completion->revisionID, std::nullopt);
    ASSERT_TRUE(doc.completion->sourceRevision.has_value());
    std::string joined;
    for (std::size_t i = 0; i < doc.segments.size(); ++i) {
        EXPECT_EQ(doc.segments[i].index, static_cast<std::int64_t>(i));
        // The full text has to be the segment texts joined by single spaces, in index order.
        // Without segments that is the empty string.
        joined += (i ? " " : "") + doc.segments[i].text;
    }
    EXPECT_EQ(doc.fullText, joined);
    // The sidecar form reads back as the same document (dates keep whole seconds).
    EXPECT_EQ(TranscriptDocument::decode(encodeTranscriptJson(doc)).createdAt, doc.createdAt);
}

// Follows two real-length windows from extraction to the merged document. Each window after the
// first starts two seconds before the previous end, so words cut at the border are heard whole at
// least once; the merge then removes those heard twice.
TEST(SpeechAnalyzerEngineTranscribeTest, TwoWindowsWithOneCheckpointAndTheSeamMergedOnce) {
    TranscribeFixture f;
    // Restores the engine's own window length, which the fixture shortens for the other tests.
    f.windowSeconds = SpeechAnalyzerEngine::kWindowSeconds;
    const auto media = f.tone("ten-minutes.wav", 600);
    // Window 2 starts at 298 s: its times are relative to that.
    auto engine = f.scripted({{said("first words", 10, 12), said("across the seam", 297, 299.6)},
                              {said("the seam and beyond", 0.5, 3), said("last", 290, 291)}});
    const auto doc = engine.transcribe(media, std::nullopt, f.progress, f.keep, {});

    EXPECT_EQ(f.windows, (std::vector<Window>{{0, 300}, {298, 600}}));
    EXPECT_EQ(f.extractionStarts(), (std::vector<double>{0, 298}));
    // One checkpoint for two windows: the last window leads straight to the returned document.
    ASSERT_EQ(f.checkpoints.size(), 1u);
    const auto& partial = f.checkpoints[0];
    expectValidDocument(partial);
    EXPECT_EQ(partial.completion->state, State::partial);
    // The checkpoint vouches for the whole first window up to 300, although its last words ended
    // at 299.6. A resumed run starts from this value.
    EXPECT_EQ(partial.completion->finalizedThroughSeconds, 300);
    EXPECT_EQ(partial.completion->failureCode, "TVR-TRN-0003");
    EXPECT_EQ(partial.fullText, "first words across the seam");

    expectValidDocument(doc);
    EXPECT_EQ(doc.completion->state, State::complete);
    EXPECT_EQ(doc.completion->finalizedThroughSeconds, 600);
    EXPECT_EQ(doc.completion->failureCode, std::nullopt);
    EXPECT_NEAR(doc.durationSeconds, 600, 0.01);
    EXPECT_EQ(doc.fullText, "first words across the seam and beyond last");
    // Spoken at 0.5 to 3 s of the second window, so 298.5 to 301 s of the media. "the seam"
    // repeats the end of the first window and is cut, and the start moves up to 300.
    EXPECT_EQ(doc.segments[2], segment(300, 301, "and beyond", 2));
    // Identity and creation date are settled once per transcription, so checkpoints and the final
    // document can be recognised as the same transcript.
    EXPECT_EQ(doc.assetID, partial.assetID);
    EXPECT_EQ(doc.createdAt, partial.createdAt);
    EXPECT_EQ(doc.sourceURL, media.string());
    EXPECT_TRUE(doc.completion->sourceRevision->isSameFile(TranscriptSourceRevision::forFile(media).value()));
    EXPECT_EQ(f.events.front(), (TranscriptionProgressEvent{Stage::preparing, 0, std::nullopt, std::nullopt}));
    // The second window's first event steps back to its start, two seconds before the first window's end.
    EXPECT_EQ(f.leftoverChunks(), std::vector<std::string>{});
}

// A remainder too short to matter gets no window of its own: 5 ms after the sixth second is
// ignored, while 20 ms leads to a second window. In the 15 s case the ends advance by six seconds
// and each later start lies two seconds before the previous end, giving 0-6, 4-12 and 10-15.
// Windows after the first can thus last eight seconds.
TEST(SpeechAnalyzerEngineTranscribeTest, WindowPlansAtTheCompletionTolerance) {
    struct Case {
        double windowSeconds;
        double seconds;
        std::vector<Window> windows;
        std::size_t checkpoints;
        double finalized;
    } cases[] = {
        {6, 6.005, {{0, 6}}, 0, 6},
        {6, 6.02, {{0, 6}, {4, 6.02}}, 1, 6.02},
        {6, 15, {{0, 6}, {4, 12}, {10, 15}}, 2, 15},
        {300, 7, {{0, 7}}, 0, 7},
    };
    for (const auto& c : cases) {
        TranscribeFixture f;
        // Set before scripted() builds the engine, which copies the value.
        f.windowSeconds = c.windowSeconds;
        const auto media = f.tone("tone.wav", c.seconds);
        auto engine = f.scripted({});
        const auto doc = engine.transcribe(media, std::nullopt, f.progress, f.keep, {});
        // Asserted, because the loop below indexes the recorded windows by the expected count.
        ASSERT_EQ(f.windows.size(), c.windows.size()) << c.seconds;
        for (std::size_t i = 0; i < c.windows.size(); ++i) {
            EXPECT_EQ(f.windows[i].first, c.windows[i].first);
            // The end of the last window depends on the measured length of the media, so it is
            // compared with a tolerance; starts follow from the window length and match exactly.
            EXPECT_NEAR(f.windows[i].second, c.windows[i].second, 0.01);
        }
        ASSERT_EQ(f.checkpoints.size(), c.checkpoints);
        for (std::size_t i = 0; i < c.checkpoints; ++i) {
            // Exact equality works here because checkpoints belong to windows before the last,
            // whose ends are whole multiples of the window length.
            EXPECT_EQ(f.checkpoints[i].completion->finalizedThroughSeconds, c.windows[i].second);
            EXPECT_EQ(f.checkpoints[i].completion->state, State::partial);
            expectValidDocument(f.checkpoints[i]);
        }
        EXPECT_EQ(doc.completion->state, State::complete);
        EXPECT_NEAR(doc.completion->finalizedThroughSeconds, c.finalized, 0.01);
        EXPECT_TRUE(doc.segments.empty());
        EXPECT_EQ(doc.fullText, "");
        expectValidDocument(doc);
    }
}

// Plays a run that stops after its first checkpoint, reads that checkpoint back from disk and
// continues with a new engine. Only the JSON file links the two runs, as after a restart of the
// program.
TEST(SpeechAnalyzerEngineTranscribeTest, ResumesAfterTheLastSavedWindowKeepingIdentityAndDate) {
    TranscribeFixture f;
    const auto media = f.tone("twelve.wav", 12);
    const auto saved = f.folder.path / "checkpoint.json";
    std::stop_source stop;
    {
        auto engine = f.scripted({{said("one two three", 4, 5.5)}, {said("never heard", 1, 2)}});
        const TranscriptCheckpoint saveThenQuit = [&](const TranscriptDocument& d) {
            // The temporary stream closes at the end of this statement, so the file is complete
            // before the stop is requested.
            std::ofstream(saved) << encodeTranscriptJson(d);
            stop.request_stop();
        };
        // The checkpoint for the first window is delivered first and the cancellation follows, so
        // what was saved stays usable although the call throws.
        EXPECT_THROW(engine.transcribe(media, std::nullopt, f.progress, saveThenQuit, stop.get_token()), CancellationError);
        EXPECT_EQ(f.leftoverChunks(), std::vector<std::string>{});
    }
    std::ifstream in(saved);
    const auto partial = TranscriptDocument::decode(std::string((std::istreambuf_iterator<char>(in)), {}));
    ASSERT_EQ(partial.completion->state, State::partial);

    f.windows.clear();
    f.events.clear();
    auto engine = f.scripted({{said("three four", 1.5, 3)}});
    const auto doc = engine.transcribe(media, partial, f.progress, f.keep, {});
    // The first window was finished through 6 s, so the new run backs up by the two-second overlap
    // and starts at 4.
    EXPECT_EQ(f.windows, (std::vector<Window>{{4, 12}}));
    // Heard at 1.5 to 3 s of the window, so 5.5 to 7 s of the media. "three" repeats the end of
    // the saved text and is cut, the start moves up to 6, and the index follows the saved
    // segment's 0.
    EXPECT_EQ(doc.segments.back(), segment(6, 7, "four", 1));
    EXPECT_EQ(doc.fullText, "one two three four");
    EXPECT_EQ(doc.assetID, partial.assetID);
    EXPECT_EQ(doc.createdAt, partial.createdAt);
    EXPECT_EQ(doc.completion->state, State::complete);
    expectValidDocument(doc);

    // A partial of another file revision is ignored: a fresh start with a new identity.
    auto stale = partial;
    // One byte more is enough to make the partial belong to another revision of the file.
    stale.completion->sourceRevision->fileSize += 1;
    f.windows.clear();
    auto fresh = f.scripted({{said("again", 1, 2)}, {}});
    const auto restarted = fresh.transcribe(media, stale, f.progress, f.keep, {});
    EXPECT_EQ(f.windows, (std::vector<Window>{{0, 6}, {4, 12}}));
    EXPECT_EQ(restarted.fullText, "again");
    // Text from another revision must not continue under the old identity, so a new one is made
    // along with the fresh segments.
    EXPECT_NE(restarted.assetID, partial.assetID);
    EXPECT_EQ(restarted.segments.front().index, 0);
}

// Covers a run that ended after its last window but before the final document was stored. The
// remaining 5 ms is within the tolerance, so the engine only marks the document complete.
TEST(SpeechAnalyzerEngineTranscribeTest, AFinishedPartialCompletesWithoutAnyWindow) {
    TranscribeFixture f;
    const auto media = f.tone("short.wav", 20);
    auto engine = f.scripted({});
    TranscriptDocument partial;
    partial.durationSeconds = 20;
    partial.assetID = "KEPT";
    partial.segments = {segment(1, 2, "done")};
    // Whole seconds and far from the present, so a creation date made afresh could not pass for
    // this one.
    partial.createdAt = SystemTime(std::chrono::seconds(800000000));
    // The revision is read from the real file; without a match the partial would be refused and
    // the windows planned from 0.
    partial.completion = TranscriptCompletion{State::partial, 19.995, std::string("TVR-TRN-0003"),
                                              TranscriptSourceRevision::forFile(media).value(), std::nullopt};
    const auto doc = engine.transcribe(media, partial, f.progress, f.keep, {});
    EXPECT_TRUE(f.windows.empty());
    EXPECT_EQ(f.events, (std::vector<TranscriptionProgressEvent>{{Stage::preparing, 0, std::nullopt, std::nullopt}}));
    EXPECT_EQ(doc.completion->state, State::complete);
    // The finalised time is raised from 19.995 to the measured duration, so a complete document
    // covers its full length.
    EXPECT_EQ(doc.completion->finalizedThroughSeconds, doc.durationSeconds);
    EXPECT_EQ(doc.assetID, "KEPT");
    EXPECT_EQ(doc.createdAt, partial.createdAt);
    // The partial above was given segments but no full text, so this text was rebuilt from the
    // segments.
    EXPECT_EQ(doc.fullText, "done");
}

TEST(SpeechAnalyzerEngineTranscribeTest, DurationFromPacketsWhenTheHeaderHasNone) {
    TranscribeFixture f;
    f.windowSeconds = SpeechAnalyzerEngine::kWindowSeconds;
    // Matroska written to a pipe carries no duration in its header.
    const auto out = f.folder.path / "streamed.mkv";
    // The format is named because a pipe has no file extension to choose it by. As the output
    // cannot be rewound, the duration cannot be written into the header afterwards.
    const std::string command = "ffmpeg -nostdin -v error -f lavfi -i sine=sample_rate=8000:duration=20 -ac 1 -f matroska - > " +
                                test::quoted(out.string());
    ASSERT_EQ(test::run(command), 0);
    auto engine = f.scripted({{said("heard", 4, 5)}});
    const auto doc = engine.transcribe(out, std::nullopt, f.progress, f.keep, {});
    // The length comes from packet times, so it is precise only to about a packet; hence the wider
    // tolerance.
    EXPECT_NEAR(doc.durationSeconds, 20, 0.1);
    EXPECT_EQ(doc.fullText, "heard");
    ASSERT_EQ(f.windows.size(), 1u);
    EXPECT_NEAR(f.windows[0].second, 20, 0.1);
}

// Goes through the ways a transcription can end early: no audio, no model, a checkpoint that
// throws, and a stop during or before the work. The errors must reach the caller, and the chunk
// folder must be empty afterwards.
TEST(SpeechAnalyzerEngineTranscribeTest, RefusalsAndFailuresLeaveNoChunkBehind) {
    TranscribeFixture f;
    const auto video = f.media("silent-video.mkv", "testsrc=size=64x48:rate=5:duration=2", "-c:v ffv1");
    const auto text = f.folder.path / "notes.txt";
    std::ofstream(text) << "not media";
    auto engine = f.scripted({});
    // A video without sound, a text file and a missing file all end in the same error, so the
    // caller has one case to handle for media that gives no audio.
    for (const auto& path : {video, text, f.folder.path / "missing.wav"}) {
        try {
            engine.transcribe(path, std::nullopt, f.progress, f.keep, {});
            ADD_FAILURE() << path;
        } catch (const TranscriptionEngineError& e) {
            EXPECT_EQ(e.kind(), TranscriptionEngineError::Kind::noAudioTrack) << path;
            EXPECT_STREQ(e.what(), "This file has no audio track.");
        }
    }

    const auto media = f.tone("twelve.wav", 12);
    // No model for the current locale nor for the fallback.
    f.locale = "de_DE";
    // Has to be set before scripted() builds the next engine, since the model root is copied at
    // that moment.
    f.modelRoot = f.folder.path / "no-models";
    auto german = f.scripted({});
    try {
        german.transcribe(media, std::nullopt, f.progress, f.keep, {});
        ADD_FAILURE();
    } catch (const TranscriptionEngineError& e) {
        EXPECT_EQ(e.kind(), TranscriptionEngineError::Kind::localeUnsupported);
    }
    // The locale is read live, so it is put back for the engine made at the top as well; that one
    // is used again at the end.
    f.locale = "en_US";
    f.modelRoot.reset();

    // A checkpoint that fails ends the call with its error.
    auto failing = f.scripted({{said("kept", 1, 2)}});
    // Needs media longer than one window. The 12 s tone gives two, so a checkpoint is made after
    // the first; a single window would finish without calling this.
    const TranscriptCheckpoint diskFull = [](const TranscriptDocument&) { throw std::runtime_error("disk full"); };
    EXPECT_THROW(failing.transcribe(media, std::nullopt, f.progress, diskFull, {}), std::runtime_error);

    // Cancelled inside recognition.
    std::stop_source stop;
    ScriptedSpeechRecognizer::Script script;
    // Both results lie in the first window, so the stop arrives before any window is finished.
    script.windows = {{said("a", 1, 2), said("b", 3, 4)}};
    script.beforeResult = [&](std::size_t i) {
        if (i == 1) stop.request_stop();
    };
    auto cancelled = f.engine(std::make_shared<ScriptedSpeechRecognizer>(script));
    EXPECT_THROW(cancelled.transcribe(media, std::nullopt, f.progress, f.keep, stop.get_token()), CancellationError);
    // Checked after the failing checkpoint and the cancelled recognition together, so it covers
    // the clean-up of both.
    EXPECT_EQ(f.leftoverChunks(), std::vector<std::string>{});
    // The cancelled run did not complete its first window, so there was nothing to save. The
    // failing run used its own handler and does not add to this list.
    EXPECT_TRUE(f.checkpoints.empty());

    // Cancelled before anything started.
    std::stop_source early;
    early.request_stop();
    EXPECT_THROW(engine.transcribe(media, std::nullopt, f.progress, f.keep, early.get_token()), CancellationError);
}

using tovrin::test::hasRealModel;

// Leaves the recogniser, model root and window length at their defaults, so this runs the
// configuration a caller gets without setting them.
TEST(SpeechAnalyzerEngineTranscribeTest, PocketSphinxTranscribesGeneratedSpeechAndSilence) {
    if (!hasRealModel()) GTEST_SKIP() << "pocketsphinx-en-us is not installed";
    TranscribeFixture f;
    const auto speech = test::makeSpeech(f.folder.path, "speech.wav", "the quick brown fox jumps over the lazy dog");
    const auto silence = test::makeSilence(f.folder.path, "silence.wav", 2);
    SpeechAnalyzerEngine::Configuration config;
    config.currentLocale = [] { return std::string("en_US"); };
    config.temporaryFolder = f.folder.path;
    SpeechAnalyzerEngine engine(config);

    const auto doc = engine.transcribe(speech, std::nullopt, f.progress, f.keep, {});
    expectValidDocument(doc);
    EXPECT_EQ(doc.completion->state, State::complete);
    EXPECT_NEAR(doc.completion->finalizedThroughSeconds, doc.durationSeconds, 0.01);
    EXPECT_GT(doc.durationSeconds, 1);
    EXPECT_FALSE(doc.segments.empty());
    int found = 0;
    // Looks for substrings, so a word also counts inside a longer one. Each match adds 1, and one
    // of the five may be misheard.
    for (const char* word : {"quick", "brown", "fox", "lazy", "dog"}) found += doc.fullText.find(word) != std::string::npos;
    EXPECT_GE(found, 4) << doc.fullText;
    // The decoder may place the end of the last words slightly past the measured duration; half a
    // second is allowed for that.
    for (const auto& s : doc.segments) EXPECT_LE(s.endSeconds(), doc.durationSeconds + 0.5);
    // The sentence fits into one window, and a single window makes no checkpoint.
    EXPECT_TRUE(f.checkpoints.empty());
    EXPECT_GE(doc.processingSeconds, 0);
    // Progress never leaves the band the engine owns.
    for (const auto& e : f.events) EXPECT_LE(e.fileFraction, 0.95);

    // Empty handlers are allowed: a caller that wants neither progress nor checkpoints passes
    // nothing for them.
    const auto quiet = engine.transcribe(silence, std::nullopt, {}, {}, {});
    expectValidDocument(quiet);
    EXPECT_TRUE(quiet.segments.empty()) << quiet.fullText;
    EXPECT_EQ(quiet.fullText, "");
}

}  // namespace

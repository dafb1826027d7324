// Real decoding of a few minutes of speech whose sentence times are known:
// segment times across utterance restarts, and utterances that end in pauses
// rather than in the middle of a word.
#include "TovrinIntelligenceCore/foundation/signposter.h"

#include "Tovrin/transcription/transcription.h"

#include "speech_test_support.h"
#include "tests/support/spoken_sentences.h"

#include <sstream>

using namespace tovrin;
using tovrin::test::SpokenSentence;
using tovrin::test::SpokenSentences;
using tovrin::test::SpeechTempFolder;

namespace {

constexpr double kToleranceSeconds = 0.5;

using tovrin::test::hasRealModel;

// Hands out a reference, and the tests keep pointers to single sentences beyond the call, so the
// object behind it has to outlive them. A copy returned here would leave those pointers dangling.
const SpokenSentences& spoken() {
    return test::spokenSentences(std::string(TOVRIN_SOURCE_DIR) + "/tests/support/make-speech-fixture.sh");
}

SpeechAnalyzerEngine engineIn(const SpeechTempFolder& folder) {
    SpeechAnalyzerEngine::Configuration config;
    // Fixed so that the result does not depend on the locale of the machine running the tests.
    config.currentLocale = [] { return std::string("en_US"); };
    config.temporaryFolder = folder.path;
    config.signposter = std::make_shared<Signposter>("com.tovrin.mac", "TranscriptionPerformance",
                                                     std::make_shared<MemoryTraceSink>());
    return SpeechAnalyzerEngine(config);
}

// The sentence a segment belongs to: the one it lies within, give or take the tolerance.
const SpokenSentence* sentenceOf(const SpokenSentences& spoken, const TranscriptSegment& segment) {
    // The segment must fit inside one sentence as a whole. One that runs across two sentences fits
    // neither and gives null, which is how wrongly joined speech is noticed. If the tolerances of
    // neighbours overlap, the earlier sentence wins.
    for (const auto& s : spoken.sentences) {
        if (segment.startSeconds >= s.startSeconds - kToleranceSeconds &&
            segment.endSeconds() <= s.endSeconds + kToleranceSeconds) {
            return &s;
        }
    }
    return nullptr;
}

std::string describe(const std::vector<TranscriptSegment>& segments) {
    std::ostringstream out;
    for (const auto& s : segments) out << s.startSeconds << "-" << s.endSeconds() << " " << s.text << "\n";
    return out.str();
}

TEST(PocketSphinxRecognizerTest, SegmentsKeepTheirSentencesTimesOverSeveralMinutes) {
    if (!hasRealModel()) GTEST_SKIP() << "pocketsphinx-en-us is not installed";
    const auto& file = spoken();
    // A short recording could pass the checks below without testing times over a longer run, so
    // the length is made a condition.
    ASSERT_GT(file.durationSeconds, 150);
    SpeechTempFolder folder;
    auto engine = engineIn(folder);
    // The whole path a coordinator takes: extraction, recognition, the document.
    const TranscriptDocument doc = engine.transcribe(file.file, std::nullopt, {}, {}, {});
    // validate() returns a problem if it finds one, so an empty result means the document is well
    // formed.
    EXPECT_FALSE(doc.validate().has_value());
    ASSERT_FALSE(doc.segments.empty());
    std::vector<int> segmentsPerSentence(file.sentences.size());
    for (const auto& segment : doc.segments) {
        const SpokenSentence* sentence = sentenceOf(file, segment);
        ASSERT_NE(sentence, nullptr) << "segment \"" << segment.text << "\" at " << segment.startSeconds << "-"
                                     << segment.endSeconds() << " lies in no sentence\n"
                                     << describe(doc.segments);
        // The pointer leads into file.sentences, so subtracting the start of its storage gives the
        // index: the third sentence gives 2. This needs the lookup to have searched the same
        // vector and not a copy.
        ++segmentsPerSentence[static_cast<std::size_t>(sentence - file.sentences.data())];
        EXPECT_LE(segment.endSeconds(), file.durationSeconds);
    }
    for (std::size_t i = 0; i < file.sentences.size(); ++i) {
        // More than one segment is allowed, since a pause within a sentence may split it. None at
        // all means that speech was lost, which the segment checks above cannot notice.
        EXPECT_GT(segmentsPerSentence[i], 0) << "nothing heard of \"" << file.sentences[i].text << "\" at "
                                             << file.sentences[i].startSeconds;
    }
    // The rate sets word errors against the number of words spoken, so 0.08 allows about eight
    // errors in a hundred words.
    EXPECT_LE(test::wordErrorRate(file.text(), doc.fullText), 0.08) << doc.fullText;
}

TEST(PocketSphinxRecognizerTest, ASentenceAcrossThirtySecondsComesOutWhole) {
    if (!hasRealModel()) GTEST_SKIP() << "pocketsphinx-en-us is not installed";
    // The sentence being spoken at 30.5 seconds and, by the check below, begun before 29.8 must
    // run across the 30 second mark.
    const SpokenSentence* across = spoken().sentenceAt(30.5);
    ASSERT_NE(across, nullptr);
    ASSERT_LT(across->startSeconds, 29.8);  // decoders restarted at 30 s of audio cut it
    SpeechTempFolder folder;
    // The audio ends one second after the sentence, which keeps the end of the file clear of the
    // words being checked and saves decoding the remaining minutes.
    const auto prefix = test::spokenPrefix(spoken(), across->endSeconds + 1.0, folder.path);
    auto engine = engineIn(folder);
    const auto result = engine.recognize(prefix.file, "en-US", {}, 0, prefix.durationSeconds, {});
    std::vector<TranscriptSegment> overlapping;
    for (const auto& segment : result.segments) {
        // A segment counts if it shares some time with the sentence; one that merely ends where
        // the sentence starts does not.
        if (segment.endSeconds() > across->startSeconds && segment.startSeconds < across->endSeconds) {
            overlapping.push_back(segment);
        }
    }
    // Two segments here would mean the sentence was cut, and their joined text could still look
    // right, so the number is checked before the words.
    ASSERT_EQ(overlapping.size(), 1u) << describe(result.segments);
    EXPECT_EQ(overlapping[0].text, across->text) << describe(result.segments);
    EXPECT_NEAR(overlapping[0].startSeconds, across->startSeconds, kToleranceSeconds);
    EXPECT_NEAR(overlapping[0].endSeconds(), across->endSeconds, kToleranceSeconds);
}

// No pause for the voice-activity detector: the utterance is cut at the limit,
// in mid-speech, and the timeline must still run forward as a sidecar requires.
TEST(PocketSphinxRecognizerTest, SpeechWithoutAPauseKeepsItsTimelineInOrder) {
    if (!hasRealModel()) GTEST_SKIP() << "pocketsphinx-en-us is not installed";
    // These words put the cut inside a word, whose frames both utterances then claim.
    std::string text;
    // Joined by single spaces with no punctuation, so that the synthesised speech runs on without
    // a pause between sentences.
    for (std::size_t i = 0; i < 9; ++i) text += test::spokenSentenceTexts()[i] + " ";
    text += "our neighbours painted their house a bright yellow colour the doctor said i should drink more water every day";
    SpeechTempFolder folder;
    const auto audio = test::makeSpeech(folder.path, "run-on.wav", text);
    // Measured from the file because the length of synthesised speech is not known beforehand:
    // 480000 frames at 16000 per second would be 30 seconds. The reader is closed when the lambda
    // returns, before recognition opens the file.
    const double duration = [&] {
        auto reader = AudioFileReader::open(audio);
        return static_cast<double>(reader->lengthFrames()) / reader->sampleRate();
    }();
    // The speech must outlast the limit by a clear margin, or no cut would take place and the test
    // would show nothing.
    ASSERT_GT(duration, PocketSphinxRecognizer::kMaxUtteranceSeconds + 2);
    auto engine = engineIn(folder);
    const auto result = engine.recognize(audio, "en-US", {}, 0, duration, {});
    ASSERT_FALSE(result.segments.empty());
    double runningEnd = 0;
    for (const auto& segment : result.segments) {
        // Each segment may start no earlier than the last one ended, with a millisecond for
        // rounding. With both utterances claiming the frames of the cut word, an uncorrected
        // overlap would fail here.
        EXPECT_GE(segment.startSeconds, runningEnd - 0.001) << describe(result.segments);
        EXPECT_GE(segment.durationSeconds, 0);
        EXPECT_LE(segment.endSeconds(), duration);
        runningEnd = segment.endSeconds();
    }
    // Speech after the cut must be recognised too: the last segment has to end within two seconds
    // of the end of the audio.
    EXPECT_GT(runningEnd, duration - 2) << describe(result.segments);
    // The allowance is wider than for the separate sentences because a word cut in two can cost
    // errors in both halves.
    EXPECT_LE(test::wordErrorRate(text, result.fullText), 0.15) << result.fullText;
}

// The process shares one decoder; what it heard before (here, silence) must
// not change the words or times of the next file.
TEST(PocketSphinxRecognizerTest, AFileDecodesTheSameWhateverTheDecoderHeardBefore) {
    if (!hasRealModel()) GTEST_SKIP() << "pocketsphinx-en-us is not installed";
    std::string text;
    for (std::size_t i = 0; i < 3; ++i) text += test::spokenSentenceTexts()[i] + " ";
    SpeechTempFolder folder;
    const auto speech = test::makeSpeech(folder.path, "speech.wav", text);
    const auto silence = test::makeSilence(folder.path, "silence.wav", 4.0);
    auto engine = engineIn(folder);
    const auto first = engine.recognize(speech, "en-US", {}, 0, 30, {});
    // The results are dropped; these runs only change what the shared decoder has heard. Silence
    // comes last, so the repeat below follows directly on it.
    for (const auto& other : {silence, speech, silence}) static_cast<void>(engine.recognize(other, "en-US", {}, 0, 30, {}));
    const auto again = engine.recognize(speech, "en-US", {}, 0, 30, {});
    EXPECT_EQ(again.fullText, first.fullText);
    // Stops the test when the counts differ, because the loop indexes both lists by the size of
    // the first.
    ASSERT_EQ(again.segments.size(), first.segments.size()) << describe(again.segments);
    for (std::size_t i = 0; i < first.segments.size(); ++i) {
        EXPECT_EQ(again.segments[i].text, first.segments[i].text);
        // Unlike the half second allowed elsewhere, this permits only floating-point rounding: the
        // same audio must give the same times.
        EXPECT_DOUBLE_EQ(again.segments[i].startSeconds, first.segments[i].startSeconds);
    }
    // Two equal results could both be empty or wrong, so the first is also held against the words
    // that were spoken.
    EXPECT_LE(test::wordErrorRate(text, first.fullText), 0.15) << first.fullText;
}

}  // namespace

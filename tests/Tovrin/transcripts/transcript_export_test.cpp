#include "Tovrin/transcripts/transcripts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tovrin;

namespace {

TranscriptDocument documentWith(std::vector<TranscriptSegment> segments, std::optional<TranscriptCompletion> completion = std::nullopt) {
    TranscriptDocument d;
    d.engine = "whisper.cpp";
    d.sourceURL = "/Media/a.mov";
    d.languageCode = "en-US";
    d.createdAt = SystemTime(std::chrono::seconds(1'740'837'909));
    d.durationSeconds = 60;
    d.fullText = "x";
    d.segments = std::move(segments);
    d.completion = std::move(completion);
    return d;
}

TranscriptSegment seg(std::int64_t index, double start, double duration, std::string text) {
    return {index, start, duration, std::nullopt, std::move(text)};
}

TranscriptCompletion partialThrough(double seconds, std::optional<std::string> code) {
    return {TranscriptCompletion::State::partial, seconds, std::move(code),
            TranscriptSourceRevision{1, SystemTime{}, SystemTime{}}, std::nullopt};
}

TEST(TranscriptTimestamps, RoundingClampingAndForms) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        double seconds;
        const char* subRip;
    } cases[] = {
        {0, "00:00:00,000"},
        {-5, "00:00:00,000"},
        {std::nan(""), "00:00:00,000"},
        {-inf, "00:00:00,000"},
        {0.0005, "00:00:00,001"},  // half a millisecond rounds away from zero
        {0.0004, "00:00:00,000"},
        {1.5, "00:00:01,500"},
        {3599.9995, "01:00:00,000"},  // the rounding carries into the hour
        {3661.001, "01:01:01,001"},
        {360000, "100:00:00,000"},  // hours are not limited to two digits
        // Beyond the 64-bit millisecond range: clamped to its largest value.
        {1e300, "2562047788015:12:55,807"},
        {inf, "2562047788015:12:55,807"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(subRipTimestamp(c.seconds), c.subRip) << c.seconds;
        std::string vtt = c.subRip;
        vtt[vtt.size() - 4] = '.';
        EXPECT_EQ(webVTTTimestamp(c.seconds), vtt) << c.seconds;
    }
}

TEST(TranscriptWebVTTCueText, EscapesSplitsTrimsAndDropsEmptyLines) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"a < b & c", "a &lt; b &amp; c"},
        {"&lt;", "&amp;lt;"},  // an ampersand is escaped before the entities are made
        {"x --> y", "x --&gt; y"},
        {" one \r\n two ", "one\ntwo"},
        {"a\u2028b\u2029c\u0085d\ve\ff", "a\nb\nc\nd\ne\nf"},
        {"\t\u00A0 padded \u3000", "padded"},
        {"   \n \r\n\t", ""},
        {"", ""},
        {"line\n\n\nline", "line\nline"},
        {"caf\u00e9 \u2014 ok", "caf\u00e9 \u2014 ok"},
        {"bad \xff byte", "bad \xff byte"},  // invalid UTF-8 passes through untouched
    };
    for (const auto& c : cases) EXPECT_EQ(webVTTCueText(c.text), c.expected) << c.text;
}

TEST(TranscriptExportBytes, CompleteDocumentWithoutSegments) {
    const auto d = documentWith({});
    EXPECT_EQ(exportData(d, TranscriptExportFormat::srt), "\n");
    EXPECT_EQ(exportData(d, TranscriptExportFormat::webVTT), "WEBVTT\n");
}

TEST(TranscriptExportBytes, SubRipAndWebVTTOfACompleteDocument) {
    const auto d = documentWith({seg(0, 0, 1.25, "Hello <there>"), seg(1, 1.25, -1, "a & b"), seg(2, 2, 1, "  \n "),
                                 seg(3, 3599.9995, 2, " last\nline ")});
    EXPECT_EQ(subRipText(d),
              "1\n00:00:00,000 --> 00:00:01,250\nHello <there>\n\n"
              "2\n00:00:01,250 --> 00:00:01,250\na & b\n\n"  // a negative duration ends at the start
              "3\n00:00:02,000 --> 00:00:03,000\n\n"          // blank text: the cue keeps its number, no text line
              "4\n01:00:00,000 --> 01:00:02,000\n last\nline \n");
    EXPECT_EQ(webVTTText(d),
              "WEBVTT\n\n"
              "1\n00:00:00.000 --> 00:00:01.250\nHello &lt;there&gt;\n\n"
              "2\n00:00:01.250 --> 00:00:01.250\na &amp; b\n\n"
              "3\n01:00:00.000 --> 01:00:02.000\nlast\nline\n");  // the blank segment is skipped, numbering continues
}

TEST(TranscriptExportBytes, PartialDocumentGetsItsNote) {
    const auto noCode = documentWith({seg(0, 1, 2, "first")}, partialThrough(12.3456, std::nullopt));
    EXPECT_EQ(subRipText(noCode),
              "1\n00:00:00,000 --> 00:00:00,001\n[Partial transcript through 00:00:12,346; error TVR-TRN-0003]\n\n"
              "2\n00:00:01,000 --> 00:00:03,000\nfirst\n");
    EXPECT_EQ(webVTTText(noCode),
              "WEBVTT\n\nNOTE Partial transcript through 00:00:12.346; error TVR-TRN-0003\n\n"
              "1\n00:00:01.000 --> 00:00:03.000\nfirst\n");

    const auto withCode = documentWith({}, partialThrough(5, "TVR-TRN-0002"));
    EXPECT_EQ(subRipText(withCode), "1\n00:00:00,000 --> 00:00:00,001\n[Partial transcript through 00:00:05,000; error TVR-TRN-0002]\n");
    EXPECT_EQ(webVTTText(withCode), "WEBVTT\n\nNOTE Partial transcript through 00:00:05.000; error TVR-TRN-0002\n");
}

// A text holding an empty line followed by lines shaped like a cue must not
// become a cue of its own.
TEST(TranscriptExportBytes, SubRipCueTextCannotStartAnotherCue) {
    const auto d = documentWith({seg(0, 0, 1, "real\r\n\r\n99\r\n00:09:00,000 --> 00:09:01,000\r\ninjected"), seg(1, 1, 1, "next")});
    const std::string srt = subRipText(d);
    EXPECT_EQ(srt,
              "1\n00:00:00,000 --> 00:00:01,000\nreal\n99\n00:09:00,000 --> 00:09:01,000\ninjected\n\n"
              "2\n00:00:01,000 --> 00:00:02,000\nnext\n");
    // Exactly one empty line per cue boundary: two cues, one separator.
    std::size_t separators = 0;
    for (std::size_t at = srt.find("\n\n"); at != std::string::npos; at = srt.find("\n\n", at + 2)) ++separators;
    EXPECT_EQ(separators, 1u);
}

// The failure code comes from the sidecar, which may come from another
// machine: it is written as the cue texts are, so it cannot end the note
// and start cues of its own, nor end a WebVTT comment with "-->".
TEST(TranscriptExportBytes, PartialNoteCannotStartAnotherCue) {
    const auto d = documentWith({seg(0, 1, 1, "real")},
                                partialThrough(5, "TVR-X\n\n7\n00:09:00,000 --> 00:09:01,000\ninjected"));
    EXPECT_EQ(subRipText(d),
              "1\n00:00:00,000 --> 00:00:00,001\n[Partial transcript through 00:00:05,000; error TVR-X\n7\n"
              "00:09:00,000 --> 00:09:01,000\ninjected]\n\n"
              "2\n00:00:01,000 --> 00:00:02,000\nreal\n");
    EXPECT_EQ(webVTTText(d),
              "WEBVTT\n\nNOTE Partial transcript through 00:00:05.000; error TVR-X\n7\n00:09:00,000 --&gt; 00:09:01,000\n"
              "injected\n\n"
              "1\n00:00:01.000 --> 00:00:02.000\nreal\n");
}

TEST(TranscriptExportBytes, JsonIsTheSidecarEncoding) {
    auto d = documentWith({seg(0, 0, 1, "a/b")});
    EXPECT_EQ(exportData(d, TranscriptExportFormat::json), encodeTranscriptJson(d));
    EXPECT_EQ(TranscriptDocument::decode(exportData(d, TranscriptExportFormat::json)), d);
    d.processingSeconds = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(exportData(d, TranscriptExportFormat::json), TranscriptEncodingError);
    // The caption writers still end in order for the same document.
    EXPECT_EQ(exportData(d, TranscriptExportFormat::webVTT), "WEBVTT\n\n1\n00:00:00.000 --> 00:00:01.000\na/b\n");
}

}  // namespace

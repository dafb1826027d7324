/*
 * Checks how a transcript's status is built, compared and worded, and how the summary behind it is
 * derived from a document. A status comes from a factory such as transcribed() or partial(), which
 * carries a TranscriptSummary, or failed() and unreadable(), which carry a message; label() turns
 * the case and its payload into display text. Most summaries come from a local helper, while
 * TranscriptSummary::of() is tested on a document of its own. The last test pins the raw strings
 * from which two enums are read.
 */
#include "Tovrin/transcripts/transcripts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tovrin;

namespace {

// Sets no sidecar time, failure code or completion state, so two calls with equal arguments
// compare equal until a test changes one of those fields.
TranscriptSummary summary(std::int64_t segments, std::string language, double finalized = 0) {
    TranscriptSummary s;
    s.filePath = "/Media/a.mov";
    s.directoryPath = "/Media";
    s.language = std::move(language);
    s.engine = "whisper.cpp";
    s.durationSeconds = 400;
    s.segmentCount = segments;
    s.finalizedThroughSeconds = finalized;
    return s;
}

TEST(TranscriptStatusClockText, FloorsAndClamps) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        // Hours are unpadded, minutes and seconds have two digits: 3725 is 1 * 3600 + 2 * 60 + 5,
        // so 1:02:05. NaN and negative values give zero. The upper bound is 2^63 - 1 seconds,
        // which is 2562047788015215 hours with 1807 seconds left, hence 30:07.
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0:00:00"},          {65.9, "0:01:05"},     {3725, "1:02:05"},
        {36000, "10:00:00"},     {-4, "0:00:00"},       {-0.5, "0:00:00"},
        {std::nan(""), "0:00:00"}, {-inf, "0:00:00"},
        {1e300, "2562047788015215:30:07"}, {inf, "2562047788015215:30:07"},  // clamped to the 64-bit range
    };
    for (const auto& c : cases) EXPECT_EQ(TranscriptStatus::clockText(c.seconds), c.text) << c.seconds;
}

TEST(TranscriptStatusLabel, EveryCase) {
    const struct {
        // A count of one takes the singular, zero the plural. An empty language leaves the
        // separator and its space in place. 330.7 seconds is floored to 330 and shown as 0:05:30.
        // failed() shows its message in the label, while unreadable() keeps its own out of it.
        TranscriptStatus status;
        const char* label;
    } cases[] = {
        {TranscriptStatus::transcribed(summary(1, "en-US")), "1 segment \u2022 en-US"},
        {TranscriptStatus::transcribed(summary(0, "en-US")), "0 segments \u2022 en-US"},
        {TranscriptStatus::transcribed(summary(12, "de-DE")), "12 segments \u2022 de-DE"},
        {TranscriptStatus::transcribed(summary(2, "")), "2 segments \u2022 "},
        {TranscriptStatus::partial(summary(3, "en-US", 330.7)), "Partial transcript through 0:05:30"},
        {TranscriptStatus::failed("Disk full"), "Failed: Disk full"},
        {TranscriptStatus::none(), "Not transcribed"},
        {TranscriptStatus::queued(), "Queued for transcription"},
        {TranscriptStatus::transcribing(), "Transcribing\u2026"},
        {TranscriptStatus::noAudio(), "No audio track"},
        {TranscriptStatus::unreadable("Permission denied."), "Transcript can\u2019t be read"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.status.label(), c.label);
}

TEST(TranscriptStatusEquality, ByCaseAndPayload) {
    EXPECT_NE(TranscriptStatus::failed("a"), TranscriptStatus::failed("b"));
    EXPECT_EQ(TranscriptStatus::failed("a"), TranscriptStatus::failed("a"));
    // Both sides carry the same summary, so the case alone has to tell them apart.
    EXPECT_NE(TranscriptStatus::transcribed(summary(1, "en")), TranscriptStatus::partial(summary(1, "en")));
    EXPECT_NE(TranscriptStatus::none(), TranscriptStatus::queued());
    EXPECT_NE(TranscriptStatus::unreadable("a"), TranscriptStatus::failed("a"));
    EXPECT_EQ(*TranscriptStatus::unreadable("a").message(), "a");

    auto a = summary(1, "en");
    auto b = a;
    b.sidecarModifiedAt += std::chrono::seconds(1);
    EXPECT_NE(a, b);
    // Copying again undoes the time change, which leaves the failure code as the only difference.
    b = a;
    b.failureCode = "TVR-TRN-0001";
    EXPECT_NE(TranscriptStatus::partial(a), TranscriptStatus::partial(b));

    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_NE((TranscriptScrollRequest{1, 5.0}), (TranscriptScrollRequest{2, 5.0}));
    EXPECT_EQ((TranscriptScrollRequest{1, 5.0}), (TranscriptScrollRequest{1, 5.0}));
    EXPECT_NE((TranscriptMatchMark{1.0, "a"}), (TranscriptMatchMark{1.0, "b"}));
}

TEST(TranscriptSummaryOf, TakesTheEffectiveCompletion) {
    TranscriptDocument d;
    d.languageCode = "en-GB";
    d.engine = "whisper.cpp";
    d.durationSeconds = 42;
    d.segments = {{0, 0, 1, std::nullopt, "a"}, {1, 1, 1, std::nullopt, "b"}};
    // The two times differ so that a mix-up of media and sidecar would show in the check on
    // sidecarModifiedAt.
    const SystemTime media(std::chrono::seconds(100)), sidecar(std::chrono::seconds(200));
    auto s = TranscriptSummary::of(d, "/M/a.mov", "/M", media, sidecar);
    EXPECT_EQ(s.segmentCount, 2);
    EXPECT_EQ(s.completionState, TranscriptCompletion::State::complete);
    // With no completion set on the document, it counts as complete and finalized through its
    // whole duration of 42 seconds.
    EXPECT_EQ(s.finalizedThroughSeconds, 42);
    EXPECT_EQ(s.sidecarModifiedAt, sidecar);
    EXPECT_EQ(TranscriptStatus::transcribed(s).label(), "2 segments \u2022 en-GB");

    // An explicit completion takes precedence: the 7.5 seconds it holds replace the duration, and
    // its failure code reaches the summary.
    d.completion = TranscriptCompletion{TranscriptCompletion::State::partial, 7.5, "TVR-TRN-0002", std::nullopt, std::nullopt};
    s = TranscriptSummary::of(d, "/M/a.mov", "/M", media, sidecar);
    EXPECT_EQ(s.completionState, TranscriptCompletion::State::partial);
    EXPECT_EQ(s.failureCode, "TVR-TRN-0002");
    EXPECT_EQ(s.finalizedThroughSeconds, 7.5);
}

TEST(TranscriptionSettledOutcomeKind, RawStrings) {
    using K = TranscriptionSettledOutcome::Kind;
    EXPECT_STREQ(rawValue(K::noAudio), "noAudio");
    EXPECT_STREQ(rawValue(K::failed), "failed");
    EXPECT_EQ(transcriptionSettledOutcomeKindFromRaw("noAudio"), K::noAudio);
    EXPECT_EQ(transcriptionSettledOutcomeKindFromRaw("failed"), K::failed);
    // Raw strings match by exact case, and an unknown or empty one gives no value instead of a
    // default kind.
    EXPECT_FALSE(transcriptionSettledOutcomeKindFromRaw("NoAudio"));
    EXPECT_FALSE(transcriptionSettledOutcomeKindFromRaw(""));
    EXPECT_EQ(transcriptCompletionStateFromRaw("partial"), TranscriptCompletion::State::partial);
    EXPECT_FALSE(transcriptCompletionStateFromRaw("Partial"));
}

}  // namespace

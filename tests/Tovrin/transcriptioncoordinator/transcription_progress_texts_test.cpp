/*
 * Checks the wording of the waiting, running and paused lines and the order of pending requests,
 * using plain values without a coordinator, store or file. Most cases are rows of a table run
 * against one function in detail, with the row's name traced on failure. Expected lines are put
 * together from the same middle dot the texts use. The remaining time comes from the same
 * estimator that is passed to the function, so these cases check which progress value is used and
 * when a time is shown, not how good the estimate is.
 */
#include "Tovrin/transcriptioncoordinator/detail/transcription_progress_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

const std::string kMiddleDot = "\u00B7";

TEST(TranscriptionProgressTextsTest, StageTexts) {
    using S = TranscriptionWorkStage;
    struct Case {
        std::optional<S> stage;
        const char* text;
    } cases[] = {
        {std::nullopt, "Preparing"},         {S::preparing, "Preparing"},
        {S::extractingAudio, "Extracting audio"}, {S::recognizing, "Recognizing speech"},
        {S::savingSidecar, "Saving transcript"},  {S::updatingIndex, "Updating search index"},
        {S::settling, "Finishing"},
    };
    for (const auto& c : cases) EXPECT_STREQ(detail::stageText(c.stage), c.text);
    // The separator is spelled here as its UTF-8 bytes, so a change of source encoding cannot
    // alter both sides alike.
    EXPECT_STREQ(detail::kPhaseSeparator, " \xC2\xB7 ");
}

TEST(TranscriptionProgressTextsTest, WaitingPhases) {
    const auto reason = IntelligenceDeferralReason::playbackActive;
    struct Case {
        const char* name;
        std::optional<std::string> next;
        std::int64_t queued;
        std::optional<IntelligenceDeferralReason> deferral;
        std::string text;
    } cases[] = {
        {"nothing next", std::nullopt, 3, std::nullopt, "3 queued"},
        {"nothing at all", std::nullopt, 0, std::nullopt, "0 queued"},
        // The deferral shows only with a next request.
        {"deferral without next", std::nullopt, 2, reason, "2 queued"},
        {"next", "/m/interview.mov", 3, std::nullopt, "Waiting to start " + kMiddleDot + " interview.mov " + kMiddleDot + " 3 queued"},
        {"next deferred", "/m/interview.mov", 3, reason,
         "Waiting to start " + kMiddleDot + " interview.mov " + kMiddleDot + " 3 queued " + kMiddleDot + " " + phrase(reason)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detail::waitingPhaseText(c.next, c.queued, c.deferral), c.text);
    }
}

TEST(TranscriptionProgressTextsTest, RunningPhases) {
    using S = TranscriptionWorkStage;
    const double r = 60;
    const auto estimator = TranscriptionETAEstimator::defaultEstimator(r);
    auto event = [](S stage, double fraction, std::optional<double> processed, std::optional<double> total) {
        return TranscriptionProgressEvent{stage, fraction, processed, total};
    };
    // Dereferences the estimate unchecked, so it may be used only with a length and a fraction
    // that yield one. A zero length does not.
    auto eta = [&](double media, double completed) {
        return " " + kMiddleDot + " " + estimator.estimate(media, completed, r)->displayText() + " remaining";
    };
    const std::string head = "Recognizing speech " + kMiddleDot + " interview.m4a " + kMiddleDot + " 3 remaining";
    // With 600 of 3600 seconds processed the estimate uses 0.167 and ignores the event's 0.9. In
    // the nearly-done row the reported 0.95 suppresses the time, although 100 of 3600 seconds is
    // under 3 percent.
    struct Case {
        const char* name;
        std::optional<TranscriptionProgressEvent> current;
        std::string text;
    } cases[] = {
        {"no progress yet", std::nullopt, "Preparing " + kMiddleDot + " interview.m4a " + kMiddleDot + " 3 remaining"},
        {"processed seconds decide", event(S::recognizing, 0.9, 600, 3600), head + eta(3600, 600.0 / 3600)},
        {"fraction without processed seconds", event(S::recognizing, 0.5, std::nullopt, 3600), head + eta(3600, 0.5)},
        {"nearly done", event(S::recognizing, 0.95, 100, 3600), head},
        {"unknown length", event(S::recognizing, 0.2, 100, std::nullopt), head},
        // A zero length gives no estimate at all.
        {"zero length", event(S::recognizing, 0.2, 0, 0), head},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detail::runningPhaseText(c.current, "/m/interview.m4a", 3, estimator, r), c.text);
    }
}

TEST(TranscriptionProgressTextsTest, PausedPhaseAndEstimatedWork) {
    EXPECT_EQ(detail::pausedPhaseText(5, 2), "Paused " + kMiddleDot + " 3 remaining");
    // 2 - 5 is negative and is shown as 0.
    EXPECT_EQ(detail::pausedPhaseText(2, 5), "Paused " + kMiddleDot + " 0 remaining");
    // Subtracting -5 from the largest 64-bit value would overflow, so the result has to stay at
    // that maximum.
    EXPECT_EQ(detail::pausedPhaseText(std::numeric_limits<std::int64_t>::max(), -5),
              "Paused " + kMiddleDot + " " + std::to_string(std::numeric_limits<std::int64_t>::max()) + " remaining");

    EXPECT_EQ(detail::estimatedWorkSeconds(600, 60), 10.0);
    // A multiplier below 1 divides by 1.
    EXPECT_EQ(detail::estimatedWorkSeconds(600, 0.5), 600.0);
    // Zero or absent media gives no value rather than zero seconds of work.
    EXPECT_EQ(detail::estimatedWorkSeconds(0, 60), std::nullopt);
    EXPECT_EQ(detail::estimatedWorkSeconds(std::nullopt, 60), std::nullopt);
}

TEST(TranscriptionProgressTextsTest, QueueOrder) {
    const SystemTime t0 = SystemTime{} + 100s;
    detail::PendingRequestOrder order;
    // The date decides first and the path only breaks ties: z.mov at t0 precedes a.mov one second
    // later. Within a path, 2 sorts before 10, where comparing characters would put file10 first.
    struct Case {
        const char* name;
        std::optional<SystemTime> aAt;
        std::string a;
        std::optional<SystemTime> bAt;
        std::string b;
        bool aFirst;
    } cases[] = {
        {"earlier date first", t0, "/m/z.mov", t0 + 1s, "/m/a.mov", true},
        {"no date sorts last", std::nullopt, "/m/a.mov", t0, "/m/z.mov", false},
        {"digits as numbers", t0, "/m/file2.mov", t0, "/m/file10.mov", true},
        {"digits as numbers, reversed", t0, "/m/file10.mov", t0, "/m/file2.mov", false},
        {"both undated, by path", std::nullopt, "/m/b.mov", std::nullopt, "/m/c.mov", true},
        {"equal is not before", t0, "/m/a.mov", t0, "/m/a.mov", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The equal row matters for sorting: a comparator that called equal entries ordered would
        // break the strict weak ordering that standard sorts need.
        EXPECT_EQ(order.precedes(c.aAt, c.a, c.bAt, c.b), c.aFirst);
    }
}

}  // namespace

/*
 * Checks the rules that turn a job's file outcomes into a state, a message and, where something
 * failed, a failure record, and pins the fixed job texts. Each table case goes through
 * detail::activitySettlement and one loop compares the whole result. No coordinator or jobs centre
 * is built, so a mismatch here points at the rules themselves and not at the moment a job is
 * settled.
 */
#include "Tovrin/transcriptioncoordinator/detail/transcription_completion_rules.h"

#include "settlement_test_support.h"

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

using O = TranscriptionItemOutcomeState;
using J = BackgroundActivityState;

using tovrin::test::outcomes;

// Numbering restarts with each call, so joining two lists repeats f0.mov and f1.mov. That does no
// harm where the expected message gives only counts, and the random ids still differ.
std::vector<TranscriptionItemOutcome> repeated(int count, O state) {
    std::vector<TranscriptionItemOutcome> result;
    for (int i = 0; i < count; ++i) {
        result.push_back({Uuid::random(), "f" + std::to_string(i) + ".mov", std::nullopt, std::nullopt, std::nullopt,
                          state, std::nullopt});
    }
    return result;
}

// The outcomes and the failed count are separate arguments and need not agree. The last case
// passes one failed outcome with a count of 5,000,000: the message still says "1 failed", while
// the item count of the failure is held at 1,000,000.
TEST(TranscriptionCompletionRulesTest, SettlementMatrix) {
    const std::string dot = " \u00B7 ";
    // Seven successes appear as a number in the message, where one or two are listed by name. With
    // the two skipped files the outcomes add up to the total of 9.
    auto sevenAndTwo = repeated(7, O::succeeded);
    for (auto& o : repeated(2, O::skipped)) sevenAndTwo.push_back(o);
    struct Case {
        const char* name;
        std::vector<TranscriptionItemOutcome> outcomes;
        std::int64_t total;
        std::int64_t failed;
        std::string suggestion;
        J state;
        std::string message;
        std::optional<std::int64_t> itemCount;  // present exactly when a failure is made
    } cases[] = {
        {"one-time job with one failure",
         outcomes({{"a.mov", O::succeeded}, {"b.mov", O::succeeded}, {"c.mov", O::failed}}), 3, 1,
         detail::kOneTimeFailureSuggestion, J::failed, "Completed: a.mov, b.mov" + dot + "1 failed.", 1},
        {"folder job with skipped files", sevenAndTwo, 9, 0, detail::kFolderFailureSuggestion, J::succeeded,
         "7 transcriptions completed" + dot + "2 skipped.", std::nullopt},
        {"only file cancelled", outcomes({{"a.mov", O::cancelled}}), 1, 0, detail::kOneTimeFailureSuggestion,
         J::cancelled, "No transcriptions completed.", std::nullopt},
        {"no audio counts as skipped", outcomes({{"a.mov", O::succeeded}, {"b.mov", O::skipped}}), 2, 0,
         detail::kFolderFailureSuggestion, J::succeeded, "Completed: a.mov" + dot + "1 skipped.", std::nullopt},
        {"failure wins over cancel", outcomes({{"a.mov", O::cancelled}, {"b.mov", O::failed}}), 2, 1,
         detail::kFolderFailureSuggestion, J::failed, "No transcriptions completed" + dot + "1 failed.", 1},
        {"count clamps at a million", outcomes({{"a.mov", O::failed}}), 1, 5'000'000,
         detail::kFolderFailureSuggestion, J::failed, "No transcriptions completed" + dot + "1 failed.", 1'000'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto settlement = detail::activitySettlement(c.outcomes, c.total, c.failed, c.suggestion);
        EXPECT_EQ(settlement.state, c.state);
        EXPECT_EQ(settlement.message, c.message);
        // An ASSERT leaves the whole test, so the failure is never dereferenced below when it is
        // absent.
        ASSERT_EQ(settlement.failure.has_value(), c.itemCount.has_value());
        if (!c.itemCount) {
            EXPECT_EQ(settlement.recoverySuggestion, std::nullopt);
            continue;
        }
        EXPECT_EQ(settlement.recoverySuggestion, c.suggestion);
        const auto& failure = *settlement.failure;
        // Compared as text, so the code that reaches logs stays the same even if its enumerator is
        // renamed.
        EXPECT_STREQ(rawValue(failure.code), "TVR-TRN-0003");
        EXPECT_EQ(failure.operation, TovrinOperationID::transcription);
        EXPECT_EQ(failure.severity, TovrinFailureSeverity::error);
        EXPECT_EQ(failure.settlement, TovrinFailureSettlement::failed);
        EXPECT_EQ(failure.recovery, TovrinRecoveryAction::retry);
        EXPECT_EQ(failure.presentation.title, "Transcription Incomplete");
        EXPECT_EQ(failure.presentation.message, c.message);
        EXPECT_EQ(failure.presentation.recoverySuggestion, c.suggestion);
        EXPECT_EQ(failure.diagnosticContext.itemCount(), c.itemCount);
        EXPECT_EQ(failure.diagnosticContext.stage(), std::nullopt);
        EXPECT_EQ(failure.diagnosticContext.nativeErrorDomain(), std::nullopt);
        EXPECT_EQ(failure.diagnosticContext.attemptCount(), std::nullopt);
    }
}

// The wording is repeated here as literals, so a change of a constant has to be made deliberately
// in both places.
TEST(TranscriptionCompletionRulesTest, JobTexts) {
    EXPECT_STREQ(detail::kFolderStoppedMessage, "Transcription stopped. Completed transcripts were kept.");
    EXPECT_STREQ(detail::kOneTimeCancelledMessage,
                 "One-time transcription cancelled. Completed transcripts were kept.");
    EXPECT_STREQ(detail::kFolderFailureSuggestion,
                 "Expand File Details to review each error. Resolve the file issue, then use Retry All Failed in "
                 "Intelligence Settings.");
    EXPECT_STREQ(detail::kOneTimeFailureSuggestion,
                 "Expand File Details to review the error. Resolve the file issue, then transcribe it again.");
}

}  // namespace

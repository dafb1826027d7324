/*
 * Checks the plain values that transcription work is described with: the outcome of each file and
 * the summary sentence, the overall fraction of a batch, the origin of a request, the result of a
 * claim, and the comparison of selections. Most of it is tables of input and expected output. The
 * helpers build lists of outcomes that the tables join with +.
 */
#include "Tovrin/transcription/transcription.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tovrin;

namespace {

// The random id makes every outcome distinct, and the absent fields play no part in the summary
// text.
TranscriptionItemOutcome outcome(const std::string& name, TranscriptionItemOutcomeState state) {
    return {Uuid::random(), name, std::nullopt, std::nullopt, std::nullopt, state, std::nullopt};
}

// Names are numbered from 0, so two succeeded files with the default stem appear in a summary as
// f0.mov and f1.mov.
std::vector<TranscriptionItemOutcome> many(int count, TranscriptionItemOutcomeState state, const std::string& stem = "f") {
    std::vector<TranscriptionItemOutcome> list;
    for (int i = 0; i < count; ++i) list.push_back(outcome(stem + std::to_string(i) + ".mov", state));
    return list;
}

std::vector<TranscriptionItemOutcome> operator+(std::vector<TranscriptionItemOutcome> a,
                                               const std::vector<TranscriptionItemOutcome>& b) {
    // The left list is taken by value and extended, so the operands stay unchanged and the order
    // is left before right, which the summary texts depend on.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using State = TranscriptionItemOutcomeState;

// Up to five succeeded files are listed by name, as the case with five shows; with six the text
// turns to a count. Failed files are named before skipped ones whatever their order in the list,
// and a part with a count of zero is left out. Three cancelled files alone read as nothing
// completed, with no count of their own.
TEST(TranscriptionItemOutcomeTest, SummaryTexts) {
    const std::vector<TranscriptionItemOutcome> abc = {outcome("a.mov", State::succeeded), outcome("b.mp3", State::succeeded),
                                                       outcome("c.m4a", State::succeeded)};
    struct Case {
        std::vector<TranscriptionItemOutcome> outcomes;
        std::int64_t total;
        std::string text;
    } cases[] = {
        {abc + many(1, State::failed), 4, "Completed: a.mov, b.mp3, c.m4a \u00B7 1 failed."},
        {many(8, State::succeeded) + many(2, State::skipped), 10, "8 transcriptions completed \u00B7 2 skipped."},
        {many(4, State::failed), 4, "No transcriptions completed \u00B7 4 failed."},
        {many(5, State::succeeded), 5, "Completed: f0.mov, f1.mov, f2.mov, f3.mov, f4.mov."},
        {many(6, State::succeeded), 6, "6 transcriptions completed."},
        {many(3, State::cancelled), 3, "No transcriptions completed."},
        {{}, 0, "."},
        // Cancelled files are not counted, but the others keep their order.
        {many(1, State::cancelled, "x") + many(2, State::succeeded) + many(1, State::skipped) + many(2, State::failed), 6,
         "Completed: f0.mov, f1.mov \u00B7 2 failed \u00B7 1 skipped."},
    };
    for (const auto& c : cases) EXPECT_EQ(TranscriptionItemOutcome::summaryText(c.outcomes, c.total), c.text);
}

TEST(TranscriptionItemOutcomeTest, JsonReadsNullAsAbsentAndRefusesUnknownStates) {
    const Uuid id = Uuid::random();
    // The null message and the percent-encoded space in the URL are deliberate: the first has to
    // read as absent, the second as a real space in the local path.
    Json object{{"id", id.string()}, {"displayName", "a.mov"}, {"state", "failed"}, {"message", nullptr},
                {"mediaURL", "file:///media/a%20b.mov"}, {"processingSeconds", 4.5}};
    const auto decoded = decodeTranscriptionItemOutcome(object);
    EXPECT_EQ(decoded.message, std::nullopt);
    EXPECT_EQ(decoded.mediaURL->toLocalFile().toStdString(), "/media/a b.mov");
    EXPECT_EQ(decoded.processingSeconds, 4.5);
    EXPECT_EQ(decodeTranscriptionItemOutcome(encodeTranscriptionItemOutcome(decoded)), decoded);
    // An absent message is left out when written, so the null of the input does not come back.
    EXPECT_FALSE(encodeTranscriptionItemOutcome(decoded).contains("message"));

    object["state"] = "done";
    EXPECT_THROW(decodeTranscriptionItemOutcome(object), json::DecodingError);
    // The state is made valid again first, so that the next refusal can come only from the missing
    // name.
    object["state"] = "failed";
    object.erase("displayName");
    EXPECT_THROW(decodeTranscriptionItemOutcome(object), json::DecodingError);
}

// The result is the mean of the item fractions weighted by their estimates. With 10 s at 0.5 and a
// missing estimate at 1, the missing one also weighs 10, giving (5 + 10) / 20 = 0.75. If no
// estimate is known, the items weigh the same. Fractions are held to 0 to 1, while an empty list
// or a NaN estimate gives no result.
TEST(TranscriptionBatchWorkItemTest, OverallFractions) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<TranscriptionBatchWorkItem> items;
        std::optional<double> fraction;
    } cases[] = {
        {{}, std::nullopt},
        // The missing estimate weighs the median of the known ones.
        {{{"a", 10.0, 0.5}, {"b", std::nullopt, 1}}, 0.75},
        {{{"a", std::nullopt, 0.2}, {"b", std::nullopt, 0.6}}, 0.4},
        // An estimate of 0 weighs next to nothing rather than nothing.
        {{{"a", 0.0, 1}, {"b", 100.0, 0}}, 0.0},
        {{{"a", 0.0, 1}}, 1.0},
        {{{"a", -5.0, 1}, {"b", -1.0, 1}}, 1.0},
        // Even count: the mean of the two middle estimates (20 and 30 → 25).
        {{{"a", 10.0, 0}, {"b", 20.0, 0}, {"c", 30.0, 0}, {"d", 40.0, 0}, {"e", std::nullopt, 1}}, 25.0 / 125.0},
        {{{"a", 10.0, 1.5}}, 1.0},
        {{{"a", 10.0, -0.5}}, 0.0},
        {{{"a", nan, 1}}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = TranscriptionBatchWorkItem::overallFraction(c.items);
        // Stops before the comparison below could read an absent value.
        ASSERT_EQ(got.has_value(), c.fraction.has_value()) << c.items.size();
        // The tolerance also limits the weight given to an estimate of 0: next to an unfinished
        // item of 100, a finished one must add less than 1e-12, so its weight has to stay below
        // about 1e-10.
        if (got) { EXPECT_NEAR(*got, *c.fraction, 1e-12); }
    }
}

TEST(TranscriptionWorkModelsTest, OriginsCompareByBatch) {
    const Uuid one = Uuid::random();
    EXPECT_EQ(TranscriptionRequestOrigin::explicitSelection(one), TranscriptionRequestOrigin::explicitSelection(one));
    // Two explicit selections differ when their batch ids differ, even though they are of the same
    // kind.
    EXPECT_NE(TranscriptionRequestOrigin::explicitSelection(one),
              TranscriptionRequestOrigin::explicitSelection(Uuid::random()));
    EXPECT_EQ(TranscriptionRequestOrigin::continuousDirectory(), TranscriptionRequestOrigin::continuousDirectory());
    EXPECT_NE(TranscriptionRequestOrigin::continuousDirectory(), TranscriptionRequestOrigin::explicitSelection(one));
    EXPECT_EQ(TranscriptionRequestOrigin::explicitSelection(one).batchID(), one);
}

TEST(TranscriptionWorkModelsTest, ClaimResultsAndFailuresCarryTheirPayloads) {
    LibraryIntelligenceWork work;
    work.assetID = "asset";
    work.capabilityID = "transcription";
    const LibraryIntelligenceTarget target{"asset", "rev", "/media/a.mov"};
    const Uuid lease = Uuid::random();

    const auto claimed = TranscriptionIntelligenceClaimResult::claimed({lease, work, target});
    // The kind is asserted before the payload is read, as the payload belongs to that kind of
    // result alone.
    ASSERT_TRUE(claimed.isClaimed());
    EXPECT_EQ(claimed.claimedWork().leaseID, lease);
    EXPECT_EQ(claimed.claimedWork().target, target);
    const auto deferred = TranscriptionIntelligenceClaimResult::deferred(IntelligenceDeferralReason::playbackActive);
    ASSERT_TRUE(deferred.isDeferred());
    EXPECT_EQ(deferred.deferralReason(), IntelligenceDeferralReason::playbackActive);
    EXPECT_TRUE(TranscriptionIntelligenceClaimResult::none().isNone());

    // The failure carries the work and target along with the original exception, whose text it
    // passes on through what().
    const TranscriptionIntelligenceExecutionFailure failure(work, target,
                                                            std::make_exception_ptr(std::out_of_range("disk gone")));
    EXPECT_STREQ(failure.what(), "disk gone");
    EXPECT_EQ(failure.work(), work);
    // The original exception type survives the wrapping, so a caller can still catch it by its own
    // type.
    EXPECT_THROW(failure.rethrowUnderlying(), std::out_of_range);
}

TEST(TranscriptionWorkModelsTest, SelectionPreflightEquality) {
    TranscriptionSelectionPreflight a;
    a.eligibleURLs = {QUrl::fromLocalFile("/m/a.mov")};
    a.knownMediaDurationSeconds = 12;
    auto b = a;
    EXPECT_EQ(a, b);
    // The estimated range is part of the comparison, so two selections of the same files differ
    // once one of them has an estimate.
    b.estimatedProcessingRange = TranscriptionETAEstimate{1, 2, TranscriptionETAConfidence::seeded};
    EXPECT_NE(a, b);
}

}  // namespace

/*
 * Drives FileTransferStatus through the life of a transfer: start, reports, an optional cancel,
 * finish and dismiss. Started holds the status, the shared cancellation token and the id that
 * later reports and the outcome must carry. The phase goes from preparing to transferring or
 * cancelling and then to one of three final phases, after which reports, cancels and further
 * outcomes change nothing. Raw phase names and the token's use across threads are checked
 * separately.
 */
#include "Tovrin/fileops/fileops.h"

#include <gtest/gtest.h>

#include <thread>

namespace tovrin {
namespace {

using Phase = FileTransferPresentation::Phase;

// Stays at 1 of 2 items and a total of 100 bytes, so a test can tell an applied report from a
// dropped one by the byte count alone.
FileTransferProgress reportOf(std::int64_t completedBytes) {
    return {FileTransferOperation::copy, "/dest", 2, 1, 100, completedBytes, std::string("b.mov")};
}

// The member initialisers run before the constructor body, so the token exists when start takes
// it, and a cancel made through the status shows in it. phase() dereferences the optional
// presentation, so it must not be called after a successful dismiss.
struct Started {
    FileTransferStatus status;
    std::shared_ptr<FileTransferCancellation> token = std::make_shared<FileTransferCancellation>();
    Uuid id;
    Started() { id = status.start(FileTransferOperation::copy, "/dest", {"/a/a.mov", "/a/b.mov"}, token).id; }
    Phase phase() const { return status.presentation()->phase; }
};

TEST(FileTransferProgress, RawValuesRoundTripAndRejectOtherSpellings) {
    EXPECT_EQ(fileTransferOperationFromRawValue("copy"), FileTransferOperation::copy);
    EXPECT_EQ(fileTransferOperationFromRawValue("move"), FileTransferOperation::move);
    EXPECT_EQ(fileTransferOperationFromRawValue("Move"), std::nullopt);
    const std::vector<std::pair<Phase, std::string>> phases = {
        {Phase::preparing, "preparing"}, {Phase::transferring, "transferring"}, {Phase::cancelling, "cancelling"},
        {Phase::completed, "completed"}, {Phase::cancelled, "cancelled"},       {Phase::failed, "failed"}};
    for (const auto& [phase, raw] : phases) {
        EXPECT_EQ(fileTransferPhaseRawValue(phase), raw);
        EXPECT_EQ(fileTransferPhaseFromRawValue(raw), phase);
    }
    EXPECT_EQ(fileTransferPhaseFromRawValue("Transferring"), std::nullopt);
    EXPECT_EQ(fileTransferPhaseFromRawValue(""), std::nullopt);
}

TEST(FileTransferProgress, StartPreparesWithFirstNameAndZeroCounts) {
    Started s;
    const auto& p = *s.status.presentation();
    EXPECT_EQ(p.phase, Phase::preparing);
    EXPECT_EQ(p.totalItems, 2);
    EXPECT_EQ(p.completedItems + p.totalBytes + p.completedBytes, 0);
    EXPECT_EQ(p.currentItemName, "a.mov");
    EXPECT_TRUE(p.canCancel());
    const Uuid first = s.id;
    // A new start replaces the presentation even though the first transfer is still preparing;
    // without source files there is no first name to show.
    s.status.start(FileTransferOperation::move, "/x", {}, std::make_shared<FileTransferCancellation>());
    EXPECT_NE(s.status.presentation()->id, first);
    EXPECT_EQ(s.status.presentation()->currentItemName, std::nullopt);
}

TEST(FileTransferProgress, ReportsApplyOnlyToTheCurrentTransferBeforeCancelling) {
    Started s;
    EXPECT_TRUE(s.status.apply(s.id, reportOf(10)));
    EXPECT_EQ(s.phase(), Phase::transferring);
    EXPECT_EQ(s.status.presentation()->completedBytes, 10);
    // An unknown id stands for a report of some other transfer: it is refused and the count stays
    // at 10.
    EXPECT_FALSE(s.status.apply(Uuid::random(), reportOf(50)));
    EXPECT_EQ(s.status.presentation()->completedBytes, 10);

    s.status.cancel();
    EXPECT_EQ(s.phase(), Phase::cancelling);
    EXPECT_FALSE(s.status.presentation()->canCancel());
    EXPECT_TRUE(s.token->isCancelled());
    // The id is right this time, but a report after the cancel is refused, so the phase can't slip
    // back to transferring.
    EXPECT_FALSE(s.status.apply(s.id, reportOf(60)));
    EXPECT_EQ(s.status.presentation()->completedBytes, 10);
    s.status.cancel();
    EXPECT_EQ(s.phase(), Phase::cancelling);
    EXPECT_TRUE(s.token->isCancelled());
}

TEST(FileTransferProgress, OutcomesAreFinalAndOnlyFinalPresentationsDismiss) {
    const std::vector<std::pair<FileTransferStatus::Outcome, Phase>> outcomes = {
        {FileTransferStatus::Outcome::completed, Phase::completed},
        {FileTransferStatus::Outcome::cancelled, Phase::cancelled},
        {FileTransferStatus::Outcome::failed, Phase::failed}};
    for (const auto& [outcome, phase] : outcomes) {
        Started s;
        EXPECT_FALSE(s.status.dismiss());
        s.status.apply(s.id, reportOf(10));
        EXPECT_FALSE(s.status.dismiss());
        s.status.finish(s.id, outcome);
        EXPECT_EQ(s.phase(), phase);
        EXPECT_EQ(s.status.token(), nullptr);
        const auto& ended = *s.status.presentation();
        EXPECT_EQ(ended.currentItemName, std::nullopt);
        // Completing raises the counters to their totals, from 1 of 2 items and 10 of 100 bytes to
        // 2 and 100; the other outcomes keep the last report's numbers.
        const bool completed = outcome == FileTransferStatus::Outcome::completed;
        EXPECT_EQ(ended.completedItems, completed ? 2 : 1);  // the report said 1 of 2
        EXPECT_EQ(ended.completedBytes, completed ? 100 : 10);
        EXPECT_FALSE(s.status.apply(s.id, reportOf(90)));
        s.status.cancel();
        EXPECT_EQ(s.phase(), phase);
        s.status.finish(s.id, FileTransferStatus::Outcome::completed);
        EXPECT_EQ(s.phase(), phase);
        EXPECT_TRUE(s.status.dismiss());
        EXPECT_FALSE(s.status.presentation().has_value());
    }
}

TEST(FileTransferProgress, CancelledBeforeAnyReportKeepsZeroCounts) {
    Started s;
    s.status.cancel();
    EXPECT_FALSE(s.status.dismiss());
    s.status.finish(s.id, FileTransferStatus::Outcome::cancelled);
    const auto& p = *s.status.presentation();
    EXPECT_EQ(p.phase, Phase::cancelled);
    EXPECT_EQ(p.completedItems + p.totalBytes + p.completedBytes, 0);
}

TEST(FileTransferProgress, CancellationIsSharedAcrossThreads) {
    auto token = std::make_shared<FileTransferCancellation>();
    // The lambda holds its own reference to the token. If the cancel never became visible to this
    // thread, join would wait for ever and the test would hang, not fail.
    std::thread poller([token] {
        while (!token->isCancelled()) std::this_thread::yield();
    });
    token->cancel();
    poller.join();
    token->cancel();
    EXPECT_TRUE(token->isCancelled());
}

}  // namespace
}  // namespace tovrin

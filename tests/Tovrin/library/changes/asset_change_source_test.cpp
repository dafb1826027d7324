// The delivery logic of the change source on synthetic events, and the
// stream that carries batches to a consumer.
#include "Tovrin/library/library.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

namespace tovrin {
namespace {

using Reason = AssetChangeRecoveryReason;

// Builds an event that has a path. The path field is optional, so the row for absent paths below
// constructs its event directly.
AssetChangeEvent at(std::string path, std::uint64_t id, std::set<Reason> reasons = {}) {
    return {std::move(path), std::move(reasons), id};
}

// The two lists are compared by index, so the order of the reasons matters as well as their
// spelling. Each name must also survive the way back from text to value, while unknown or empty
// text gives nullopt.
TEST(AssetChangeRecoveryReasonTest, RawValuesAreCaseNames) {
    const std::vector<std::string> names{"mustScanSubdirectories", "userDropped",    "kernelDropped",
                                         "eventIdentifiersWrapped", "rootChanged", "volumeMounted",
                                         "volumeUnmounted"};
    // Must stop the test on a mismatch, because the loop indexes the list of reasons by the number
    // of names.
    ASSERT_EQ(allAssetChangeRecoveryReasons().size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(rawValue(allAssetChangeRecoveryReasons()[i]), names[i]);
        EXPECT_EQ(assetChangeRecoveryReasonFromRaw(names[i]), allAssetChangeRecoveryReasons()[i]);
    }
    EXPECT_EQ(assetChangeRecoveryReasonFromRaw("historyDone"), std::nullopt);
    EXPECT_EQ(assetChangeRecoveryReasonFromRaw(""), std::nullopt);
}

TEST(FSEventsChangeSourceErrorTest, MessagesAreFixed) {
    using Kind = FSEventsChangeSourceError::Kind;
    EXPECT_STREQ(FSEventsChangeSourceError(Kind::noRoots).what(), "FSEvents requires at least one monitored root.");
    EXPECT_STREQ(FSEventsChangeSourceError(Kind::streamCreationFailed).what(),
                 "FSEvents could not create the monitored-root stream.");
    EXPECT_STREQ(FSEventsChangeSourceError(Kind::streamStartFailed).what(),
                 "FSEvents could not start the monitored-root stream.");
}

// The batch initialisers below give, in order, the dirty roots, the latest event identifier, the
// recovery reasons and the changed paths. An expected value of nullopt means the delivery produces
// no batch.
struct DeliveryCase {
    const char* name;
    std::vector<std::string> roots;
    std::vector<AssetChangeEvent> events;
    std::optional<AssetChangeBatch> expected;  // reportsPaths off
};

// An event belongs to the longest root that contains it, judged by whole path components, so
// /Media/Shows is not under /Media/Show. If no event with a path matches a root, all roots become
// dirty; a single match prevents that. Unmatched events still count towards the identifier: 1
// under /a and 2 elsewhere give 2. A delivery whose events all lack a path gives no batch, even
// when they carry reasons.
TEST(FSEventsChangeSourceDeliveryTest, MatchesRootsAndGathersReasons) {
    const std::vector<std::string> nested{"/Media/Show", "/Media/Show/Clips"};
    const std::vector<DeliveryCase> cases{
        {"longest root wins", nested, {at("/Media/Show/Clips/take1.mov", 5)}, AssetChangeBatch{{"/Media/Show/Clips"}, 5, {}, {}}},
        {"outer root only", nested, {at("/Media/Show/notes.txt", 3)}, AssetChangeBatch{{"/Media/Show"}, 3, {}, {}}},
        {"a prefix that is no parent matches nothing: all roots", nested, {at("/Media/Shows/x.mov", 4)},
         AssetChangeBatch{{"/Media/Show", "/Media/Show/Clips"}, 4, {}, {}}},
        {"the root itself with a reason", nested, {at("/Media/Show", 9, {Reason::rootChanged})},
         AssetChangeBatch{{"/Media/Show"}, 9, {Reason::rootChanged}, {}}},
        {"largest identifier", {"/a"}, {at("/a/x", 7), at("/a/y", 12), at("/a/z", 9)}, AssetChangeBatch{{"/a"}, 12, {}, {}}},
        {"reasons of every event", {"/a", "/b"},
         {at("/a", 1, {Reason::kernelDropped}), at("/b", 2, {Reason::volumeUnmounted})},
         AssetChangeBatch{{"/a", "/b"}, 2, {Reason::kernelDropped, Reason::volumeUnmounted}, {}}},
        {"one matching event keeps the others from making all dirty", {"/a", "/b"}, {at("/a/x", 1), at("/elsewhere", 2)},
         AssetChangeBatch{{"/a"}, 2, {}, {}}},
        {"the filesystem root is a root", {"/"}, {at("/x", 1)}, AssetChangeBatch{{"/"}, 1, {}, {}}},
        {"empty delivery", {"/a"}, {}, std::nullopt},
        {"only absent paths", {"/a"}, {AssetChangeEvent{std::nullopt, {Reason::kernelDropped}, 3}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FSEventsChangeSource::batchForDelivery(c.roots, false, c.events), c.expected);
    }
}

// Changed paths are gathered as a set, so x.mov, reported by events 1 and 3, appears once. With
// reporting off the batch still exists but its set stays empty.
TEST(FSEventsChangeSourceDeliveryTest, ChangedPathsOnlyWhenReported) {
    const std::vector<std::string> roots{"/a"};
    const std::vector<AssetChangeEvent> events{at("/a/x.mov", 1), at("/a/y.mov", 2), at("/a/x.mov", 3)};
    EXPECT_TRUE(FSEventsChangeSource::batchForDelivery(roots, false, events)->changedPaths.empty());
    EXPECT_EQ(FSEventsChangeSource::batchForDelivery(roots, true, events)->changedPaths,
              (std::set<std::string>{"/a/x.mov", "/a/y.mov"}));
}

// Cleaning has to come before removing duplicates: the two spellings of /nonexistent-b differ
// until the trailing slash is gone. The dot parts are folded too, so "/nonexistent-a/./x/.." ends
// as /nonexistent-a.
TEST(FSEventsChangeSourceDeliveryTest, RootsAreStandardisedDedupedAndSorted) {
    EXPECT_EQ(FSEventsChangeSource::normalizedRoots({"/nonexistent-b/", "/nonexistent-a/./x/..", "/nonexistent-b"}),
              (std::vector<std::string>{"/nonexistent-a", "/nonexistent-b"}));
}

TEST(AssetChangeEventIDTest, GrowsAndStartsFromTheWallClock) {
    // Identifiers share this scale, microseconds since the epoch. The lower bound further down
    // therefore subtracts one day as 86,400 seconds times 1,000,000.
    const auto nowUs = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    const auto first = nextAssetChangeEventID();
    const auto second = nextAssetChangeEventID();
    EXPECT_LT(first, second);
    // Seeded at first use, which was before now: later than any run a day ago.
    EXPECT_GT(first, nowUs - 86'400'000'000ull);
}

// Nobody is waiting when the batches are yielded, so they must be buffered and handed out in
// order. Finishing does not discard them: the end appears after the buffer is drained, and asking
// again returns nullopt without blocking.
TEST(AssetChangeSequenceTest, DeliversBufferedBatchesThenTheEnd) {
    auto [sequence, continuation] = AssetChangeSequence::makeStream();
    continuation->yield({{"/a"}, 1, {}, {}});
    continuation->yield({{"/b"}, 2, {}, {}});
    continuation->finish();
    continuation->yield({{"/c"}, 3, {}, {}});  // after the end: dropped
    EXPECT_EQ(sequence.next()->latestEventID, 1u);
    EXPECT_EQ(sequence.next()->latestEventID, 2u);
    EXPECT_EQ(sequence.next(), std::nullopt);
    EXPECT_EQ(sequence.next(), std::nullopt);
}

// The first call consumes the error. A consumer that asks again sees a plain end and must have
// kept the failure itself.
TEST(AssetChangeSequenceTest, AFinishingErrorIsThrownOnce) {
    AssetChangeSequence sequence = AssetChangeSequence::failing(
        std::make_exception_ptr(FSEventsChangeSourceError(FSEventsChangeSourceError::Kind::noRoots)));
    EXPECT_THROW(sequence.next(), FSEventsChangeSourceError);
    EXPECT_EQ(sequence.next(), std::nullopt);
}

TEST(AssetChangeSequenceTest, DroppingTheProducerEndsAWaitingConsumer) {
    auto [sequence, continuation] = AssetChangeSequence::makeStream();
    int terminations = 0;
    // The handler runs whichever side ends the stream, here the loss of the producer.
    continuation->setOnTermination([&] { ++terminations; });
    std::latch waiting(1);
    // Starts out holding a batch, so the nullopt checked at the end must come from the call in the
    // thread.
    std::optional<AssetChangeBatch> got = AssetChangeBatch{};
    std::thread consumer([&] {
        waiting.count_down();
        got = sequence.next();
    });
    // The latch shows that the thread is running, not that it already blocks in next(). The
    // outcome has to be the same if the producer goes first, since the consumer then meets a
    // stream that has ended.
    waiting.wait();
    continuation.reset();
    consumer.join();
    EXPECT_EQ(got, std::nullopt);
    EXPECT_EQ(terminations, 1);
}

// A stop request gives the consumer nullopt rather than an exception, and it ends the stream for
// good. A later yield is dropped, and a later finish must not run the handler a second time.
TEST(AssetChangeSequenceTest, AStopRequestEndsTheWaitAndTerminatesOnce) {
    auto [sequence, continuation] = AssetChangeSequence::makeStream();
    int terminations = 0;
    continuation->setOnTermination([&] { ++terminations; });
    std::stop_source stop;
    std::latch waiting(1);
    std::optional<AssetChangeBatch> got = AssetChangeBatch{};
    std::thread consumer([&] {
        waiting.count_down();
        got = sequence.next(stop.get_token());
    });
    waiting.wait();
    stop.request_stop();
    // Joining comes before the checks because the thread writes the result, and the handler may
    // run on that thread too.
    consumer.join();
    EXPECT_EQ(got, std::nullopt);
    continuation->yield({{"/a"}, 1, {}, {}});
    EXPECT_EQ(sequence.next(), std::nullopt);
    continuation->finish();
    EXPECT_EQ(terminations, 1);
}

TEST(AssetChangeSequenceTest, DestroyingTheConsumerTerminates) {
    int terminations = 0;
    std::shared_ptr<AssetChangeContinuation> continuation;
    {
        // The pair owns the consumer, so leaving this block destroys it. The producer end outlives
        // it through the copied pointer, which lets the test set another handler afterwards.
        auto stream = AssetChangeSequence::makeStream();
        continuation = stream.second;
        continuation->setOnTermination([&] { ++terminations; });
    }
    EXPECT_EQ(terminations, 1);
    int late = 0;
    continuation->setOnTermination([&] { ++late; });  // already terminated: runs at once
    EXPECT_EQ(late, 1);
}

}  // namespace
}  // namespace tovrin

/*
 * Drives a live text session by hand to pin down when it grabs a frame, when it analyses one and
 * which result it shows. An update goes through the fake timer to the frame supplier and then to
 * the analyser, whose callback is stored so that a test can finish runs late, out of order or not
 * at all. Delays pass only through timer->advance, so no test waits in real time. The last test
 * stands apart and checks equality and hashing of the keys.
 */
#include "Tovrin/livetext/live_text_session.h"

#include "tests/support/fake_delay_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace tovrin {
namespace {

using namespace std::chrono_literals;

// An analyser and a frame supplier whose answers the test gives by hand.
class LiveTextSessionTest : public ::testing::Test {
protected:
    // timer is declared before session and so is built first, ready to be passed in. The analyser
    // keeps done instead of calling it, so a run stays open until the test answers it.
    LiveTextSessionTest()
        : timer(std::make_shared<test::FakeDelayTimer>()),
          session([this](const QImage& image, std::function<void(LiveTextSession::Analysis)> done) {
              analysed.push_back(image.width());
              pendingAnalyses.push_back(std::move(done));
          },
                  timer) {}

    LiveTextSession::FrameSupplier frames() {
        return [this](const LiveTextKey& key, std::function<void(std::optional<QImage>)> done) {
            // The key must have a frame time, as it is dereferenced here. The frame's width
            // follows from it: 12346 gives 346 + 1 = 347. The + 1 keeps the width above 0, which
            // would make a null image.
            grabbed.push_back(*key.frameMilliseconds);
            QImage frame(int(key.frameMilliseconds.value_or(1) % 1000 + 1), 4, QImage::Format_RGB32);
            frame.fill(Qt::white);
            done(frame);
        };
    }
    static LiveTextKey at(std::int64_t ms) { return {"/m/a.mov", ms}; }
    // A new object per call, so comparing pointers tells which run's result is shown.
    static LiveTextSession::Analysis analysis() { return std::make_shared<LiveTextAnalysis>(); }

    std::shared_ptr<test::FakeDelayTimer> timer;
    LiveTextSession session;
    std::vector<std::int64_t> grabbed;
    std::vector<int> analysed;
    std::vector<std::function<void(LiveTextSession::Analysis)>> pendingAnalyses;
};

TEST_F(LiveTextSessionTest, APausedFrameIsAnalysedAfterTheDelayAndNotAgainForTheSameKey) {
    session.update(at(12346), LiveTextSession::kVideoFrameDelay, frames());
    // Nothing at 299 ms and a frame 1 ms later pin the delay at 300 ms.
    timer->advance(299ms);
    EXPECT_TRUE(grabbed.empty());
    timer->advance(1ms);
    ASSERT_EQ(grabbed, (std::vector<std::int64_t>{12346}));
    const auto result = analysis();
    pendingAnalyses.at(0)(result);
    EXPECT_EQ(session.currentAnalysis(), result);
    EXPECT_EQ(session.currentAnalyzedKey(), at(12346));
    EXPECT_EQ(session.shownAnalysis(at(12346)), result);
    EXPECT_EQ(session.shownAnalysis(at(12347)), nullptr);
    const std::int64_t generation = session.generation();
    // This key's analysis is already shown, so the update starts no run: the generation stays, and
    // no second frame is grabbed.
    session.update(at(12346), LiveTextSession::kVideoFrameDelay, frames());
    timer->advance(1s);
    EXPECT_EQ(grabbed.size(), 1u);
    EXPECT_EQ(session.generation(), generation);
    EXPECT_EQ(session.currentAnalysis(), result);
}

// Each update restarts the delay. The first run would be due at 300 ms but is replaced at 200, the
// second at 500 but is replaced at 400, and the third fires at 700.
TEST_F(LiveTextSessionTest, AKeyChangedInsideTheDelayNeverReachesTheFrameSupplier) {
    session.update(at(1000), LiveTextSession::kVideoFrameDelay, frames());
    timer->advance(200ms);
    session.update(at(1040), LiveTextSession::kVideoFrameDelay, frames());
    timer->advance(200ms);
    session.update(at(1080), LiveTextSession::kVideoFrameDelay, frames());
    timer->advance(300ms);
    EXPECT_EQ(grabbed, (std::vector<std::int64_t>{1080}));
}

TEST_F(LiveTextSessionTest, AnOlderSlowerAnalysisNeverReplacesANewerOne) {
    session.update(at(1000), LiveTextSession::kVideoFrameDelay, frames());
    timer->advance(300ms);
    // The first analysis is still open when the second run starts, so its late result has to be
    // dropped on arrival.
    session.update(at(2000), LiveTextSession::kVideoFrameDelay, frames());
    timer->advance(300ms);
    ASSERT_EQ(pendingAnalyses.size(), 2u);
    const auto newer = analysis();
    pendingAnalyses[1](newer);
    pendingAnalyses[0](analysis());  // the older one finishes last
    EXPECT_EQ(session.currentAnalysis(), newer);
    EXPECT_EQ(session.currentAnalyzedKey(), at(2000));
}

TEST_F(LiveTextSessionTest, PlayingClearsTheShownAnalysisAtOnceAndAFailedAnalysisStoresNothing) {
    // A delay of 0 ms runs without advancing the timer, so the analysis is already waiting on the
    // next line.
    session.update(at(500), 0ms, frames());
    pendingAnalyses.at(0)(analysis());
    ASSERT_NE(session.currentAnalysis(), nullptr);
    int changes = 0;
    QObject::connect(&session, &ObservableObject::changed, [&changes] { ++changes; });
    session.update(std::nullopt, LiveTextSession::kVideoFrameDelay, frames());  // playing: no key
    EXPECT_EQ(session.currentAnalysis(), nullptr);
    EXPECT_EQ(session.currentAnalyzedKey(), std::nullopt);
    // One signal for the cleared analysis and one for its cleared key.
    EXPECT_EQ(changes, 2);
    timer->advance(1s);
    EXPECT_EQ(grabbed.size(), 1u);

    session.update(at(700), 0ms, frames());
    pendingAnalyses.at(1)(nullptr);  // the analyser failed
    EXPECT_EQ(session.currentAnalysis(), nullptr);
    EXPECT_EQ(session.currentAnalyzedKey(), std::nullopt);
}

TEST_F(LiveTextSessionTest, ACancelledRunAndADestroyedSessionStoreNothing) {
    session.update(at(900), LiveTextSession::kVideoFrameDelay, frames());
    session.cancel();
    timer->advance(1s);
    EXPECT_TRUE(grabbed.empty());

    std::function<void(LiveTextSession::Analysis)> late;
    {
        // late outlives the session, whose scope ends with the analysis still open, so the
        // callback must not rely on the session being alive.
        LiveTextSession gone([&late](const QImage&, std::function<void(LiveTextSession::Analysis)> done) {
            late = std::move(done);
        },
                             timer);
        // A still picture has no frame time and hands over its image directly, without a supplier.
        gone.update(LiveTextKey{"/p/still.png", std::nullopt}, 0ms, QImage(4, 4, QImage::Format_RGB32));
    }
    // Calling an empty std::function would throw, so first make sure that the analyser was
    // reached.
    ASSERT_TRUE(late);
    late(analysis());  // after the session: dropped, no crash
}

TEST_F(LiveTextSessionTest, TheKeyOfARunningAnalysisStartsOverAndOnlyTheNewRunPublishes) {
    session.update(at(400), 0ms, frames());
    ASSERT_EQ(pendingAnalyses.size(), 1u);
    const std::int64_t first = session.generation();
    session.update(at(400), 0ms, frames());  // not shown yet: not "already analysed"
    EXPECT_EQ(session.generation(), first + 1);
    ASSERT_EQ(pendingAnalyses.size(), 2u);
    // Both runs have the same key, so the key can't tell the old result from the new one. The old
    // result must be dropped because a newer run has started.
    pendingAnalyses[0](analysis());
    EXPECT_EQ(session.currentAnalysis(), nullptr);
    const auto second = analysis();
    pendingAnalyses[1](second);
    EXPECT_EQ(session.currentAnalysis(), second);
}

TEST_F(LiveTextSessionTest, AMissingImageOrFrameAnalysesNothingAndEveryClearingIsAnnounced) {
    std::vector<PropertyId> changes;
    QObject::connect(&session, &ObservableObject::changed, [&changes](PropertyId id) { changes.push_back(id); });
    // Three ways to have no picture follow: a null image passed directly, a supplier without a
    // frame, and a supplier that answers with a null image.
    session.update(LiveTextKey{"/p/a.png", std::nullopt}, 0ms, QImage());
    session.update(at(10), 0ms,
                   [](const LiveTextKey&, std::function<void(std::optional<QImage>)> done) { done(std::nullopt); });
    session.update(at(20), 0ms,
                   [](const LiveTextKey&, std::function<void(std::optional<QImage>)> done) { done(QImage()); });
    EXPECT_TRUE(analysed.empty());
    EXPECT_EQ(session.currentAnalysis(), nullptr);
    // Nothing was shown, yet each update announces the analysis it cleared;
    // the key, unchanged, is never announced.
    EXPECT_EQ(changes, (std::vector<PropertyId>(3, LiveTextSession::analysis)));
}

TEST(LiveTextKeyTest, KeysAreEqualByURLAndFrameTimeAndHashTheSameWhenEqual) {
    struct Case {
        LiveTextKey a, b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {{"/m/a.mov", 1000}, {"/m/a.mov", 1000}, true},
        {{"/m/a.mov", 1000}, {"/m/a.mov", 1001}, false},
        {{"/m/a.mov", 0}, {"/m/a.mov", std::nullopt}, false},  // a frame at 0 is not the still
        {{"/p/a.png", std::nullopt}, {"/p/a.png", std::nullopt}, true},
        {{"/p/a.png", std::nullopt}, {"/p/b.png", std::nullopt}, false},
        {{"/m/a.mov", 5}, {"/m/b.mov", 5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.url.string() + " / " + c.b.url.string());
        EXPECT_EQ(c.a == c.b, c.equal);
        // Hashes are compared here only for equal keys, since unequal keys may share a hash
        // without breaking a hash table.
        if (c.equal) {
            EXPECT_EQ(std::hash<LiveTextKey>()(c.a), std::hash<LiveTextKey>()(c.b));
        }
    }
    // The presence marker keeps a frame at 0 apart from the still picture.
    EXPECT_NE(liveTextKeyHash({"/m/a.mov", 0}), liveTextKeyHash({"/m/a.mov", std::nullopt}));
}

}  // namespace
}  // namespace tovrin

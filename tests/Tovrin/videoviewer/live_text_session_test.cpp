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
    LiveTextSessionTest()
        : timer(std::make_shared<test::FakeDelayTimer>()),
          session([this](const QImage& image, std::function<void(LiveTextSession::Analysis)> done) {
              analysed.push_back(image.width());
              pendingAnalyses.push_back(std::move(done));
          },
                  timer) {}

    LiveTextSession::FrameSupplier frames() {
        return [this](const LiveTextKey& key, std::function<void(std::optional<QImage>)> done) {
            grabbed.push_back(*key.frameMilliseconds);
            QImage frame(int(key.frameMilliseconds.value_or(1) % 1000 + 1), 4, QImage::Format_RGB32);
            frame.fill(Qt::white);
            done(frame);
        };
    }
    static LiveTextKey at(std::int64_t ms) { return {"/m/a.mov", ms}; }
    static LiveTextSession::Analysis analysis() { return std::make_shared<LiveTextAnalysis>(); }

    std::shared_ptr<test::FakeDelayTimer> timer;
    LiveTextSession session;
    std::vector<std::int64_t> grabbed;
    std::vector<int> analysed;
    std::vector<std::function<void(LiveTextSession::Analysis)>> pendingAnalyses;
};

TEST_F(LiveTextSessionTest, APausedFrameIsAnalysedAfterTheDelayAndNotAgainForTheSameKey) {
    session.request(at(12346), LiveTextSession::kVideoFrameDelay, frames());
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
    session.request(at(12346), LiveTextSession::kVideoFrameDelay, frames());
    timer->advance(1s);
    EXPECT_EQ(grabbed.size(), 1u);
    EXPECT_EQ(session.generation(), generation);
    EXPECT_EQ(session.currentAnalysis(), result);
}

TEST_F(LiveTextSessionTest, AKeyChangedInsideTheDelayNeverReachesTheFrameSupplier) {
    session.request(at(1000), LiveTextSession::kVideoFrameDelay, frames());
    timer->advance(200ms);
    session.request(at(1040), LiveTextSession::kVideoFrameDelay, frames());
    timer->advance(200ms);
    session.request(at(1080), LiveTextSession::kVideoFrameDelay, frames());
    timer->advance(300ms);
    EXPECT_EQ(grabbed, (std::vector<std::int64_t>{1080}));
}

TEST_F(LiveTextSessionTest, AnOlderSlowerAnalysisNeverReplacesANewerOne) {
    session.request(at(1000), LiveTextSession::kVideoFrameDelay, frames());
    timer->advance(300ms);
    session.request(at(2000), LiveTextSession::kVideoFrameDelay, frames());
    timer->advance(300ms);
    ASSERT_EQ(pendingAnalyses.size(), 2u);
    const auto newer = analysis();
    pendingAnalyses[1](newer);
    pendingAnalyses[0](analysis());  // the older one finishes last
    EXPECT_EQ(session.currentAnalysis(), newer);
    EXPECT_EQ(session.currentAnalyzedKey(), at(2000));
}

TEST_F(LiveTextSessionTest, PlayingClearsTheShownAnalysisAtOnceAndAFailedAnalysisStoresNothing) {
    session.request(at(500), 0ms, frames());
    pendingAnalyses.at(0)(analysis());
    ASSERT_NE(session.currentAnalysis(), nullptr);
    int changes = 0;
    QObject::connect(&session, &ObservableObject::changed, [&changes] { ++changes; });
    session.request(std::nullopt, LiveTextSession::kVideoFrameDelay, frames());  // playing: no key
    EXPECT_EQ(session.currentAnalysis(), nullptr);
    EXPECT_EQ(session.currentAnalyzedKey(), std::nullopt);
    EXPECT_EQ(changes, 2);
    timer->advance(1s);
    EXPECT_EQ(grabbed.size(), 1u);

    session.request(at(700), 0ms, frames());
    pendingAnalyses.at(1)(nullptr);  // the analyser failed
    EXPECT_EQ(session.currentAnalysis(), nullptr);
    EXPECT_EQ(session.currentAnalyzedKey(), std::nullopt);
}

TEST_F(LiveTextSessionTest, ACancelledRunAndADestroyedSessionStoreNothing) {
    session.request(at(900), LiveTextSession::kVideoFrameDelay, frames());
    session.cancel();
    timer->advance(1s);
    EXPECT_TRUE(grabbed.empty());

    std::function<void(LiveTextSession::Analysis)> late;
    {
        LiveTextSession gone([&late](const QImage&, std::function<void(LiveTextSession::Analysis)> done) {
            late = std::move(done);
        },
                             timer);
        gone.request(LiveTextKey{"/p/still.png", std::nullopt}, 0ms, QImage(4, 4, QImage::Format_RGB32));
    }
    ASSERT_TRUE(late);
    late(analysis());  // after the session: dropped, no crash
}

}  // namespace
}  // namespace tovrin

// The Moment-frame pool with generators the test releases one by one: three
// decode slots handed to the newest waiter, one decode per key in flight,
// cancellation of queued and sole waiters, and the eight kept generators.
#include "Tovrin/thumbnails/moment_frame_pool.h"

#include "tests/support/wait_deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

namespace tovrin {
namespace {

using namespace std::chrono_literals;

// What the generators did, shared by all of them.
struct DecodeLog {
    // Generators write the fields below from the pool's decoding threads while the test thread
    // waits on them or copies them, so both sides take this lock.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<double> started;   // seconds of each decode, in start order
    std::vector<double> stopped;   // decodes that saw their stop request
    // Times stay in here once added, so a time released before its decode begins lets that decode
    // pass without blocking. Lookup is by exact double, which works because tests pass the same
    // literal to ask and release.
    std::set<double> released;     // decodes allowed to finish
    std::vector<std::string> made; // files a generator was made for
    // Decodes now inside frame(). peak keeps the highest value reached, measured apart from the
    // pool's own counters.
    int running = 0;
    int peak = 0;

    // Test threads and several blocked decodes wait on the same condition variable, so it takes
    // notify_all: a single wake-up could go to a waiter whose condition is still false.
    void release(double seconds) {
        std::lock_guard lock(mutex);
        released.insert(seconds);
        changed.notify_all();
    }
    // The count is cumulative for the whole test, including decodes that have ended or were
    // stopped. A timeout returns false, so a missing decode fails the test instead of hanging it.
    bool waitStarted(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, test::eventWait(), [&] { return started.size() >= count; });
    }
    bool waitStopped(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, test::eventWait(), [&] { return stopped.size() >= count; });
    }
    // Returns a copy, because a decode starting on another thread may grow the vector while the
    // test inspects it.
    std::vector<double> startedNow() {
        std::lock_guard lock(mutex);
        return started;
    }
};

// Blocks each frame until the test releases its time or stops it.
class GatedGenerator final : public MomentFrameGenerating {
public:
    GatedGenerator(std::string file, DecodeLog& log) : m_file(std::move(file)), m_log(log) {}

    std::optional<MomentFrameImage> frame(double seconds, QSizeF size, std::stop_token stop) override {
        // Made before the lock: a stop already requested runs it at once.
        std::stop_callback wake(stop, [this] {
            // Taking the mutex before notifying closes the gap between the waiter's check of its
            // condition and its going to sleep; a stop landing in that gap would otherwise wake
            // nobody.
            std::lock_guard inner(m_log.mutex);
            m_log.changed.notify_all();
        });
        // Declared after the callback, so it is unlocked first on return. The callback's
        // destructor waits for a callback running on another thread, and that one needs this
        // mutex: the opposite order could deadlock.
        std::unique_lock lock(m_log.mutex);
        m_log.started.push_back(seconds);
        // The increment happens inside the max, so the peak counts this decode too: with two
        // already running, it becomes 3.
        m_log.peak = std::max(m_log.peak, ++m_log.running);
        m_log.changed.notify_all();
        m_log.changed.wait(lock, [&] { return stop.stop_requested() || m_log.released.count(seconds) != 0; });
        --m_log.running;
        // Stop wins over release: a time that is both released and stopped gives no frame and is
        // logged as stopped.
        if (stop.stop_requested()) {
            m_log.stopped.push_back(seconds);
            m_log.changed.notify_all();
            return std::nullopt;
        }
        // Two pixels per unit of the requested size, so the 40 × 30 that ask() passes gives an 80
        // × 60 image.
        QImage image(int(size.width() * 2), int(size.height() * 2), QImage::Format_RGB32);
        image.fill(qRgb(int(seconds) % 256, 0, 0));
        return MomentFrameImage::fromPixels(image);
    }

private:
    std::string m_file;
    // Only a reference, so the log has to outlive every generator the pool still holds.
    DecodeLog& m_log;
};

// Completions of one test, by request name.
struct Answers {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, MomentFramePool::Answer> byName;

    // The completion holds a pointer to this object and its own copy of the name, since it may run
    // on another thread after the caller's string is gone.
    MomentFramePool::Completion to(const std::string& name) {
        return [this, name](MomentFramePool::Answer answer) {
            std::lock_guard lock(mutex);
            // emplace keeps the first answer under a name, so request names must be unique within
            // a test.
            byName.emplace(name, std::move(answer));
            changed.notify_all();
        };
    }
    bool wait(const std::string& name) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, test::eventWait(), [&] { return byName.count(name) != 0; });
    }
    bool has(const std::string& name) {
        std::lock_guard lock(mutex);
        return byName.count(name) != 0;
    }
    // at() throws for a name without an answer, so call this after wait() or has() has returned
    // true.
    MomentFramePool::Answer get(const std::string& name) {
        std::lock_guard lock(mutex);
        return byName.at(name);
    }
};

// Each test builds its pool in its own body, so the pool is destroyed before the log and the
// answers that its generators and completions refer to.
class MomentFramePoolTest : public ::testing::Test {
protected:
    MomentFramePool::GeneratorFactory factory() {
        return [this](const std::filesystem::path& file) {
            {
                std::lock_guard lock(log.mutex);
                // One entry per factory call, repeats included, which lets a test tell a reused
                // generator from one made again.
                log.made.push_back(file.string());
            }
            return std::make_shared<GatedGenerator>(file.string(), log);
        };
    }
    // A request for file at seconds, keyed as the service would by time.
    void ask(MomentFramePool& pool, const std::string& name, const std::string& file, double seconds,
             std::stop_token stop = {}) {
        // to_string writes six decimals, so second 4 of /m/a.mov gets the key "/m/a.mov|4.000000".
        // The size is the same for every request and is left out of the key.
        pool.frame(file, file + "|" + std::to_string(seconds), seconds, QSizeF(40, 30), stop, answers.to(name));
    }

    DecodeLog log;
    Answers answers;
};

TEST_F(MomentFramePoolTest, IdenticalRequestsShareOneDecode) {
    MomentFramePool pool(factory());
    ask(pool, "first", "/m/a.mov", 1);
    ask(pool, "second", "/m/a.mov", 1);
    // Time 1 is not released yet, so the decode is still held at its gate and the second request
    // must have joined it by now.
    ASSERT_TRUE(log.waitStarted(1));
    EXPECT_EQ(pool.statistics().coalescedCount, 1);
    log.release(1);
    ASSERT_TRUE(answers.wait("first"));
    ASSERT_TRUE(answers.wait("second"));
    const auto first = answers.get("first");
    const auto second = answers.get("second");
    ASSERT_TRUE(first.frame && second.frame);
    EXPECT_EQ(first.frame->image, second.frame->image);
    // joined tells the request that began the decode from the one that attached to it.
    EXPECT_FALSE(first.joined);
    EXPECT_TRUE(second.joined);
    const auto statistics = pool.statistics();
    EXPECT_EQ(statistics.decodesStarted, 1);
    EXPECT_EQ(statistics.inFlight, 0);
    EXPECT_EQ(log.made, std::vector<std::string>{"/m/a.mov"});
}

TEST_F(MomentFramePoolTest, ThreeDecodeAtOnceAndAFreedSlotGoesToTheNewestWaiter) {
    MomentFramePool pool(factory());
    // Requests 1 to 3 fill the slots; 4 and 5 have to queue, since nothing has been released.
    for (int i = 1; i <= 5; ++i) ask(pool, "r" + std::to_string(i), "/m/a.mov", i);
    ASSERT_TRUE(log.waitStarted(3));
    auto statistics = pool.statistics();
    EXPECT_EQ(statistics.activeDecodes, 3);
    EXPECT_EQ(statistics.queuedTickets, 2);
    // The first three run on three threads, in any order.
    const auto first = log.startedNow();
    EXPECT_EQ(std::set<double>(first.begin(), first.end()), (std::set<double>{1, 2, 3}));

    // Freeing one slot at a time makes the next start unambiguous: the last entry of the log is
    // the waiter that was picked.
    log.release(1);
    ASSERT_TRUE(log.waitStarted(4));
    EXPECT_EQ(log.startedNow().back(), 5);  // the fifth, queued last, before the fourth
    log.release(2);
    ASSERT_TRUE(log.waitStarted(5));
    EXPECT_EQ(log.startedNow().back(), 4);
    for (double s : {3, 4, 5}) log.release(s);
    for (int i = 1; i <= 5; ++i) ASSERT_TRUE(answers.wait("r" + std::to_string(i)));
    statistics = pool.statistics();
    EXPECT_EQ(statistics.activeDecodes, 0);
    EXPECT_EQ(statistics.peakActiveDecodes, 3);
    // The generators' own count confirms the peak that the pool reports.
    EXPECT_EQ(log.peak, 3);
}

TEST_F(MomentFramePoolTest, AQueuedWaiterThatGoesAwayLeavesTheQueueAndTakesNoSlot) {
    MomentFramePool pool(factory());
    for (int i = 1; i <= 3; ++i) ask(pool, "r" + std::to_string(i), "/m/a.mov", i);
    std::stop_source gone;
    ask(pool, "gone", "/m/a.mov", 4, gone.get_token());
    ask(pool, "kept", "/m/a.mov", 5);
    ASSERT_TRUE(log.waitStarted(3));
    // Queued keys are listed in arrival order, although slots are handed out from the newest end.
    EXPECT_EQ(pool.statistics().queuedKeys, (std::vector<std::string>{"/m/a.mov|4.000000", "/m/a.mov|5.000000"}));

    gone.request_stop();
    ASSERT_TRUE(answers.wait("gone"));
    EXPECT_FALSE(answers.get("gone").frame);
    const auto statistics = pool.statistics();
    EXPECT_EQ(statistics.queuedKeys, std::vector<std::string>{"/m/a.mov|5.000000"});
    EXPECT_EQ(statistics.activeDecodes, 3);
    // Keys in flight include queued ones: three decoding plus "kept" make 4.
    EXPECT_EQ(statistics.inFlight, 4);

    for (double s : {1, 2, 3, 5}) log.release(s);
    for (const char* name : {"r1", "r2", "r3", "kept"}) ASSERT_TRUE(answers.wait(name));
    const auto started = log.startedNow();
    EXPECT_EQ(std::set<double>(started.begin(), started.end()), (std::set<double>{1, 2, 3, 5}));  // 4 never decoded
    // The set above would hide a time decoded twice; the size rules that out.
    EXPECT_EQ(started.size(), 4u);
    EXPECT_EQ(pool.statistics().activeDecodes, 0);
}

TEST_F(MomentFramePoolTest, TheSoleWaitersCancellationEndsItsDecodeAndFreesTheKey) {
    MomentFramePool pool(factory());
    std::stop_source gone;
    ask(pool, "gone", "/m/a.mov", 7, gone.get_token());
    // Waiting for the start makes the stop hit a running decode and not a queued one. Time 7 is
    // unreleased, so only the stop can end it.
    ASSERT_TRUE(log.waitStarted(1));
    gone.request_stop();
    ASSERT_TRUE(log.waitStopped(1));
    ASSERT_TRUE(answers.wait("gone"));
    EXPECT_FALSE(answers.get("gone").frame);
    auto statistics = pool.statistics();
    EXPECT_EQ(statistics.inFlight, 0);
    EXPECT_EQ(statistics.activeDecodes, 0);

    // A new request for the key starts a new decode.
    ask(pool, "again", "/m/a.mov", 7);
    // The cancelled decode still counts, so the new one is the second start.
    ASSERT_TRUE(log.waitStarted(2));
    log.release(7);
    ASSERT_TRUE(answers.wait("again"));
    EXPECT_TRUE(answers.get("again").frame);
    EXPECT_EQ(pool.statistics().decodesStarted, 2);
}

TEST_F(MomentFramePoolTest, OneOfTwoWaitersGoingAwayKeepsTheDecodeForBoth) {
    MomentFramePool pool(factory());
    std::stop_source gone;
    ask(pool, "gone", "/m/a.mov", 8, gone.get_token());
    ask(pool, "kept", "/m/a.mov", 8);
    ASSERT_TRUE(log.waitStarted(1));
    gone.request_stop();
    // The cancellation reaches the pool before the release does.
    EXPECT_EQ(pool.statistics().inFlight, 1);
    log.release(8);
    ASSERT_TRUE(answers.wait("kept"));
    ASSERT_TRUE(answers.wait("gone"));
    EXPECT_TRUE(answers.get("kept").frame);
    // The cancelled waiter is not answered early: it stays attached and gets the frame along with
    // the other.
    EXPECT_TRUE(answers.get("gone").frame);
    EXPECT_TRUE(log.stopped.empty());
}

TEST_F(MomentFramePoolTest, ARequestStoppedBeforeItArrivesGetsNothingAndStartsNothing) {
    MomentFramePool pool(factory());
    std::stop_source stop;
    stop.request_stop();
    ask(pool, "early", "/m/a.mov", 1, stop.get_token());
    ASSERT_TRUE(answers.wait("early"));
    EXPECT_FALSE(answers.get("early").frame);
    const auto statistics = pool.statistics();
    EXPECT_EQ(statistics.decodesStarted, 0);
    // The request is turned away before a generator is made for its file.
    EXPECT_TRUE(statistics.generatorOrder.empty());
}

TEST_F(MomentFramePoolTest, TheGeneratorsOfTheEightMostRecentFilesAreKept) {
    MomentFramePool pool(factory());
    const auto file = [](int i) { return "/m/file" + std::to_string(i) + ".mov"; };
    for (int i = 1; i <= 10; ++i) {
        // Released ahead and awaited one by one, the requests use files 1 to 10 in strict order,
        // so 1 and 2 are the ones dropped.
        log.release(i);
        ask(pool, "r" + std::to_string(i), file(i), i);
        ASSERT_TRUE(answers.wait("r" + std::to_string(i)));
    }
    std::vector<std::string> expected;
    for (int i = 3; i <= 10; ++i) expected.push_back(file(i));
    EXPECT_EQ(pool.statistics().generatorOrder, expected);
    EXPECT_EQ(log.made.size(), 10u);

    // A kept file is reused and becomes the most recent; a forgotten one is made again.
    log.release(30);
    ask(pool, "again3", file(3), 30);
    ASSERT_TRUE(answers.wait("again3"));
    EXPECT_EQ(log.made.size(), 10u);
    EXPECT_EQ(pool.statistics().generatorOrder.back(), file(3));
    log.release(10.5);
    ask(pool, "again1", file(1), 10.5);
    ASSERT_TRUE(answers.wait("again1"));
    EXPECT_EQ(log.made.size(), 11u);
    // After file 3 was reused the order was 4 to 10, then 3. Making file 1 again pushes out 4,
    // which leaves 5 in front.
    EXPECT_EQ(pool.statistics().generatorOrder.front(), file(5));

    // Forgetting them all leaves a decode in flight alone.
    ask(pool, "inflight", file(2), 99);
    // Ten decodes from the loop, two from the "again" requests, and this one.
    ASSERT_TRUE(log.waitStarted(13));
    pool.removeAllGenerators();
    EXPECT_TRUE(pool.statistics().generatorOrder.empty());
    log.release(99);
    ASSERT_TRUE(answers.wait("inflight"));
    EXPECT_TRUE(answers.get("inflight").frame);
}

TEST_F(MomentFramePoolTest, APoolThatGoesAwayAnswersEveryWaiterWithNothing) {
    auto pool = std::make_unique<MomentFramePool>(factory());
    for (int i = 1; i <= 5; ++i) ask(*pool, "r" + std::to_string(i), "/m/a.mov", i);
    ASSERT_TRUE(log.waitStarted(3));
    pool.reset();
    for (int i = 1; i <= 5; ++i) {
        // has() does not wait: every answer must have arrived before the destructor returns, for
        // the three held decodes as well as the two still queued.
        ASSERT_TRUE(answers.has("r" + std::to_string(i)));
        EXPECT_FALSE(answers.get("r" + std::to_string(i)).frame);
    }
}

}  // namespace
}  // namespace tovrin

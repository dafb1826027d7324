#include "Tovrin/core/future_continuation.h"

#include <QCoreApplication>
#include <QPromise>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

namespace tovrin {
namespace {

void ensureCoreApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "tovrin_core_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// A promise finished by a worker thread the way a background task ends.
std::shared_ptr<QPromise<int>> finishedFromWorker(QObject* context, int value) {
    auto promise = std::make_shared<QPromise<int>>();
    promise->start();
    std::thread([context, promise, value] {
        promise->addResult(value);
        finishOnThreadOf(context, promise);
    }).join();
    return promise;
}

TEST(FinishOnThreadOf, AWorkersFinishWaitsForTheContextsThreadWhereTheContinuationRunsOnce) {
    ensureCoreApplication();
    QObject context;
    auto promise = finishedFromWorker(&context, 7);
    QFuture<int> future = promise->future();
    promise.reset();
    // The worker is gone, the future still open: a continuation attached here cannot meet a finish under way.
    EXPECT_FALSE(future.isFinished());
    int runs = 0;
    QThread* ranOn = nullptr;
    auto continued = future
                         .then(&context,
                               [&](int value) {
                                   ++runs;
                                   ranOn = QThread::currentThread();
                                   EXPECT_EQ(value, 7);
                                   return QtFuture::makeReadyFuture();
                               })
                         .unwrap();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(future.isFinished());
    EXPECT_TRUE(continued.isFinished());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ranOn, context.thread());
}

TEST(FinishOnThreadOf, OnTheContextsThreadItFinishesAtOnceAndAGoneContextCancels) {
    ensureCoreApplication();
    auto here = std::make_shared<QPromise<int>>();
    here->start();
    QObject context;
    finishOnThreadOf(&context, here);
    EXPECT_TRUE(here->future().isFinished());

    QFuture<int> dropped;
    {
        QObject going;
        dropped = finishedFromWorker(&going, 1)->future();
    }
    EXPECT_TRUE(dropped.isFinished());
    EXPECT_TRUE(dropped.isCanceled());
}

constexpr int kRaceRounds = 300;

// kRaceRounds rounds of a worker that adds 1 and ends its promise with FINISH
// while this thread attaches a continuation with ATTACH (given the future,
// returning the continuation's); each round waits for the continuation.
template <class Finish, class Attach>
void raceAttachAgainstFinish(Finish finish, Attach attach) {
    for (int round = 0; round < kRaceRounds; ++round) {
        auto promise = std::make_shared<QPromise<int>>();
        promise->start();
        QFuture<int> future = promise->future();
        std::atomic<bool> go = false;
        std::thread worker([&go, promise = std::move(promise), &finish] {
            while (!go.load()) std::this_thread::yield();
            promise->addResult(1);
            finish(promise);
        });
        go = true;
        auto continued = attach(future);
        worker.join();
        while (!continued.isFinished()) QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
}

// The attach races the worker's end; each continuation must run exactly once.
TEST(FinishOnThreadOf, ContinuationsAttachedWhileWorkersFinishRunOnce) {
    ensureCoreApplication();
    QObject context;
    int runs = 0;
    raceAttachAgainstFinish([&](const std::shared_ptr<QPromise<int>>& promise) { finishOnThreadOf(&context, promise); },
                            [&](QFuture<int>& future) {
                                return future
                                    .then(&context,
                                          [&](int) {
                                              ++runs;
                                              return QtFuture::makeReadyFuture();
                                          })
                                    .unwrap();
                            });
    EXPECT_EQ(runs, kRaceRounds);
}

// The worker's answer finishes on the application's thread only, so a
// continuation attached there as the work ends runs once, there.
TEST(LaunchFutureForMainThread, TheAnswerFinishesOnTheApplicationsThread) {
    ensureCoreApplication();
    TaskLauncher launcher(2);
    auto answer = launchFutureForMainThread<int>(launcher, "test.answer", [](std::stop_token) { return 7; });
    while (answer.resultCount() == 0) std::this_thread::yield();
    EXPECT_FALSE(answer.isFinished());  // until the application's thread takes its turn
    QThread* ranOn = nullptr;
    auto next = answer.then(QtFuture::Launch::Sync, [&](int value) {
        ranOn = QThread::currentThread();
        return value + 1;
    });
    while (!next.isFinished()) QCoreApplication::processEvents();
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(next.result(), 8);

    auto failed = launchFutureForMainThread<int>(launcher, "test.failure",
                                                 [](std::stop_token) -> int { throw std::runtime_error("broken"); });
    while (!failed.isFinished()) QCoreApplication::processEvents();
    EXPECT_THROW(failed.waitForFinished(), std::runtime_error);

    constexpr int kRounds = 300;
    int runs = 0;
    for (int round = 0; round < kRounds; ++round) {
        auto quick = launchFutureForMainThread<int>(launcher, "test.quick", [](std::stop_token) { return 1; });
        auto counted = quick.then(QtFuture::Launch::Sync, [&](int) { ++runs; });
        while (!counted.isFinished()) QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, kRounds);
}

// then(context, f)'s moments and answers, without its faults.
TEST(ThenOn, RunsWhenAndAsThenWouldOnTheContextsThread) {
    ensureCoreApplication();
    QObject context;

    // Already finished, on the context's thread: at once.
    int seen = 0;
    auto doubled = thenOn(QtFuture::makeReadyFuture(21), &context, [&](int value) { seen = value; return value * 2; });
    EXPECT_EQ(seen, 21);
    ASSERT_TRUE(doubled.isFinished());
    EXPECT_EQ(doubled.result(), 42);

    // Finished later on the context's thread: inside finish().
    QPromise<void> later;
    later.start();
    bool ran = false;
    auto after = thenOn(later.future(), &context, [&] { ran = true; });
    EXPECT_FALSE(ran);
    later.finish();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(after.isFinished());

    // Finished by a worker: posted to the context's thread, once.
    auto fromWorker = std::make_shared<QPromise<int>>();
    fromWorker->start();
    QThread* ranOn = nullptr;
    int runs = 0;
    auto posted = thenOn(fromWorker->future(), &context, [&](QFuture<int> done) {
        ++runs;
        ranOn = QThread::currentThread();
        return done.result() + 1;
    });
    std::thread([fromWorker] {
        fromWorker->addResult(4);
        fromWorker->finish();
    }).join();
    EXPECT_EQ(runs, 0);
    while (!posted.isFinished()) QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ranOn, context.thread());
    EXPECT_EQ(posted.result(), 5);
}

TEST(ThenOn, CancellationsAndExceptionsReachTheResultAsWithThen) {
    ensureCoreApplication();
    QObject context;
    const auto failed = [] {
        QPromise<int> promise;
        promise.start();
        promise.setException(std::make_exception_ptr(std::runtime_error("broken")));
        promise.finish();
        return promise.future();
    };
    const auto cancelled = [] {
        QPromise<int> promise;
        promise.start();
        promise.future().cancel();
        promise.finish();
        return promise.future();
    };

    bool ran = false;
    auto fromValue = thenOn(failed(), &context, [&](int) { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_THROW(fromValue.waitForFinished(), std::runtime_error);

    // Taking the future, f sees the exception and may answer anyway.
    auto caught = thenOn(failed(), &context, [](QFuture<int> done) {
        try {
            done.waitForFinished();
        } catch (const std::runtime_error&) {
            return -1;
        }
        return 0;
    });
    EXPECT_EQ(caught.result(), -1);

    for (bool takesFuture : {false, true}) {
        SCOPED_TRACE(takesFuture);
        ran = false;
        QFuture<void> result = takesFuture ? thenOn(cancelled(), &context, [&](QFuture<int>) { ran = true; })
                                           : thenOn(cancelled(), &context, [&](int) { ran = true; });
        EXPECT_FALSE(ran);
        EXPECT_TRUE(result.isFinished());
        EXPECT_TRUE(result.isCanceled());
    }

    // What f throws is the result's.
    auto throwing = thenOn(QtFuture::makeReadyFuture(1), &context, [](int) -> int { throw std::logic_error("no"); });
    EXPECT_THROW(throwing.waitForFinished(), std::logic_error);
}

// then() asserts here in a debug build; f must not run on the gone object.
TEST(ThenOn, AContextGoneBeforeTheFutureEndsDropsFAndCancels) {
    ensureCoreApplication();
    for (bool fromWorker : {false, true}) {
        SCOPED_TRACE(fromWorker);
        auto promise = std::make_shared<QPromise<int>>();
        promise->start();
        bool ran = false;
        QFuture<void> result;
        {
            QObject going;
            result = thenOn(promise->future(), &going, [&](int) { ran = true; });
        }
        const auto finish = [promise] {
            promise->addResult(3);
            promise->finish();
        };
        if (fromWorker) std::thread(finish).join();
        else finish();
        QCoreApplication::processEvents();
        EXPECT_FALSE(ran);
        EXPECT_TRUE(result.isFinished());
        EXPECT_TRUE(result.isCanceled());
    }

    // Gone after the worker finished but before the posted call ran.
    auto promise = std::make_shared<QPromise<int>>();
    promise->start();
    bool ran = false;
    QFuture<void> result;
    {
        QObject going;
        result = thenOn(promise->future(), &going, [&](int) { ran = true; });
        std::thread([promise] {
            promise->addResult(3);
            promise->finish();
        }).join();
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(result.isCanceled());
}

// The attach races the worker's finish; f runs exactly once each time.
TEST(ThenOn, ContinuationsAttachedWhileWorkersFinishRunOnce) {
    ensureCoreApplication();
    QObject context;
    int runs = 0;
    raceAttachAgainstFinish([](const std::shared_ptr<QPromise<int>>& promise) { promise->finish(); },
                            [&](QFuture<int>& future) { return thenOn(future, &context, [&](int) { ++runs; }); });
    EXPECT_EQ(runs, kRaceRounds);
}

}  // namespace
}  // namespace tovrin

#include "Tovrin/core/future_continuation.h"

#include <QCoreApplication>
#include <QPromise>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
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

// The attach races the worker's end; each continuation must run exactly once.
TEST(FinishOnThreadOf, ContinuationsAttachedWhileWorkersFinishRunOnce) {
    ensureCoreApplication();
    QObject context;
    constexpr int kRounds = 300;
    int runs = 0;
    for (int round = 0; round < kRounds; ++round) {
        auto promise = std::make_shared<QPromise<int>>();
        promise->start();
        QFuture<int> future = promise->future();
        std::atomic<bool> go = false;
        std::thread worker([&go, promise = std::move(promise), &context] {
            while (!go.load()) std::this_thread::yield();
            promise->addResult(1);
            finishOnThreadOf(&context, promise);
        });
        go = true;
        auto continued = future.then(&context, [&](int) {
                                   ++runs;
                                   return QtFuture::makeReadyFuture();
                               })
                             .unwrap();
        worker.join();
        while (!continued.isFinished()) QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, kRounds);
}

}  // namespace
}  // namespace tovrin

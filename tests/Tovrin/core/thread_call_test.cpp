/*
 * Tests postWhileAlive, which hands a function to a QObject from another thread and must drop it
 * if the object is gone by the time it would run. The main thread owns and deletes the objects and
 * runs the queued calls through processEvents, while worker threads only post.
 */
#include "Tovrin/core/thread_call.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVariant>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace tovrin {
namespace {

// Creates the application once per process and leaves an existing one alone. argc and argv are
// static because QCoreApplication keeps referring to them.
void ensureApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "tovrin_core_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// A worker posts to whichever object is current while the main thread keeps
// destroying them: a post that saw an object alive must never reach it dead.
TEST(PostWhileAlive, AWorkerPostingWhileTheObjectIsDestroyedReachesOnlyLiveObjects) {
    ensureApplication();
    std::mutex mutex;
    QPointer<QObject> current;  // guarded by mutex
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    std::thread worker([&] {
        while (!stop.load()) {
            QPointer<QObject> target;
            {
                std::lock_guard lock(mutex);
                target = current;
            }
            postWhileAlive(target, [](QObject& object) { object.setProperty("reached", true); });
            posted.fetch_add(1);
        }
    });
    int reached = 0;
    for (int round = 0; round < 300; ++round) {
        auto* object = new QObject;
        {
            std::lock_guard lock(mutex);
            current = object;
        }
        // One post may already have copied the previous target, but the second must have started
        // after current changed. Waiting for two therefore ensures that a call for this object was
        // posted before events are processed.
        const int before = posted.load();
        while (posted.load() < before + 2) std::this_thread::yield();
        QCoreApplication::processEvents();
        reached += object->property("reached").toBool() ? 1 : 0;
        delete object;  // races the worker's next post
        QCoreApplication::processEvents();
    }
    stop.store(true);
    worker.join();
    QCoreApplication::processEvents();
    // Guards against a test that passes because no call arrived at all.
    EXPECT_GT(reached, 0);
}

TEST(PostWhileAlive, NothingRunsForAnObjectGoneBeforeTheLoopTurns) {
    ensureApplication();
    auto* object = new QObject;
    bool ran = false;
    // Joining before the delete fixes the order: the post is finished, but its function has not
    // run when the object dies.
    std::thread([guarded = QPointer<QObject>(object), &ran] {
        postWhileAlive(guarded, [&ran](QObject&) { ran = true; });
    }).join();
    delete object;
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);

    // A pointer that was null from the start must be ignored as well.
    std::thread([&ran] { postWhileAlive(QPointer<QObject>(), [&ran](QObject&) { ran = true; }); }).join();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace tovrin

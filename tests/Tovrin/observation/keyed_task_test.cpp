#include "Tovrin/observation/keyed_task.h"

#include "tests/support/wait_deadline.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tovrin {
namespace {

// Gates the work per key: each run waits until its key is released, or
// until stop is requested (then it throws CancellationError).
class Gates {
public:
    std::string run(const std::string& key, const std::stop_token& stop) {
        std::unique_lock lock(m_mutex);
        ++m_started[key];
        m_changed.notify_all();
        std::stop_callback wake(stop, [this] {
            std::lock_guard inner(m_mutex);
            m_changed.notify_all();
        });
        m_changed.wait(lock, [&] { return m_released.contains(key) || (m_honourStop && stop.stop_requested()); });
        if (!m_released.contains(key)) {
            ++m_cancelled;
            m_changed.notify_all();
            throw CancellationError();
        }
        return "result of " + key;
    }
    void release(const std::string& key) {
        std::lock_guard lock(m_mutex);
        m_released.insert({key, true});
        m_changed.notify_all();
    }
    // Waits (bounded) until `key` has started `times` times.
    bool waitStarted(const std::string& key, int times = 1) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, test::eventWait(), [&] { return m_started[key] >= times; });
    }
    bool waitCancelled(int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, test::eventWait(), [&] { return m_cancelled >= count; });
    }
    // A worker that ignores stop requests, like one stuck in a blocking call.
    void ignoreStop() { m_honourStop = false; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, int> m_started;
    std::map<std::string, bool> m_released;
    int m_cancelled = 0;
    bool m_honourStop = true;
};

// Runs the event loop until `done` or 5 s pass; true when done.
bool runUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bound.start(5000);
    while (!done() && bound.isActive()) loop.processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

struct Fixture {
    Gates gates;
    TaskLauncher launcher{1};  // one worker: runs finish in start order
    QObject owner;
    std::vector<std::string> applied;
    std::unique_ptr<KeyedTask<std::string, std::string>> task = std::make_unique<KeyedTask<std::string, std::string>>(
        &owner, launcher, "keyed-test",
        [this](const std::string& key, std::stop_token stop) { return gates.run(key, stop); },
        [this](const std::string&, std::string result) { applied.push_back(std::move(result)); });
};

TEST(KeyedTask, AResultWhoseKeyChangedMidFlightIsNeverApplied) {
    Fixture f;
    f.gates.ignoreStop();
    f.task->setKey("a");
    EXPECT_TRUE(f.applied.empty());
    f.task->appear();
    ASSERT_TRUE(f.gates.waitStarted("a"));
    const auto first = f.task->generation();
    f.task->setKey("b");  // cancels a (which does not notice) and queues b
    EXPECT_GT(f.task->generation(), first);
    f.gates.release("a");  // a finishes with a result nobody wants
    ASSERT_TRUE(f.gates.waitStarted("b"));
    f.gates.release("b");
    ASSERT_TRUE(runUntil([&] { return !f.applied.empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.applied, std::vector<std::string>{"result of b"});
}

TEST(KeyedTask, AppearingStartsAnEqualKeyKeepsTheRunAndDisappearingCancels) {
    Fixture f;
    f.task->setKey("a");
    f.task->appear();
    ASSERT_TRUE(f.gates.waitStarted("a"));
    const auto generation = f.task->generation();
    f.task->setKey("a");
    EXPECT_EQ(f.task->generation(), generation);
    f.task->disappear();
    ASSERT_TRUE(f.gates.waitCancelled(1));
    f.gates.release("a");
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.applied.empty());

    // Appearing again runs it again and applies.
    f.task->appear();
    ASSERT_TRUE(f.gates.waitStarted("a", 2));
    ASSERT_TRUE(runUntil([&] { return !f.applied.empty(); }));
    EXPECT_EQ(f.applied, std::vector<std::string>{"result of a"});
}

TEST(KeyedTask, ShowAndHideEventsOfTheViewDriveItAndAGoneOwnerGetsNothing) {
    Fixture f;
    f.gates.ignoreStop();
    QObject view;
    f.task->followAppearance(&view);
    f.task->setKey("a");
    QEvent show(QEvent::Show);
    QCoreApplication::sendEvent(&view, &show);
    EXPECT_TRUE(f.task->isAppeared());
    ASSERT_TRUE(f.gates.waitStarted("a"));
    QEvent hide(QEvent::Hide);
    QCoreApplication::sendEvent(&view, &hide);
    EXPECT_FALSE(f.task->isAppeared());

    // A result for an owner that has gone is dropped.
    auto owner = std::make_unique<QObject>();
    std::vector<std::string> late;
    KeyedTask<std::string, std::string> orphan(
        owner.get(), f.launcher, "orphan", [&](const std::string& key, std::stop_token stop) { return f.gates.run(key, stop); },
        [&](const std::string&, std::string result) { late.push_back(result); });
    orphan.setKey("b");
    orphan.appear();
    f.gates.release("a");
    ASSERT_TRUE(f.gates.waitStarted("b"));
    owner.reset();
    f.gates.release("b");
    // A third run queued behind b proves b's answer was posted first.
    f.task->setKey("c");
    f.task->appear();
    f.gates.release("c");
    ASSERT_TRUE(runUntil([&] { return !f.applied.empty(); }));
    EXPECT_EQ(f.applied, std::vector<std::string>{"result of c"});
    EXPECT_TRUE(late.empty());

    // A task that goes before its view is not reached by the view's events.
    QObject longLived;
    {
        KeyedTask<std::string, std::string> shortLived(&longLived, f.launcher, "short",
                                                       [](const std::string& key, std::stop_token) { return key; },
                                                       [](const std::string&, std::string) {});
        shortLived.followAppearance(&longLived);
    }
    QEvent again(QEvent::Show);
    QCoreApplication::sendEvent(&longLived, &again);  // under ASan, a use after free if the watcher stayed
    EXPECT_TRUE(longLived.children().isEmpty());
}

}  // namespace
}  // namespace tovrin

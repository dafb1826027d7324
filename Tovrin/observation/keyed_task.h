#pragma once
// Work a view starts when it appears, restarts when its key changes and
// cancels when it disappears; the result is applied on the main thread only
// while the key and generation it started with are still current and the
// owner is alive.
//
//   KeyedTask<QString, Thumbnail> thumbnail(view, launcher, "thumbnail",
//       [](const QString& path, std::stop_token stop) { return renderThumbnail(path, stop); },
//       [view](const QString&, Thumbnail t) { view->show(t); });
//   thumbnail.followAppearance(view);     // Show starts it, Hide cancels it
//   thumbnail.setKey(item.path());         // a different key cancels and restarts
//
// The work runs on the launcher's threads and must not touch the owner; it
// may throw CancellationError when it sees the stop request. Any other
// exception goes to the failure handler (on the main thread), under the same
// currency check as a result.

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovrin {

// Calls back when a watched object is shown or hidden (QEvent::Show/Hide).
class AppearanceWatcher final : public QObject {
public:
    AppearanceWatcher(QObject* watched, std::function<void(bool shown)> changed)
        : QObject(watched), m_changed(std::move(changed)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent()) {
            if (event->type() == QEvent::Show) m_changed(true);
            if (event->type() == QEvent::Hide) m_changed(false);
        }
        return false;
    }

private:
    std::function<void(bool)> m_changed;
};

template <typename Key, typename Result>
class KeyedTask {
public:
    using Work = std::function<Result(const Key&, std::stop_token)>;
    using Apply = std::function<void(const Key&, Result)>;
    using Failure = std::function<void(const Key&, std::exception_ptr)>;

    // `owner` is the object the results are for; none is applied once it is gone.
    KeyedTask(QObject* owner, TaskLauncher& launcher, std::string name, Work work, Apply apply)
        : m_launcher(launcher), m_name(std::move(name)), m_work(std::move(work)),
          m_state(std::make_shared<State>()) {
        m_state->owner = owner;
        m_state->apply = std::move(apply);
    }
    ~KeyedTask() {
        // A view that outlives the task (or hides while being destroyed)
        // must not reach it.
        for (const QPointer<AppearanceWatcher>& watcher : m_watchers) delete watcher.data();
        cancelRunning();
    }
    KeyedTask(const KeyedTask&) = delete;
    KeyedTask& operator=(const KeyedTask&) = delete;

    void setFailureHandler(Failure failure) { m_state->failure = std::move(failure); }

    // Appears with the current key (if any): starts unless already running.
    void appear() {
        if (m_state->appeared) return;
        m_state->appeared = true;
        if (m_state->key) start();
    }
    void disappear() {
        if (!m_state->appeared) return;
        m_state->appeared = false;
        ++m_state->generation;
        cancelRunning();
    }
    // An equal key changes nothing; a different one restarts the work while
    // the view is shown.
    void setKey(Key key) {
        if (m_state->key && *m_state->key == key) return;
        m_state->key = std::move(key);
        if (m_state->appeared) start();
    }
    // Forgets the key and cancels the running work; its result is never
    // applied. The next setKey starts afresh, even with the old key.
    void clear() {
        m_state->key.reset();
        ++m_state->generation;
        cancelRunning();
    }
    // Starts again with the same key (a refresh the user asked for).
    void restart() {
        if (m_state->appeared && m_state->key) start();
    }
    // Shown starts, hidden cancels.
    void followAppearance(QObject* view) {
        m_watchers.emplace_back(new AppearanceWatcher(view, [this](bool shown) { shown ? appear() : disappear(); }));
    }

    bool isAppeared() const { return m_state->appeared; }
    bool isRunning() const { return m_running && !m_handle.isFinished(); }
    const std::optional<Key>& key() const { return m_state->key; }
    // Grows with every start and disappearance.
    std::uint64_t generation() const { return m_state->generation; }

private:
    struct State {
        QPointer<QObject> owner;
        Apply apply;
        Failure failure;
        std::optional<Key> key;
        bool appeared = false;
        std::uint64_t generation = 0;

        bool isCurrent(std::uint64_t started, const Key& startedKey) const {
            return owner && appeared && generation == started && key && *key == startedKey;
        }
    };

    void cancelRunning() {
        if (m_running) m_handle.cancel();
        m_running = false;
    }

    void start() {
        cancelRunning();
        const std::uint64_t generation = ++m_state->generation;
        std::weak_ptr<State> weak = m_state;
        m_running = true;
        m_handle = m_launcher.launch(m_name, [weak, generation, key = *m_state->key, work = m_work](std::stop_token stop) {
            std::optional<Result> result;
            std::exception_ptr failure;
            try {
                result.emplace(work(key, stop));
            } catch (const CancellationError&) {
                return;
            } catch (...) {
                failure = std::current_exception();
            }
            if (stop.stop_requested()) return;
            // qApp lives longer than any owner; the currency check runs on
            // the main thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak, generation, key, result = std::move(result), failure]() mutable {
                    const auto state = weak.lock();
                    if (!state || !state->isCurrent(generation, key)) return;
                    if (failure) {
                        if (state->failure) state->failure(key, failure);
                    } else {
                        state->apply(key, std::move(*result));
                    }
                },
                Qt::QueuedConnection);
        });
    }

    TaskLauncher& m_launcher;
    std::string m_name;
    Work m_work;
    std::shared_ptr<State> m_state;
    TaskHandle m_handle;
    bool m_running = false;
    std::vector<QPointer<AppearanceWatcher>> m_watchers;
};

}  // namespace tovrin

#pragma once
// A login-item service that answers as the test says, with its script shared
// with the test so it outlives the model that owns the service: the status
// it reports, what a registration or removal leaves and whether it fails,
// and, when told to hold, changes that finish only when the test answers.
// Also the bounded waits for a change to end on the event loop.

#include "Tovrin/intelligenceruntime/agentlifecycle/background_intelligence_settings_model.h"

#include "tests/support/wait_deadline.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QPromise>
#include <QSignalSpy>
#include <QTimer>

#include <cerrno>
#include <functional>
#include <memory>
#include <vector>

namespace tovrin::test {

struct BackgroundServiceScript {
    using Status = BackgroundIntelligenceServiceStatus;
    struct Answer {
        Status leaves = Status::on;  // the status after the change, failed or not
        bool fails = false;
    };

    Status current = Status::off;
    Answer onRegister{Status::on, false};
    Answer onUnregister{Status::off, false};
    bool holds = false;  // changes wait for answerHeld()
    int registers = 0;
    int unregisters = 0;
    int opens = 0;
    std::vector<std::function<void()>> held;

    // Finishes the changes held so far, oldest first.
    void answerHeld() {
        auto answers = std::move(held);
        held.clear();
        for (auto& answer : answers) answer();
    }
};

class ScriptedBackgroundService final : public BackgroundIntelligenceServiceProviding {
public:
    explicit ScriptedBackgroundService(std::shared_ptr<BackgroundServiceScript> script) : m_script(std::move(script)) {}

    BackgroundIntelligenceServiceStatus status() const override { return m_script->current; }
    QFuture<BackgroundIntelligenceServiceOutcome> registerItem() override {
        ++m_script->registers;
        return change(m_script->onRegister);
    }
    QFuture<BackgroundIntelligenceServiceOutcome> unregisterItem() override {
        ++m_script->unregisters;
        return change(m_script->onUnregister);
    }
    void openLoginItemsSettings() override { ++m_script->opens; }

private:
    QFuture<BackgroundIntelligenceServiceOutcome> change(BackgroundServiceScript::Answer answer) {
        auto promise = std::make_shared<QPromise<BackgroundIntelligenceServiceOutcome>>();
        promise->start();
        std::weak_ptr<BackgroundServiceScript> script = m_script;
        auto finish = [script, answer, promise] {
            if (auto alive = script.lock()) alive->current = answer.leaves;
            promise->addResult(answer.fails ? BackgroundIntelligenceServiceOutcome(
                                                  AgentLoginItemError{AgentLoginItemError::Kind::cannotWriteEntry, EACCES})
                                            : std::nullopt);
            promise->finish();
        };
        if (m_script->holds)
            m_script->held.push_back(std::move(finish));
        else
            finish();
        return promise->future();
    }

    std::shared_ptr<BackgroundServiceScript> m_script;
};

inline std::unique_ptr<BackgroundIntelligenceSettingsModel> scriptedModel(const std::shared_ptr<BackgroundServiceScript>& script) {
    return std::make_unique<BackgroundIntelligenceSettingsModel>(std::make_unique<ScriptedBackgroundService>(script));
}

// Runs the event loop until the future has finished, up to the bound.
inline bool awaitFinished(const QFuture<void>& future, int boundMs = eventWaitMs()) {
    if (future.isFinished()) return true;
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(boundMs, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    loop.exec();
    return future.isFinished();
}

// Runs the event loop until the model's change is over, up to the bound.
inline bool awaitIdle(BackgroundIntelligenceSettingsModel& model, int boundMs = eventWaitMs()) {
    if (!model.isChanging()) return true;
    QSignalSpy changed(&model, &BackgroundIntelligenceSettingsModel::isChangingChanged);
    while (model.isChanging())
        if (!changed.wait(boundMs)) return false;
    return true;
}

}  // namespace tovrin::test

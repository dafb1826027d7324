#pragma once
// Bound operations for controller tests: every asynchronous call is held in
// a queue until the test answers it (or answered at once by an auto-answer
// the test sets), every call is logged by name in order, and the enabled
// folders and missing media are plain fields.
//
//   test::ScriptedWatchOperations ops;
//   MomentWatchController controller(ops.operations());
//   controller.load();
//   ASSERT_TRUE(test::runUntil([&] { return ops.loads.size() == 1; }));
//   ops.takeLoad().reply.resolve({record});
//   ASSERT_TRUE(test::runUntil([&] { return !controller.orderedIDs().empty(); }));
//
// Main thread only (the controller calls its operations there). The
// operations hold the scripted state weakly: calls made after it is gone
// are dropped unanswered.

#include "Tovrin/momentwatch/controller/moment_watch_controller.h"

#include "tests/support/wait_deadline.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace tovrin::test {

// Runs the event loop until done() holds or the bound passes; true when it holds.
inline bool runUntil(const std::function<bool()>& done, int boundMs = eventWaitMs()) {
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bound.start(boundMs);
    while (!done() && bound.isActive()) loop.processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

// Delivers every event already posted (replies are queued, never direct).
inline void drainEvents() {
    for (int turn = 0; turn < 8; ++turn) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A fake steady clock for the debounced refresh: sleeps wait until the test
// advances the clock past their deadline.
class FakeDelayTimer final : public MomentWatchDelayTimer {
public:
    struct Sleep {
        std::chrono::nanoseconds deadline;
        std::stop_token stop;
        std::function<void()> fire;
    };
    struct Clock {
        std::chrono::nanoseconds now{0};
        std::vector<Sleep> sleeps;   // in the order they began
        std::vector<std::chrono::nanoseconds> requested;  // every delay asked for
    };

    explicit FakeDelayTimer(std::shared_ptr<Clock> clock) : m_clock(std::move(clock)) {}

    void sleep(std::chrono::nanoseconds delay, std::stop_token stop, std::function<void()> fire) override {
        m_clock->requested.push_back(delay);
        m_clock->sleeps.push_back({m_clock->now + delay, std::move(stop), std::move(fire)});
    }

    // Moves the clock on and fires, in deadline order, every sleep due and not stopped.
    static void advance(Clock& clock, std::chrono::nanoseconds by) {
        clock.now += by;
        for (;;) {
            auto due = clock.sleeps.end();
            for (auto it = clock.sleeps.begin(); it != clock.sleeps.end(); ++it) {
                if (it->deadline <= clock.now && (due == clock.sleeps.end() || it->deadline < due->deadline)) due = it;
            }
            if (due == clock.sleeps.end()) return;
            Sleep sleep = std::move(*due);
            clock.sleeps.erase(due);
            if (!sleep.stop.stop_requested()) sleep.fire();
        }
    }
    // Sleeps neither fired nor stopped.
    static std::size_t waiting(const Clock& clock) {
        std::size_t count = 0;
        for (const auto& sleep : clock.sleeps) count += sleep.stop.stop_requested() ? 0 : 1;
        return count;
    }

private:
    std::shared_ptr<Clock> m_clock;
};

// Whole milliseconds are exact both as seconds since 1970 and since 2001.
inline SystemTime at(double seconds1970) {
    return SystemTime(std::chrono::round<SystemTime::duration>(std::chrono::duration<double>(seconds1970)));
}

// A valid definition with the given folders and query.
inline MomentWatchDefinition watchDefinition(const std::string& name, std::vector<std::string> paths = {"/media/talks"},
                                             const std::string& query = "budget", Uuid id = Uuid::random(),
                                             double updated = 1'700'000'000) {
    std::vector<MomentWatchScope> scopes;
    for (const auto& path : paths) scopes.emplace_back(path);
    return MomentWatchDefinition(id, name, std::move(scopes), TranscriptMomentRule(2, 1, query),
                                 MomentResultPolicy(2, 3, 1), at(1'700'000'000), at(updated));
}

// One Moment of the media file at path, from start to end seconds.
inline MomentMatch moment(const std::string& path, double start = 0, double end = 5) {
    MomentMatch match;
    match.mediaPath = path;
    match.directoryPath = std::filesystem::path(path).parent_path().string();
    match.interval = MomentInterval(start, end);
    return match;
}

class ScriptedWatchOperations {
public:
    using EnabledPaths = MomentWatchBoundOperations::EnabledPaths;
    using Records = MomentWatchBoundOperations::Records;

    struct LoadCall {
        std::stop_token stop;
        MomentWatchReply<Records> reply;
    };
    struct PageCall {
        MomentWatchDefinition definition;
        EnabledPaths enabled;
        MomentPageRequest request;
        std::stop_token stop;
        MomentWatchReply<MomentPage> reply;
    };
    struct SummaryCall {
        MomentWatchDefinition definition;
        EnabledPaths enabled;
        std::stop_token stop;
        MomentWatchReply<MomentWatchExactSummary> reply;
    };
    struct PrepareCall {
        MomentWatchDefinition definition;
        MomentWatchReply<MomentWatchDefinition> reply;
    };
    // One call of a store mutation: name is "create", "update", "rename",
    // "duplicate", "delete", "deleteStoredRecord" or "reorder".
    struct StoreCall {
        std::string name;
        std::optional<MomentWatchDefinition> definition;  // create, update
        std::optional<Uuid> id;                           // rename, duplicate, delete
        std::string text;                                 // rename's name, deleteStoredRecord's id
        std::vector<std::string> storageIDs;              // reorder
        MomentWatchDone done;
        MomentWatchReply<MomentWatchDefinition> duplicated;  // duplicate only
    };

    struct State {
        std::deque<LoadCall> loads;
        std::deque<PageCall> pages;
        std::deque<SummaryCall> summaries;
        std::deque<PrepareCall> prepares;
        std::deque<StoreCall> stores;
        std::vector<std::string> log;  // every call's name, in call order
        EnabledPaths enabled;
        std::set<std::string> missingMedia;  // isMediaReachable answers false for these
        int enabledReads = 0;

        // Auto-answers: when set, a call is answered at once (on the main
        // thread, before the operation returns) instead of being queued.
        std::function<MomentPage(const PageCall&)> autoPage;
        std::function<MomentWatchExactSummary(const SummaryCall&)> autoSummary;
        std::function<MomentWatchDefinition(const MomentWatchDefinition&)> autoPrepare;
        // Returns the error to fail with, or null to succeed.
        std::function<std::exception_ptr(const StoreCall&)> autoStore;
    };

    ScriptedWatchOperations() : m_state(std::make_shared<State>()) {}

    State& state() const { return *m_state; }
    State* operator->() const { return m_state.get(); }

    // Answers every store call at once with success, and prepares every
    // definition unchanged: the common setting of command tests.
    void answerStoreAndPrepareAtOnce() {
        m_state->autoStore = [](const StoreCall&) { return std::exception_ptr(); };
        m_state->autoPrepare = [](const MomentWatchDefinition& definition) { return definition; };
    }

    LoadCall takeLoad() { return take(m_state->loads); }
    PageCall takePage() { return take(m_state->pages); }
    SummaryCall takeSummary() { return take(m_state->summaries); }
    PrepareCall takePrepare() { return take(m_state->prepares); }
    StoreCall takeStore() { return take(m_state->stores); }

    MomentWatchBoundOperations operations() const {
        std::weak_ptr<State> weak = m_state;
        MomentWatchBoundOperations ops;
        ops.loadRecords = [weak](std::stop_token stop, MomentWatchReply<Records> reply) {
            if (auto s = weak.lock()) {
                s->log.push_back("loadRecords");
                s->loads.push_back({std::move(stop), std::move(reply)});
            }
        };
        ops.evaluatePage = [weak](const MomentWatchDefinition& definition, const EnabledPaths& enabled,
                                  const MomentPageRequest& request, std::stop_token stop,
                                  MomentWatchReply<MomentPage> reply) {
            auto s = weak.lock();
            if (!s) return;
            s->log.push_back("evaluatePage");
            PageCall call{definition, enabled, request, std::move(stop), std::move(reply)};
            if (s->autoPage) {
                call.reply.settle([&] { return s->autoPage(call); });
            } else {
                s->pages.push_back(std::move(call));
            }
        };
        ops.evaluateSummary = [weak](const MomentWatchDefinition& definition, const EnabledPaths& enabled,
                                     std::stop_token stop, MomentWatchReply<MomentWatchExactSummary> reply) {
            auto s = weak.lock();
            if (!s) return;
            s->log.push_back("evaluateSummary");
            SummaryCall call{definition, enabled, std::move(stop), std::move(reply)};
            if (s->autoSummary) {
                call.reply.settle([&] { return s->autoSummary(call); });
            } else {
                s->summaries.push_back(std::move(call));
            }
        };
        ops.prepareDefinition = [weak](const MomentWatchDefinition& definition,
                                       MomentWatchReply<MomentWatchDefinition> reply) {
            auto s = weak.lock();
            if (!s) return;
            s->log.push_back("prepareDefinition");
            if (s->autoPrepare) {
                reply.settle([&] { return s->autoPrepare(definition); });
            } else {
                s->prepares.push_back({definition, std::move(reply)});
            }
        };
        ops.enabledDirectoryPaths = [weak] {
            auto s = weak.lock();
            if (!s) return EnabledPaths();
            ++s->enabledReads;
            return s->enabled;
        };
        ops.isMediaReachable = [weak](const std::string& path) {
            auto s = weak.lock();
            return !s || s->missingMedia.count(path) == 0;
        };
        ops.createDefinition = [weak](const MomentWatchDefinition& definition, MomentWatchDone done) {
            StoreCall call;
            call.name = "create";
            call.definition = definition;
            call.done = std::move(done);
            record(weak, std::move(call));
        };
        ops.updateDefinition = [weak](const MomentWatchDefinition& definition, MomentWatchDone done) {
            StoreCall call;
            call.name = "update";
            call.definition = definition;
            call.done = std::move(done);
            record(weak, std::move(call));
        };
        ops.renameDefinition = [weak](const Uuid& id, const std::string& name, MomentWatchDone done) {
            StoreCall call;
            call.name = "rename";
            call.id = id;
            call.text = name;
            call.done = std::move(done);
            record(weak, std::move(call));
        };
        ops.duplicateDefinition = [weak](const Uuid& id, MomentWatchReply<MomentWatchDefinition> reply) {
            StoreCall call;
            call.name = "duplicate";
            call.id = id;
            call.duplicated = std::move(reply);
            record(weak, std::move(call));
        };
        ops.deleteDefinition = [weak](const Uuid& id, MomentWatchDone done) {
            StoreCall call;
            call.name = "delete";
            call.id = id;
            call.done = std::move(done);
            record(weak, std::move(call));
        };
        ops.deleteStoredRecord = [weak](const std::string& storageID, MomentWatchDone done) {
            StoreCall call;
            call.name = "deleteStoredRecord";
            call.text = storageID;
            call.done = std::move(done);
            record(weak, std::move(call));
        };
        ops.reorderDefinitions = [weak](const std::vector<std::string>& ids, MomentWatchDone done) {
            StoreCall call;
            call.name = "reorder";
            call.storageIDs = ids;
            call.done = std::move(done);
            record(weak, std::move(call));
        };
        return ops;
    }

    // Succeeds a held store call (duplicate answers the given definition).
    static void succeed(StoreCall& call, std::optional<MomentWatchDefinition> duplicate = std::nullopt) {
        if (call.name == "duplicate") {
            if (duplicate) call.duplicated.resolve(*duplicate);
            else call.duplicated.fail(std::make_exception_ptr(std::runtime_error("no duplicate scripted")));
        } else {
            call.done.resolve(std::monostate{});
        }
    }
    static void fail(StoreCall& call, std::exception_ptr error) {
        if (call.name == "duplicate") call.duplicated.fail(error);
        else call.done.fail(error);
    }

private:
    template <typename Call>
    static Call take(std::deque<Call>& calls) {
        if (calls.empty()) throw std::logic_error("no call is held");
        Call call = std::move(calls.front());
        calls.pop_front();
        return call;
    }

    static void record(const std::weak_ptr<State>& weak, StoreCall call) {
        auto s = weak.lock();
        if (!s) return;
        s->log.push_back(call.name);
        if (s->autoStore) {
            std::exception_ptr error = s->autoStore(call);
            if (error) fail(call, error);
            else succeed(call);
        } else {
            s->stores.push_back(std::move(call));
        }
    }

    std::shared_ptr<State> m_state;
};

}  // namespace tovrin::test

#pragma once
// Worker lifecycles whose hooks are recorded in order (and whose quiesce can
// be made to fail) before they call the real ones: what tests and tovrin-dev
// watch the intelligence owner through.
//
//   auto log = std::make_shared<test::HookLog>();
//   workers = test::wrapped(std::move(workers), log);   // log->calls: {"transcription", "kick", ""}, ...
//   log->quiesceFailures["transcription"] = 1;           // its next quiesce fails once
//
// Main thread only, as the hooks are.

#include "Tovrin/intelligenceruntime/intelligence_worker_lifecycle.h"

#include <QFuture>
#include <QPromise>

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovrin::test {

// One call of a wrapped hook: the worker, the hook, and its argument.
struct HookCall {
    std::string worker;
    std::string hook;
    std::string detail;
    friend bool operator==(const HookCall&, const HookCall&) = default;
};
inline std::ostream& operator<<(std::ostream& out, const HookCall& call) {
    return out << call.worker << "." << call.hook << (call.detail.empty() ? "" : "(" + call.detail + ")");
}

struct HookLog {
    std::vector<HookCall> calls;
    // Quiesce failures still to come, by worker.
    std::map<std::string, int> quiesceFailures;
    std::map<std::string, int> quiesceCount;
    // Reconciled folders too (off by default: they arrive on their own).
    bool recordsReconcile = false;

    std::vector<HookCall> named(const std::string& hook) const {
        std::vector<HookCall> out;
        for (const auto& call : calls)
            if (call.hook == hook) out.push_back(call);
        return out;
    }
};

inline std::vector<IntelligenceWorkerLifecycle> wrapped(std::vector<IntelligenceWorkerLifecycle> workers,
                                                        std::shared_ptr<HookLog> log) {
    for (auto& worker : workers) {
        const auto id = worker.capabilityID;
        worker.start = [log, id, inner = worker.start] {
            log->calls.push_back({id, "start", ""});
            return inner();
        };
        worker.kick = [log, id, inner = worker.kick] {
            log->calls.push_back({id, "kick", ""});
            inner();
        };
        worker.handleEnvironmentEvent = [log, id, inner = worker.handleEnvironmentEvent](const DeviceEnvironmentEvent& e) {
            log->calls.push_back({id, "event", toJson(e).value("event", "")});
            return inner(e);
        };
        worker.reconcile = [log, id, inner = worker.reconcile](const std::string& root) {
            if (log->recordsReconcile) log->calls.push_back({id, "reconcile", root});
            return inner ? inner(root) : QtFuture::makeReadyFuture();
        };
        worker.yield = [log, id, inner = worker.yield](IntelligenceDeferralReason reason) {
            log->calls.push_back({id, "yield", rawValue(reason)});
            inner(reason);
        };
        worker.quiesce = [log, id, inner = worker.quiesce]() -> QFuture<void> {
            ++log->quiesceCount[id];
            log->calls.push_back({id, "quiesce", ""});
            // A failing worker has not quiesced at all: it may still be running.
            if (log->quiesceFailures[id] > 0) {
                --log->quiesceFailures[id];
                QPromise<void> promise;
                promise.start();
                promise.setException(std::make_exception_ptr(std::runtime_error("the worker could not quiesce")));
                promise.finish();
                return promise.future();
            }
            return inner();
        };
    }
    return workers;
}

// What the workers, in that order, are told of one device event: every event
// hook, every yield when it gives a reason, every kick.
inline std::vector<HookCall> eventCalls(const std::vector<std::string>& order, const DeviceEnvironmentEvent& event,
                                        const std::optional<std::string>& yield) {
    std::vector<HookCall> calls;
    const auto name = toJson(event).value("event", "");
    for (const auto& id : order) calls.push_back({id, "event", name});
    if (yield)
        for (const auto& id : order) calls.push_back({id, "yield", *yield});
    for (const auto& id : order) calls.push_back({id, "kick", ""});
    return calls;
}

}  // namespace tovrin::test

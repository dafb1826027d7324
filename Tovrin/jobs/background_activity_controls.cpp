// The user's controls and the services' answers to them.
#include "Tovrin/jobs/background_activity_center.h"

namespace tovrin {
namespace {

// These phases stand in the record from the request on, until the service answers with a phase of
// its own.
constexpr const char* kCancellingPhase = "Cancelling\u2026";
constexpr const char* kPausingPhase = "Pausing\u2026";
constexpr const char* kResumingPhase = "Resuming\u2026";
constexpr const char* kSkippingPhase = "Skipping current file\u2026";
constexpr const char* kPrioritizingPhase = "Prioritizing\u2026";

}  // namespace

// Shared path of the cancel, pause, resume and skip requests: look up, check, change, call, save.
// With no active record, a refused check or no handler of that kind, it returns with nothing
// changed and nothing saved.
template <typename Check, typename Change>
void BackgroundActivityCenter::requestOnActive(const Uuid& id, HandlerKind kind, Check check, Change change) {
    const auto* record = activeRecord(id);
    if (!record || !check(*record) || !has(kind, id)) return;
    // The flag is withdrawn before the handler runs, so a re-entrant or second
    // request finds nothing to do; the handler is copied because it may end
    // the job and so drop its own table entry.
    const Handler call = handler(kind, id);
    changeFirst(id, change);
    call();
    // Saving comes last so that whatever the handler changed before it returned is in this
    // snapshot too.
    saveHistory();
}

void BackgroundActivityCenter::requestCancel(const Uuid& id) {
    requestOnActive(
        id, HandlerKind::cancel,
        [](const BackgroundActivityRecord& r) {
            // Any active state but cancelling qualifies, so a pausing or paused job can be
            // cancelled as well. The state test stops a second request even if canCancel has been
            // set again.
            return r.state != BackgroundActivityState::cancelling && r.capabilities.canCancel;
        },
        [](BackgroundActivityRecord& r) {
            r.state = BackgroundActivityState::cancelling;
            r.phase = kCancellingPhase;
            r.capabilities.canCancel = false;
        });
}

// Takes the job only as far as pausing. The service then calls confirmPause once it has really
// stopped, or returnToRunning if it goes on working.
void BackgroundActivityCenter::requestPause(const Uuid& id) {
    requestOnActive(
        id, HandlerKind::pause,
        [](const BackgroundActivityRecord& r) {
            return r.state == BackgroundActivityState::running && r.capabilities.canPause;
        },
        [](BackgroundActivityRecord& r) {
            r.state = BackgroundActivityState::pausing;
            r.phase = kPausingPhase;
            r.capabilities.canPause = false;
        });
}

void BackgroundActivityCenter::requestResume(const Uuid& id) {
    // Looked up before the change, so the lambda needs only a bool. Pausing cleared canPause, and
    // it may come back only if a pause handler is there to serve it.
    const bool pausable = has(HandlerKind::pause, id);
    requestOnActive(
        id, HandlerKind::resume,
        [](const BackgroundActivityRecord& r) {
            return r.state == BackgroundActivityState::paused && r.capabilities.canResume;
        },
        [pausable](BackgroundActivityRecord& r) {
            // There is no state between paused and running, so the job counts as running before
            // the handler has done anything. A later confirmResume finds it no longer paused and
            // does nothing.
            r.state = BackgroundActivityState::running;
            r.phase = kResumingPhase;
            r.capabilities.canResume = false;
            r.capabilities.canPause = pausable;
        });
}

void BackgroundActivityCenter::requestSkipCurrent(const Uuid& id) {
    requestOnActive(
        id, HandlerKind::skipCurrent,
        [](const BackgroundActivityRecord& r) {
            // canSkipCurrent is optional, and comparing with true makes an empty value count as
            // not offered.
            return r.state == BackgroundActivityState::running && r.capabilities.canSkipCurrent == true;
        },
        [](BackgroundActivityRecord& r) {
            r.phase = kSkippingPhase;
            // The job keeps running, so emptying the offer is what blocks a second skip of the
            // same file. setSkipCurrentAvailable offers it again.
            r.capabilities.canSkipCurrent.reset();
        });
}

void BackgroundActivityCenter::requestRetry(const Uuid& id) {
    // A failed job has ended, so the lookup takes any record with this id and the state is tested
    // here instead.
    const auto* record = firstRecord(id);
    if (!record || record->state != BackgroundActivityState::failed || !record->capabilities.canRetry ||
        !has(HandlerKind::retry, id))
        return;
    const Handler call = handler(HandlerKind::retry, id);
    // The old record goes before the handler runs. In the other order, a new job that the handler
    // starts under the same id would be erased with it.
    eraseAll(id);
    forget(HandlerKind::retry, id);
    saveHistory();
    call();
}

// A deferred job gives up its record and handler, since the handler starts it afresh. An active
// one keeps both and only loses the offer. A job in any other state is left alone, without a save
// or a call.
void BackgroundActivityCenter::requestRunNow(const Uuid& id) {
    const auto* record = firstRecord(id);
    if (!record || record->capabilities.canRunNow != true || !has(HandlerKind::runNow, id)) return;
    const Handler call = handler(HandlerKind::runNow, id);
    // Tested before isActive, so a deferred record is erased whatever isActive says of it.
    if (record->state == BackgroundActivityState::deferred) {
        eraseAll(id);
        forget(HandlerKind::runNow, id);
    } else if (record->isActive()) {
        // The handler stays in its table here, so setRunNowAvailable can make the offer again
        // later.
        changeFirst(id, [](BackgroundActivityRecord& r) {
            r.capabilities.canRunNow.reset();
            r.phase = kPrioritizingPhase;
        });
    } else {
        return;
    }
    // Saved before the call, unlike in requestOnActive, so the removal or withdrawal is handed
    // over even if the handler saves nothing itself.
    saveHistory();
    call();
}

void BackgroundActivityCenter::confirmPause(const Uuid& id, std::string phase) {
    const auto* record = activeRecord(id);
    // Only a pausing job can be confirmed. If the user cancelled in the meantime the state is
    // cancelling, and a late confirmation must not turn it into paused.
    if (!record || record->state != BackgroundActivityState::pausing) return;
    const bool resumable = has(HandlerKind::resume, id);
    changeFirst(id, [&](BackgroundActivityRecord& r) {
        r.state = BackgroundActivityState::paused;
        r.phase = std::move(phase);
        r.progress.reset();
        // Resuming is offered only with a handler behind it. canPause needs no change, as
        // requestPause has already cleared it.
        r.capabilities.canResume = resumable;
    });
    saveHistory();
}

void BackgroundActivityCenter::confirmResume(const Uuid& id, std::string phase) {
    const auto* record = activeRecord(id);
    // Serves a job that the service itself resumes from paused; in any other state the answer is
    // ignored.
    if (!record || record->state != BackgroundActivityState::paused) return;
    const bool pausable = has(HandlerKind::pause, id);
    changeFirst(id, [&](BackgroundActivityRecord& r) {
        r.state = BackgroundActivityState::running;
        r.phase = std::move(phase);
        r.capabilities.canResume = false;
        r.capabilities.canPause = pausable;
    });
    saveHistory();
}

// Takes back a pause or cancel that the service did not carry out.
void BackgroundActivityCenter::returnToRunning(const Uuid& id, std::string phase) {
    const auto* record = activeRecord(id);
    if (!record ||
        (record->state != BackgroundActivityState::pausing && record->state != BackgroundActivityState::cancelling))
        return;
    // The offers are worked out from the handlers now registered, not from what the record held
    // before the request.
    const bool cancellable = has(HandlerKind::cancel, id);
    const bool pausable = has(HandlerKind::pause, id);
    changeFirst(id, [&](BackgroundActivityRecord& r) {
        r.state = BackgroundActivityState::running;
        r.phase = std::move(phase);
        r.capabilities.canCancel = cancellable;
        r.capabilities.canPause = pausable;
    });
    saveHistory();
}

// For a pause the service starts without a request: running goes straight to paused. Unlike
// confirmPause it keeps the progress, and it must clear canPause itself because no request has
// done so.
void BackgroundActivityCenter::markPaused(const Uuid& id, std::string phase) {
    const auto* record = activeRecord(id);
    if (!record || record->state != BackgroundActivityState::running) return;
    const bool resumable = has(HandlerKind::resume, id);
    changeFirst(id, [&](BackgroundActivityRecord& r) {
        r.state = BackgroundActivityState::paused;
        r.phase = std::move(phase);
        r.capabilities.canPause = false;
        r.capabilities.canResume = resumable;
    });
    saveHistory();
}

// Makes the same change as requestCancel but asks neither canCancel nor a handler, because the
// service is already stopping the job.
void BackgroundActivityCenter::markCancelling(const Uuid& id) {
    const auto* record = activeRecord(id);
    if (!record || record->state == BackgroundActivityState::cancelling) return;
    changeFirst(id, [](BackgroundActivityRecord& r) {
        r.state = BackgroundActivityState::cancelling;
        r.phase = kCancellingPhase;
        r.capabilities.canCancel = false;
    });
    saveHistory();
}

bool BackgroundActivityCenter::attachPauseControls(const Uuid& id, std::string phase, Handler pause, Handler resume,
                                                   Handler retry) {
    const auto* record = activeRecord(id);
    if (!record || record->state != BackgroundActivityState::running) return false;
    changeFirst(id, [&](BackgroundActivityRecord& r) {
        r.phase = std::move(phase);
        r.progress.reset();
        // Every earlier offer falls back to its default here. The cancel, skip and run-now
        // handlers stay in their tables, so returnToRunning and the setters below can still offer
        // them again.
        r.capabilities = BackgroundActivityCapabilities{};
        r.capabilities.canPause = true;
    });
    const std::pair<HandlerKind, Handler*> given[] = {
        {HandlerKind::pause, &pause}, {HandlerKind::resume, &resume}, {HandlerKind::retry, &retry}};
    // An empty handler removes the entry of its kind, so no handler from an earlier phase of the
    // job can be called by mistake.
    for (const auto& [kind, h] : given) {
        if (*h)
            table(kind)[id] = std::move(*h);
        else
            forget(kind, id);
    }
    saveHistory();
    return true;
}

void BackgroundActivityCenter::setSkipCurrentAvailable(const Uuid& id, bool available) {
    if (!activeRecord(id)) return;
    // The service's wish counts only with a handler behind it. A refused offer is stored as empty,
    // never as false.
    const bool offer = available && has(HandlerKind::skipCurrent, id);
    changeFirst(id, [offer](BackgroundActivityRecord& r) {
        r.capabilities.canSkipCurrent = offer ? std::optional<bool>(true) : std::nullopt;
    });
}

void BackgroundActivityCenter::setRunNowAvailable(const Uuid& id, bool available) {
    if (!activeRecord(id)) return;
    // Same rule as for skipping: without a run-now handler the offer stays empty even when
    // available is true.
    const bool offer = available && has(HandlerKind::runNow, id);
    changeFirst(id, [offer](BackgroundActivityRecord& r) {
        r.capabilities.canRunNow = offer ? std::optional<bool>(true) : std::nullopt;
    });
}

void BackgroundActivityCenter::withdrawRunNow(const Uuid& id) {
    // The handler goes even when no record has this id, and ended jobs lose the offer too.
    // setRunNowAvailable cannot bring it back until a handler is registered again.
    forget(HandlerKind::runNow, id);
    if (!firstRecord(id)) return;
    changeFirst(id, [](BackgroundActivityRecord& r) { r.capabilities.canRunNow.reset(); });
}

}  // namespace tovrin

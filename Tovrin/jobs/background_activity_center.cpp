/*
 * Keeps the list of background jobs in memory and turns calls from the services into record
 * changes, observer notifications and history saves. Changes made after loading work on a copy of
 * the list and pass it to assign, which swaps it in and tells observers only if it differs.
 * Handlers and throttling state sit beside the records in maps keyed by job id, so code that
 * settles or removes a job must also clear the matching entries. A job enters through start or
 * startPaused, is updated while active and leaves through finish, whereas recordDeferred adds one
 * that has already ended. Observers run inside assign, so a method has to be ready for calls back
 * into the centre from that point on.
 */
#include "Tovrin/jobs/background_activity_center.h"

#include "Tovrin/core/failure_reporter.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace tovrin {
namespace {

std::optional<double> largest(std::initializer_list<std::optional<double>> values) {
    std::optional<double> best;
    for (const auto& value : values)
        if (value && (!best || *value > *best)) best = value;
    return best;
}

// Bounds reported progress to 0 through 1, so 1.7 becomes 1.0 and -0.2 becomes 0.0. NaN has to
// become empty here: every comparison with it is false, so once largest had picked it as best, no
// real number could replace it.
std::optional<double> clamped(std::optional<double> progress) {
    if (!progress) return std::nullopt;
    if (std::isnan(*progress)) return std::nullopt;
    return std::clamp(*progress, 0.0, 1.0);
}

// A job's new record as it starts, or as its deferral is recorded.
BackgroundActivityRecord newRecord(const Uuid& id, BackgroundActivityKind kind, std::string title,
                                   std::optional<std::string> magnitude, SystemTime startedAt,
                                   BackgroundActivityState state) {
    BackgroundActivityRecord record;
    record.id = id;
    record.kind = kind;
    record.title = std::move(title);
    record.magnitude = std::move(magnitude);
    record.startedAt = startedAt;
    record.state = state;
    return record;
}

// The job's earlier record, and a deferred record of the same kind and title,
// make way for its new one.
void dropReplacedRecords(std::vector<BackgroundActivityRecord>& records, const Uuid& id, BackgroundActivityKind kind,
                         const std::string& title) {
    std::erase_if(records, [&](const BackgroundActivityRecord& r) {
        return r.id == id || (r.state == BackgroundActivityState::deferred && r.kind == kind && r.title == title);
    });
}

}  // namespace

// A limit below 1 counts as 1 and a negative interval as 0, which turns throttling off for a clock
// that does not run backwards. An empty progressNow falls back to the system clock, so
// updateProgress can call it unchecked.
BackgroundActivityCenter::BackgroundActivityCenter(std::optional<std::filesystem::path> historyFile, int historyLimit,
                                                   SystemTime launchDate, Clock progressNow,
                                                   double minimumProgressUpdateIntervalSeconds,
                                                   Environment environment)
    : m_historyLimit(std::max(1, historyLimit)),
      m_historyFile(std::move(historyFile)),
      m_progressNow(progressNow ? std::move(progressNow) : Clock([] { return std::chrono::system_clock::now(); })),
      m_minimumIntervalSeconds(std::max(0.0, minimumProgressUpdateIntervalSeconds)),
      m_environment(std::move(environment)) {
    // Reads the members, not the parameters, which have been moved from by now.
    std::vector<BackgroundActivityRecord> loaded = loadHistory(m_historyFile, m_environment);

    bool changed = false;
    for (auto& record : loaded)
        if (recoverLoadedRecord(record, launchDate)) changed = true;

    // A deferral is superseded by a later success of the same work, and only
    // the newest deferral of each kind and title is kept.
    using Pair = std::pair<BackgroundActivityKind, std::string>;
    // The first pass only gathers facts, because a success or a newer deferral may stand later in
    // the list than the deferral it replaces.
    std::map<Pair, SystemTime> latestSuccess;
    std::map<Pair, std::size_t> keptDeferral;
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        const auto& record = loaded[i];
        const Pair pair{record.kind, record.title};
        if (record.state == BackgroundActivityState::succeeded) {
            auto [it, inserted] = latestSuccess.emplace(pair, record.settleTime());
            if (!inserted && record.settleTime() > it->second) it->second = record.settleTime();
        } else if (record.state == BackgroundActivityState::deferred) {
            auto [it, inserted] = keptDeferral.emplace(pair, i);
            // With equal settle times the deferral that comes first in the list stays.
            if (!inserted && record.settleTime() > loaded[it->second].settleTime()) it->second = i;
        }
    }
    std::vector<BackgroundActivityRecord> kept;
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        const auto& record = loaded[i];
        if (record.state == BackgroundActivityState::deferred) {
            const Pair pair{record.kind, record.title};
            const auto success = latestSuccess.find(pair);
            // A tie counts as superseded. With a success settled at 15, a deferral from 10 or 15
            // goes and one from 20 stays, provided it is the newest of its pair.
            const bool superseded = success != latestSuccess.end() && success->second >= record.settleTime();
            // The at call cannot miss, since the first pass entered a pair for every deferred
            // record. keptDeferral holds indexes into loaded, so loaded must keep its order and
            // size until this loop ends.
            if (superseded || keptDeferral.at(pair) != i) {
                changed = true;
                continue;
            }
        }
        // The reference named record points at the element moved from here, so nothing may read it
        // after this line.
        kept.push_back(std::move(loaded[i]));
    }
    m_records = std::move(kept);
    trimHistory();
    if (changed) saveHistory();
}

std::vector<BackgroundActivityRecord> BackgroundActivityCenter::activeRecords() const {
    std::vector<BackgroundActivityRecord> out;
    for (const auto& record : m_records)
        if (record.isActive()) out.push_back(record);
    std::stable_sort(out.begin(), out.end(), precedesInActiveOrder);
    return out;
}

std::vector<BackgroundActivityRecord> BackgroundActivityCenter::settledRecords() const {
    std::vector<BackgroundActivityRecord> out;
    for (const auto& record : m_records)
        if (!record.isActive()) out.push_back(record);
    std::stable_sort(out.begin(), out.end(), precedesInSettledOrder);
    return out;
}

int BackgroundActivityCenter::addObserver(std::function<void()> observer) {
    // Tokens only count up and are not reused, so removing an old token twice cannot take away a
    // later observer.
    const int token = m_nextObserverToken++;
    m_observers.emplace(token, std::move(observer));
    return token;
}

void BackgroundActivityCenter::removeObserver(int token) { m_observers.erase(token); }

void BackgroundActivityCenter::setRecordDidSettle(std::function<void(const BackgroundActivityRecord&)> callback) {
    m_recordDidSettle = std::move(callback);
}

void BackgroundActivityCenter::notify() {
    // An observer may add or remove observers while we walk them.
    const auto observers = m_observers;
    // Because this walks the copy, an observer removed during the round is still called in it if
    // its turn had not come, and one added is first called at the next change.
    for (const auto& [token, observer] : observers)
        if (observer) observer();
}

// The new list is in place before observers run, so they read the new state. Replacing it
// invalidates pointers obtained from firstRecord or activeRecord.
void BackgroundActivityCenter::assign(std::vector<BackgroundActivityRecord> records) {
    if (records == m_records) return;
    m_records = std::move(records);
    notify();
}

// The pointer leads into m_records and is good only until the list is next replaced. Use it for
// checks, and make changes through changeFirst, since writing through it would notify nobody.
BackgroundActivityRecord* BackgroundActivityCenter::firstRecord(const Uuid& id) {
    for (auto& record : m_records)
        if (record.id == id) return &record;
    return nullptr;
}

BackgroundActivityRecord* BackgroundActivityCenter::activeRecord(const Uuid& id) {
    auto* record = firstRecord(id);
    return record && record->isActive() ? record : nullptr;
}

// Editing a copy leaves the old list for assign to compare with. If the id is unknown, change is
// not called and the equal list causes no notification.
void BackgroundActivityCenter::changeFirst(const Uuid& id,
                                           const std::function<void(BackgroundActivityRecord&)>& change) {
    auto records = m_records;
    for (auto& record : records) {
        if (record.id == id) {
            change(record);
            break;
        }
    }
    assign(std::move(records));
}

void BackgroundActivityCenter::eraseAll(const Uuid& id) {
    auto records = m_records;
    std::erase_if(records, [&](const BackgroundActivityRecord& r) { return r.id == id; });
    assign(std::move(records));
}

// Without this, a job started again under the same id could have its first update held back by the
// earlier run's publication time, or inherit that run's pending progress.
void BackgroundActivityCenter::forgetProgress(const Uuid& id) {
    m_lastProgressPublication.erase(id);
    m_pendingProgress.erase(id);
}

std::map<Uuid, BackgroundActivityCenter::Handler>& BackgroundActivityCenter::table(HandlerKind kind) {
    switch (kind) {
    case HandlerKind::cancel: return m_cancelHandlers;
    case HandlerKind::pause: return m_pauseHandlers;
    case HandlerKind::resume: return m_resumeHandlers;
    case HandlerKind::retry: return m_retryHandlers;
    case HandlerKind::runNow: return m_runNowHandlers;
    case HandlerKind::skipCurrent: return m_skipCurrentHandlers;
    }
    // Reached only by a value outside the enumerators; the switch covers all of them.
    return m_cancelHandlers;
}

// An entry holding an empty function counts as no handler.
bool BackgroundActivityCenter::has(HandlerKind kind, const Uuid& id) {
    auto& handlers = table(kind);
    auto it = handlers.find(id);
    return it != handlers.end() && it->second;
}

// Returns a copy, which stays callable after the entry is erased or replaced, and an empty
// function when there is no entry.
BackgroundActivityCenter::Handler BackgroundActivityCenter::handler(HandlerKind kind, const Uuid& id) {
    auto& handlers = table(kind);
    auto it = handlers.find(id);
    return it == handlers.end() ? Handler{} : it->second;
}

void BackgroundActivityCenter::forget(HandlerKind kind, const Uuid& id) { table(kind).erase(id); }

void BackgroundActivityCenter::report(const TovrinFailure& failure) const { reportWith(m_environment, failure); }

// Static, with the environment passed in, so that code without a centre object can report too.
void BackgroundActivityCenter::reportWith(const Environment& environment, const TovrinFailure& failure) {
    if (environment.report)
        environment.report(failure);
    else
        reportFailure(failure, TovrinErrorArea::jobs);
}

void BackgroundActivityCenter::start(const Uuid& id, BackgroundActivityKind kind, std::string title,
                                     std::optional<std::string> magnitude, std::optional<std::string> phase,
                                     SystemTime startedAt, BackgroundActivityHandlers handlers) {
    if (auto* existing = firstRecord(id)) {
        // An active job keeps its record and handlers; the second start is ignored whole. A
        // settled one may be started again under its id.
        if (existing->isActive()) return;
        // Retry and Run Now are the handlers finish can leave behind. They go first because the
        // loop below stores only non-empty handlers, so an old one would otherwise survive when
        // the new run brings none.
        forget(HandlerKind::retry, id);
        forget(HandlerKind::runNow, id);
        forgetProgress(id);
    }
    auto records = m_records;
    // Must come before newRecord, which moves title away.
    dropReplacedRecords(records, id, kind, title);
    BackgroundActivityRecord record =
        newRecord(id, kind, std::move(title), std::move(magnitude), startedAt, BackgroundActivityState::running);
    record.phase = std::move(phase);
    // The flags are read while handlers is still intact; the loop below moves the functions out.
    record.capabilities.canCancel = static_cast<bool>(handlers.cancel);
    record.capabilities.canPause = static_cast<bool>(handlers.pause);
    records.push_back(std::move(record));

    const std::pair<HandlerKind, Handler*> given[] = {
        {HandlerKind::cancel, &handlers.cancel}, {HandlerKind::pause, &handlers.pause},
        {HandlerKind::resume, &handlers.resume}, {HandlerKind::retry, &handlers.retry},
        {HandlerKind::runNow, &handlers.runNow}, {HandlerKind::skipCurrent, &handlers.skipCurrent}};
    for (const auto& [kindOfHandler, h] : given)
        if (*h) table(kindOfHandler)[id] = std::move(*h);
    // The handlers are stored before this, so an observer reacting to the new record already finds
    // them in place.
    assign(std::move(records));
    saveHistory();
}

void BackgroundActivityCenter::startPaused(const Uuid& id, BackgroundActivityKind kind, std::string title,
                                           std::optional<std::string> magnitude, std::string phase,
                                           SystemTime startedAt, Handler resume) {
    // Stricter than start: a settled record with this id blocks the call as well.
    if (firstRecord(id)) return;
    auto records = m_records;
    BackgroundActivityRecord record =
        newRecord(id, kind, std::move(title), std::move(magnitude), startedAt, BackgroundActivityState::paused);
    record.phase = std::move(phase);
    record.capabilities.canResume = true;
    records.push_back(std::move(record));
    if (resume) m_resumeHandlers[id] = std::move(resume);
    assign(std::move(records));
    saveHistory();
}

// The record enters the list with its end time set and does not go through finish, so the
// recordDidSettle callback is not called for it.
void BackgroundActivityCenter::recordDeferred(const Uuid& id, BackgroundActivityKind kind, std::string title,
                                              std::optional<std::string> magnitude, SystemTime startedAt,
                                              SystemTime endedAt, std::string message) {
    auto records = m_records;
    // A record with the same id goes whatever its state, active ones included.
    dropReplacedRecords(records, id, kind, title);
    BackgroundActivityRecord record =
        newRecord(id, kind, std::move(title), std::move(magnitude), startedAt, BackgroundActivityState::deferred);
    record.endedAt = endedAt;
    record.message = std::move(message);
    records.push_back(std::move(record));
    assign(std::move(records));
    forget(HandlerKind::runNow, id);
    trimHistory();
    saveHistory();
}

// An update within the interval is held, and its progress joins the next one published. With an
// interval of 2 seconds, 0.2 at second 0 is published, 0.5 at second 1 is held, and 0.3 at second
// 2.5 publishes 0.5, the largest of the three.
void BackgroundActivityCenter::updateProgress(const Uuid& id, std::optional<std::string> phase,
                                              std::optional<double> progress) {
    const auto* record = activeRecord(id);
    // Once cancelling, a job ignores late reports, so they cannot overwrite its phase.
    if (!record || record->state == BackgroundActivityState::cancelling) return;
    progress = clamped(progress);
    const SystemTime now = m_progressNow();
    const auto last = m_lastProgressPublication.find(id);
    if (last != m_lastProgressPublication.end() &&
        std::chrono::duration<double>(now - last->second).count() < m_minimumIntervalSeconds) {
        auto pending = m_pendingProgress.find(id);
        const std::optional<double> pendingProgress =
            pending == m_pendingProgress.end() ? std::nullopt : pending->second.progress;
        // The newest phase replaces the held one, while progress keeps the largest value so far.
        // An update without progress therefore loses nothing.
        m_pendingProgress[id] = {std::move(phase), largest({record->progress, pendingProgress, progress})};
        return;
    }
    // Copied out before the entry is erased below.
    std::optional<double> pendingProgress;
    if (auto pending = m_pendingProgress.find(id); pending != m_pendingProgress.end())
        pendingProgress = pending->second.progress;
    // The time is noted before changeFirst, because an observer called from there may report
    // progress again and must be measured against this publication.
    m_lastProgressPublication[id] = now;
    m_pendingProgress.erase(id);
    changeFirst(id, [&](BackgroundActivityRecord& r) {
        r.phase = std::move(phase);
        r.progress = largest({r.progress, pendingProgress, progress});
    });
}

void BackgroundActivityCenter::setTranscriptionOutcomes(const Uuid& id,
                                                        const std::vector<TranscriptionItemOutcome>& outcomes,
                                                        std::int64_t totalCount) {
    // Asks for any record, not just an active one, so outcomes can still be set after the job has
    // settled.
    if (!firstRecord(id)) return;
    // Keeps the last outcomes: of 250, the first 150 are skipped and 100 stay.
    const std::size_t skip = outcomes.size() > kOutcomeLimit ? outcomes.size() - kOutcomeLimit : 0;
    changeFirst(id, [&](BackgroundActivityRecord& r) {
        r.transcriptionOutcomes = std::vector<TranscriptionItemOutcome>(outcomes.begin() + skip, outcomes.end());
        // The total is never below the number of outcomes passed in, counted before the cut: 250
        // outcomes with a totalCount of 0 give 250.
        r.transcriptionOutcomeTotalCount = std::max(totalCount, static_cast<std::int64_t>(outcomes.size()));
    });
}

void BackgroundActivityCenter::setPartialOutputPaths(const Uuid& id, std::vector<std::string> paths) {
    if (!activeRecord(id)) return;
    changeFirst(id, [&](BackgroundActivityRecord& r) {
        if (paths.empty())
            r.partialOutputPaths.reset();
        else
            r.partialOutputPaths = std::move(paths);
    });
    // Saved at once because the next launch learns from the history file which partial files an
    // unfinished job left.
    saveHistory();
}

void BackgroundActivityCenter::finish(const Uuid& id, BackgroundActivityState state,
                                      std::optional<std::string> message,
                                      std::optional<std::string> recoverySuggestion,
                                      std::optional<BackgroundActivityFailure> failure,
                                      std::vector<BackgroundActivityOutput> outputs, SystemTime endedAt) {
    // A second finish for the same job stops here, so the first result stands and the callback
    // runs once per settling.
    if (!isSettled(state) || !activeRecord(id)) return;
    // Retry is offered only after a failure and Run Now only after a deferral, and only if the
    // handler is held.
    const bool retry = state == BackgroundActivityState::failed && has(HandlerKind::retry, id);
    const bool runNow = state == BackgroundActivityState::deferred && has(HandlerKind::runNow, id);
    BackgroundActivityRecord settled;
    changeFirst(id, [&](BackgroundActivityRecord& r) {
        r.state = state;
        r.phase.reset();
        // Success shows full progress even if the last report was lower; any other ending clears
        // it.
        r.progress = state == BackgroundActivityState::succeeded ? std::optional<double>(1.0) : std::nullopt;
        r.endedAt = endedAt;
        r.message = std::move(message);
        r.recoverySuggestion = std::move(recoverySuggestion);
        r.failure = std::move(failure);
        r.outputs = std::move(outputs);
        r.capabilities.canCancel = false;
        r.capabilities.canPause = false;
        r.capabilities.canResume = false;
        r.capabilities.canRetry = retry;
        r.capabilities.canRunNow = runNow ? std::optional<bool>(true) : std::nullopt;
        r.capabilities.canSkipCurrent.reset();
        // Looks at r.outputs because the parameter was moved from above.
        r.capabilities.canRevealOutput = !r.outputs.empty();
        // The copy is taken inside the change, since observers or the trim below may alter or drop
        // the record before the callback gets it.
        settled = r;
    });
    forget(HandlerKind::cancel, id);
    forget(HandlerKind::pause, id);
    forget(HandlerKind::resume, id);
    forget(HandlerKind::skipCurrent, id);
    forgetProgress(id);
    // The handler behind an offered Retry or Run Now must outlive the settling, so each is kept
    // for its own state only.
    if (state != BackgroundActivityState::failed) forget(HandlerKind::retry, id);
    if (state != BackgroundActivityState::deferred) forget(HandlerKind::runNow, id);
    trimHistory();
    saveHistory();
    if (m_recordDidSettle) {
        // Calling a copy lets the callback replace itself through setRecordDidSettle without
        // destroying the function that is running. It comes last, when the list is trimmed and the
        // save has been requested.
        const auto callback = m_recordDidSettle;
        callback(settled);
    }
}

void BackgroundActivityCenter::remove(const Uuid& id) {
    const auto* record = firstRecord(id);
    // Active jobs are refused here; discard is the way to take one out.
    if (!record || record->isActive()) return;
    eraseAll(id);
    forget(HandlerKind::retry, id);
    forget(HandlerKind::runNow, id);
    forgetProgress(id);
    saveHistory();
}

void BackgroundActivityCenter::discard(const Uuid& id) {
    if (!firstRecord(id)) return;
    eraseAll(id);
    for (const auto kind : {HandlerKind::cancel, HandlerKind::pause, HandlerKind::resume, HandlerKind::retry,
                            HandlerKind::runNow, HandlerKind::skipCurrent})
        forget(kind, id);
    forgetProgress(id);
    saveHistory();
}

// Deferred records stay, as their state is not among the four collected here. The ids are gathered
// first because the handlers and progress entries must be cleared after the records are gone.
void BackgroundActivityCenter::clearSettled() {
    std::set<Uuid> ids;
    for (const auto& record : m_records)
        if (record.state == BackgroundActivityState::cancelled || record.state == BackgroundActivityState::succeeded ||
            record.state == BackgroundActivityState::failed || record.state == BackgroundActivityState::interrupted)
            ids.insert(record.id);
    if (ids.empty()) return;
    auto records = m_records;
    std::erase_if(records, [&](const BackgroundActivityRecord& r) { return ids.contains(r.id); });
    assign(std::move(records));
    for (const auto& id : ids) {
        for (auto kind : {HandlerKind::cancel, HandlerKind::pause, HandlerKind::resume, HandlerKind::retry,
                          HandlerKind::runNow, HandlerKind::skipCurrent})
            forget(kind, id);
        forgetProgress(id);
    }
    saveHistory();
}

// Active records do not count towards the limit: with a limit of 50, 3 active and 60 settled
// records leave 53. The list is also reordered, active ones first, so observers may be notified
// even when nothing is dropped.
void BackgroundActivityCenter::trimHistory() {
    std::vector<BackgroundActivityRecord> records;
    for (const auto& record : m_records)
        if (record.isActive()) records.push_back(record);
    auto settled = settledRecords();
    // settledRecords puts the newest first, so shrinking cuts off the oldest. The cast relies on
    // the limit being at least 1, as the constructor ensures.
    if (settled.size() > static_cast<std::size_t>(m_historyLimit)) settled.resize(m_historyLimit);
    for (auto& record : settled) records.push_back(std::move(record));
    assign(std::move(records));
}

}  // namespace tovrin

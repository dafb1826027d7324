// The controls half of `tovrin-dev coordinator run` (see coordinator_controls.h).
#include "Tovrin/core/future_continuation.h"
#include "coordinator_controls.h"

#include <QCoreApplication>

#include <algorithm>
#include <csignal>
#include <unistd.h>

namespace tovrin::dev {

namespace {

// Keeps empty pieces and returns at least one, so parts[0] is valid even for empty text.
// "settled:" gives "settled" and "".
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// These lists decide which argument parseAt demands. A new action needs an entry here and a branch
// in fire(). "yield" is in none of them because its argument is checked against the deferral
// reasons.
const std::vector<std::string> kFolderActions{"pause", "resume", "stop", "run-now"};
// Actions whose argument is a media path.
const std::vector<std::string> kMediaActions{"exclude"};
const std::vector<std::string> kPlainActions{"skip", "cancel-batch", "quiesce", "retry-failed", "exit"};

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

std::optional<IntelligenceDeferralReason> CoordinatorControls::reasonFromRaw(const std::string& raw) {
    return json::enumFromRaw(raw, kIntelligenceDeferralReasonNames);
}

// Reads the event, then the action at index next, then joins what is left as the argument.
// "settled:3:pause:/a:b" splits into five parts: next becomes 2, the action is "pause" and the
// argument is rebuilt as "/a:b".
CoordinatorControls::At CoordinatorControls::parseAt(const std::string& text) {
    const auto parts = split(text, ':');
    At at;
    std::size_t next = 1;
    if (parts[0] == "first-progress") {
        at.event = At::Event::firstProgress;
    } else if (parts[0] == "idle") {
        at.event = At::Event::idle;
    } else if (parts[0] == "settled") {
        at.event = At::Event::settled;
        if (parts.size() < 2) throw CommandError("--at settled:N needs a count: " + text);
        // stoll throws on text without a leading number and on a value out of range; both become a
        // CommandError that quotes the whole entry.
        try {
            at.settledCount = std::stoll(parts[1]);
        } catch (const std::exception&) {
            throw CommandError("--at settled:N needs a count: " + text);
        }
        next = 2;
    } else {
        throw CommandError("--at EVENT is first-progress, settled:N or idle: " + text);
    }
    // Catches "idle" and "settled:3", which end before an action. "idle:" gets past this with an
    // empty action and is rejected as unknown below.
    if (parts.size() <= next) throw CommandError("--at needs an action: " + text);
    at.action = parts[next];
    // The argument is the rest, so a folder path may hold ':'.
    for (std::size_t i = next + 1; i < parts.size(); ++i) at.argument += (i > next + 1 ? ":" : "") + parts[i];
    if (contains(kFolderActions, at.action)) {
        if (at.argument.empty()) throw CommandError("--at " + at.action + " needs a folder: " + text);
    } else if (contains(kMediaActions, at.action)) {
        if (at.argument.empty()) throw CommandError("--at " + at.action + " needs a media file: " + text);
    } else if (at.action == "yield") {
        // fire() dereferences the same lookup without testing it, so a bad reason has to be
        // refused here.
        if (!reasonFromRaw(at.argument)) throw CommandError("--at yield needs a deferral reason: " + text);
    } else if (!contains(kPlainActions, at.action)) {
        throw CommandError("--at ACTION is pause, resume, stop, run-now, exclude, skip, cancel-batch, quiesce,"
                           " yield, retry-failed or exit: " + text);
    }
    return at;
}

// Decides by shape, before any validation: an entry accepted here goes to parseAt, which may still
// throw. "idle:pause" has two parts and a name not listed below, so it is left to the run's own
// table, while "idle:pause:/a" is taken here.
bool CoordinatorControls::claims(const std::string& text) {
    const auto parts = split(text, ':');
    if (parts[0] == "first-progress" || parts[0] == "settled") return true;
    if (parts.size() < 2) return false;
    if (parts.size() > 2) return true;  // an action with its argument
    return contains({"quiesce", "cancel-batch", "retry-failed", "exit"}, parts[1]);
}

QFuture<void> CoordinatorControls::becomeOwner(std::shared_ptr<TranscriptionCoordinator> coordinator,
                                               std::shared_ptr<LibraryStore> library) {
    // The collection is kept in a member because a later "quiesce" action goes through it. Without
    // this call m_workers stays null and that action falls back to the coordinator.
    m_workers = std::make_unique<IntelligenceWorkerLifecycleCollection>(IntelligenceWorkerLifecycleCollection::standard(
        IntelligenceCapabilityManifest::declarations(), std::move(coordinator), nullptr, nullptr));
    return m_workers->startAll(std::move(library));
}

CoordinatorControls::CoordinatorControls(const Arguments& arguments) {
    m_oncePaths = arguments.values("once");
    // Positional arguments count as more paths for the batch only when --once was given with a
    // value; otherwise they are not touched here.
    if (!m_oncePaths.empty())
        for (const auto& path : arguments.positional()) m_oncePaths.push_back(path);
    m_replace = arguments.has("replace");
    for (const auto& text : arguments.values("at"))
        if (claims(text)) m_ats.push_back(parseAt(text));
    for (const auto& fault : arguments.values("fail-at")) {
        if (fault == "settings-save") m_failSettingsSave = true;
    }
}

CoordinatorControls::~CoordinatorControls() {
    // The observer's callback captures this, so it must be gone from the center before the object
    // is. Zero stands for no observer registered.
    if (m_center && m_observer) m_center->removeObserver(m_observer);
}

void CoordinatorControls::start(TranscriptionCoordinator& coordinator, std::shared_ptr<BackgroundActivityCenter> center,
                                std::shared_ptr<LibraryStore> library, std::function<bool()> runSettled) {
    // The members are set before the observer and the timer exist, since check() reads them and
    // does nothing while m_coordinator is null.
    m_coordinator = &coordinator;
    m_runSettled = std::move(runSettled);
    m_center = std::move(center);
    m_library = std::move(library);
    if (m_center) m_observer = m_center->addObserver([this] { check(); });
    m_timer = std::make_unique<QTimer>();
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { check(); });
    // Polling is needed besides the observer: m_inFlight dropping to zero or m_runSettled turning
    // true does not call check(), so the next tick, 20 ms later at the earliest, picks it up.
    m_timer->start(20);
    if (!m_oncePaths.empty()) {
        std::vector<QUrl> urls;
        for (const auto& path : m_oncePaths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
        const auto preflight = coordinator.preflightSelection(urls, {});
        m_log.push_back({{"at", "start"}, {"action", "once"}, {"eligible", preflight.eligibleURLs.size()},
                         {"existing", preflight.existingTranscriptURLs.size()},
                         {"unavailable", preflight.unavailableCount}, {"unsupported", preflight.unsupportedCount}});
        // Counts as in flight from this moment, so an idle action cannot fire while the batch is
        // still being enqueued.
        track(coordinator.transcribeOnce(preflight, m_replace));
    }
}

bool CoordinatorControls::isDone() const {
    if (m_inFlight > 0) return false;
    // Requests still being enrolled are work the run has not seen yet.
    if (m_coordinator &&
        (!m_coordinator->enrollingRequestPaths().empty() || !m_coordinator->directoryEnqueueBatchCounts().empty()))
        return false;
    // True for an empty list, so a run without --at entries is done as soon as the checks above
    // pass.
    return std::all_of(m_ats.begin(), m_ats.end(), [](const At& at) { return at.fired; });
}

void CoordinatorControls::track(QFuture<void> future) {
    // Counted before the continuation is attached, so the count cannot drop below zero if the
    // future has already finished. The continuations capture this, so the object has to outlive
    // the tracked futures. They do not look at an exception: a failed action counts as finished
    // and leaves no trace in m_log.
    ++m_inFlight;
    // Finished whichever way it ended.
    thenOn(future, m_coordinator, [this](QFuture<void>) { --m_inFlight; }).onCanceled(m_coordinator, [this] {
        // A cancelled future takes this path instead of the one above; without it m_inFlight would
        // stay raised and isDone() would never turn true.
        --m_inFlight;
    });
}

std::int64_t CoordinatorControls::settledOutcomes() const {
    std::int64_t count = 0;
    if (!m_center) return count;
    // Adds up all records, whichever job they belong to. Two jobs with 2 and 1 outcomes give 3,
    // which satisfies settled:3 but not settled:4. Without a center the sum stays 0.
    for (const auto& record : m_center->records())
        if (record.transcriptionOutcomes) count += static_cast<std::int64_t>(record.transcriptionOutcomes->size());
    return count;
}

bool CoordinatorControls::eventHappened(const At& at) const {
    switch (at.event) {
    case At::Event::firstProgress:
        return m_sawProgress;
    case At::Event::settled:
        // At least, not exactly: several files may settle between two checks, and the count may
        // have passed N while an earlier entry was still waiting.
        return settledOutcomes() >= at.settledCount;
    case At::Event::idle:
        // m_inFlight makes consecutive idle entries wait for each other: with idle:quiesce then
        // idle:exit, the exit holds back until the future of the quiesce has finished.
        return m_inFlight == 0 && (!m_runSettled || m_runSettled()) && m_coordinator->isIdle() &&
               !m_coordinator->activePath() &&
               m_coordinator->pendingRequestContexts().empty() && m_coordinator->enrollingRequestPaths().empty();
    }
    return false;
}

void CoordinatorControls::check() {
    if (!m_coordinator) return;
    // The activity's own progress: the job's publication is throttled.
    if (!m_sawProgress && m_coordinator->activePath()) {
        const auto moved = [](const std::optional<TranscriptionProgressEvent>& progress) {
            return progress && (progress->fileFraction > 0 || progress->stage != TranscriptionWorkStage::preparing);
        };
        for (const auto& [folder, activity] : m_coordinator->directoryActivities())
            if (moved(activity.currentProgress)) m_sawProgress = true;
        for (const auto& [id, activity] : m_coordinator->explicitActivities())
            if (moved(activity.currentProgress)) m_sawProgress = true;
    }
    // In order: a later action waits for the earlier ones of the same moment.
    for (auto& at : m_ats) {
        if (at.fired) continue;
        // Stops at the first entry whose event has not come, even if a later one's has. With
        // settled:2:skip before first-progress:cancel-batch, the batch is cancelled only after two
        // outcomes, however early progress was seen.
        if (!eventHappened(at)) return;
        fire(at);
    }
}

void CoordinatorControls::armSettingsFault() {
    // Runs from fire(), so folder settings saved before the first action still succeed. The flag
    // keeps the triggers from being created twice, which SQLite would refuse for a name already in
    // use.
    if (!m_failSettingsSave || m_faultArmed || !m_library) return;
    m_faultArmed = true;
    // On the store's one writer connection, so that only this process's saves fail.
    m_library->write([](Connection& connection) {
        // A SQLite trigger covers one kind of statement, hence one each for INSERT and UPDATE;
        // deletes are not affected. Being TEMP, they vanish with the connection and are not stored
        // in the library's file.
        for (const char* when : {"INSERT", "UPDATE"})
            connection.execute(std::string("CREATE TEMP TRIGGER injected_settings_fault_") + when + " BEFORE " + when +
                               " ON directory_capabilities BEGIN SELECT RAISE(ABORT, 'injected fault at settings-save');"
                               " END");
    });
}

void CoordinatorControls::fire(At& at) {
    // Set before anything else, because an action may notify the center's observers and so enter
    // check() again; the entry must not fire a second time.
    at.fired = true;
    armSettingsFault();
    // Indexed by the enum's value. Event starts at 1, so the empty string fills slot 0, and a new
    // event needs its name at the matching position.
    const char* events[] = {"", "first-progress", "settled", "idle"};
    std::string when = events[static_cast<int>(at.event)];
    if (at.event == At::Event::settled) when += ":" + std::to_string(at.settledCount);
    m_log.push_back({{"at", when}, {"action", at.action}, {"argument", at.argument}});
    auto& c = *m_coordinator;
    // A folder or batch job's control goes through the jobs centre as the user's would, when the job offers it.
    const auto folderJob = [&]() -> std::optional<Uuid> {
        // The argument is looked up as it was typed, with no path resolving here. A folder spelled
        // differently from the key finds no job, and the action then goes to the coordinator
        // directly.
        const auto found = c.directoryActivities().find(at.argument);
        if (found == c.directoryActivities().end()) return std::nullopt;
        return found->second.id;
    };
    const auto offers = [&](const std::optional<Uuid>& id, auto flag) {
        if (!id || !m_center) return false;
        // Only an active record with this id counts; a finished job, or one not yet published,
        // offers nothing.
        for (const auto& record : m_center->records())
            if (record.id == *id && record.isActive()) return flag(record.capabilities);
        return false;
    };
    // Tags the newest log entry, so it has to be called before the request itself, which could
    // lead to another action being logged.
    const auto via = [&](const char* route) { m_log.back()["via"] = route; };
    // The jobs route hands back no future and is not counted in m_inFlight, so isDone() and the
    // idle event do not wait for it. The coordinator route is tracked. Resume, stop and run-now
    // follow the same pattern.
    if (at.action == "pause") {
        if (const auto id = folderJob(); offers(id, [](const auto& caps) { return caps.canPause; })) {
            via("jobs");
            return m_center->requestPause(*id);
        }
        via("coordinator");
        return track(c.pauseDirectoryTranscription(at.argument));
    }
    if (at.action == "resume") {
        if (const auto id = folderJob(); offers(id, [](const auto& caps) { return caps.canResume; })) {
            via("jobs");
            return m_center->requestResume(*id);
        }
        via("coordinator");
        return track(c.resumeDirectoryTranscription(at.argument));
    }
    if (at.action == "stop") {
        if (const auto id = folderJob(); offers(id, [](const auto& caps) { return caps.canCancel; })) {
            via("jobs");
            return m_center->requestCancel(*id);
        }
        via("coordinator");
        return track(c.stopDirectoryTranscription(at.argument));
    }
    if (at.action == "run-now") {
        if (const auto id = folderJob(); offers(id, [](const auto& caps) { return caps.canRunNow == true; })) {
            via("jobs");
            return m_center->requestRunNow(*id);
        }
        via("coordinator");
        return track(c.runDirectoryTranscriptionNow(at.argument));
    }
    if (at.action == "skip") {
        via("coordinator");
        return c.skipActiveItem();
    }
    if (at.action == "cancel-batch") {
        // Both paths in the body return, so just the first batch in the container's order is
        // cancelled, and the loop never steps on after a cancel that may change the container.
        // With no batch the log entry stays without "via".
        for (const auto& [id, activity] : c.explicitActivities()) {
            if (offers(id, [](const auto& caps) { return caps.canCancel; })) {
                via("jobs");
                return m_center->requestCancel(id);
            }
            via("coordinator");
            return track(c.cancelExplicitBatch(id));
        }
        return;
    }
    if (at.action == "quiesce") return track(m_workers ? m_workers->quiesceAll() : c.quiesceForOwnershipHandoff());
    if (at.action == "yield") return c.yieldAutomaticWork(*reasonFromRaw(at.argument));
    if (at.action == "retry-failed") return track(c.retryAllFailed());
    if (at.action == "exclude") {
        via("coordinator");
        return track(c.setAutomaticTranscriptionExcluded(at.argument, true));
    }
    // Entries listed after this one never fire, and m_log is lost because it lives in memory only.
    if (at.action == "exit") {
        // An abnormal end: no destructor, no flush, nothing at exit.
        ::kill(::getpid(), SIGKILL);
    }
}

}  // namespace tovrin::dev

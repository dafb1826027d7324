// The jobs centre from outside: build one over a history file and show it, or
// run a script of centre operations against it.
#include "command_registry.h"

#include "Tovrin/core/core.h"
#include "Tovrin/jobs/jobs.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

using namespace tovrin;
using namespace tovrin::dev;

namespace {


// A date is seconds since 2001 or ISO 8601 text.
SystemTime dateValue(const Json& value, const std::string& what) {
    // Only a JSON number counts as seconds. Text is always handed to the ISO 8601 parser, even
    // when it looks numeric, so "--launch-date 0", which arrives as a string, is not read as an
    // offset.
    if (value.is_number()) return json::fromSecondsSince2001(value.get<double>());
    if (value.is_string()) {
        if (auto date = json::parseISO8601(value.get<std::string>())) return *date;
    }
    // Text that does not parse ends up here, and so does any other type. A date key that is
    // present but null is therefore an error, not a date left out.
    throw CommandError(what + " is not a date (seconds since 2001 or ISO 8601)");
}

// The fields of one script step, read with the step's place in the script in their errors.
struct StepFields {
    // Both members are references, so a StepFields serves only while its step is being parsed. The
    // actions capture the values read out of it, never the StepFields itself, because they run
    // long after it is gone.
    const Json& step;
    const std::string& where;

    Uuid id() const {
        const auto parsed = Uuid::parse(json::requireString(step, "id"));
        if (!parsed) throw CommandError(where + ": \"id\" is not a UUID");
        return *parsed;
    }
    auto text(const char* key) const { return json::optionalString(step, key); }
    auto requiredText(const char* key) const { return json::requireString(step, key); }
    SystemTime date(const char* key) const {
        return dateValue(json::require(step, key), where + " \"" + key + "\"");
    }
    // Dates left out of a step are the script clock's when the step runs.
    std::optional<SystemTime> maybeDate(const char* key) const {
        // The empty optional is kept until the action runs. Filling in the clock here would freeze
        // its value at parse time, before any advanceClock or setClock step has run.
        return step.contains(key) ? std::optional<SystemTime>(date(key)) : std::nullopt;
    }
    auto kind() const { return decodeBackgroundActivityKind(json::require(step, "kind")); }
};

// Detaches the journal from the shared router however the command ends.
struct AttachedJournal {
    std::shared_ptr<DiagnosticJournal> journal;
    explicit AttachedJournal(const std::filesystem::path& supportDir)
        : journal(std::make_shared<DiagnosticJournal>(DiagnosticJournal::fileIn(supportDir))) {
        // Attaching happens on construction, so this object has to exist before the centre is
        // built if failures reported during that build are to reach the journal.
        TovrinDiagnosticRouter::shared().attach(journal);
    }
    ~AttachedJournal() {
        // The journal is drained while it is still attached. Passing null afterwards keeps the
        // process-wide router from holding on to this command's journal.
        journal->drain();
        TovrinDiagnosticRouter::shared().attach(nullptr);
    }
};

Json recordsJson(const std::vector<BackgroundActivityRecord>& records) { return encodeBackgroundActivityRecords(records); }

// What the centre did during one step.
struct StepLog {
    // The lists start as empty arrays because a default Json is null, and a step in which nothing
    // happened should print [] here.
    Json handlerCalls = Json::array();
    Json saves = Json::array();
    Json reports = Json::array();
    int notifications = 0;
    // Assigning a fresh value brings back the member initialisers above, so the lists become empty
    // arrays again and the count returns to 0.
    void clear() { *this = {}; }
};

// An explicit --support-dir wins; otherwise the history file's own folder is used.
// "data/history.json" gives "data", while a bare "history.json" has an empty parent path and gives
// ".".
std::filesystem::path supportDirFor(const Arguments& a, const std::filesystem::path& history) {
    if (auto dir = a.value("support-dir")) return *dir;
    return history.parent_path().empty() ? std::filesystem::path(".") : history.parent_path();
}

// Builds the centre with a log of saves and reports; reports also go to the
// real reporter (journal and log).
std::unique_ptr<BackgroundActivityCenter> makeCenter(const std::filesystem::path& history, int limit,
                                                     SystemTime launch, BackgroundActivityCenter::Clock clock,
                                                     double interval, StepLog& log) {
    BackgroundActivityCenter::Environment env;
    // The callbacks hold the caller's log by reference, so the log must outlive the returned
    // centre. Callers get this by declaring the log before the centre.
    env.report = [&log](const TovrinFailure& failure) {
        log.reports.push_back(encodeFailure(failure));
        reportFailure(failure, TovrinErrorArea::jobs);
    };
    env.didSave = [&log](bool written) { log.saves.push_back(written); };
    return std::make_unique<BackgroundActivityCenter>(history, limit, launch, std::move(clock), interval, env);
}

Json centreJson(const BackgroundActivityCenter& center) {
    return {{"records", recordsJson(center.records())},
            {"activeRecords", recordsJson(center.activeRecords())},
            {"settledRecords", recordsJson(center.settledRecords())}};
}

int showCommand(Arguments& a) {
    const std::filesystem::path history = a.required("history");
    // The wall clock is the default launch date here, while a script falls back to its own clock.
    SystemTime launch = std::chrono::system_clock::now();
    if (auto text = a.value("launch-date")) launch = dateValue(Json(*text), "--launch-date");
    AttachedJournal attached(supportDirFor(a, history));
    StepLog log;
    // The attached journal and the log are both declared above the centre, so they exist when
    // construction first reports or saves, and they are destroyed after it.
    auto center = makeCenter(history, static_cast<int>(a.optionalInt("limit").value_or(50)), launch,
                             [] { return std::chrono::system_clock::now(); }, 2.0, log);
    // Nothing is asked of the centre after it is built, so the records, saves and reports printed
    // here are those its construction produced.
    Json out = centreJson(*center);
    out["saves"] = log.saves;
    out["reports"] = log.reports;
    printJson(out);
    return 0;
}

// ---- scripts ----

class ScriptRunner {
public:
    using Action = std::function<Json()>;  // returns the step's result, or null

    ScriptRunner(const Json& script, const std::filesystem::path& history, const Arguments& a) {
        if (!script.is_object()) throw CommandError("the script must be a JSON object");
        // Without a "clock" the script starts at the 2001 reference date and not at the present
        // time, so the dates it defaults to are the same on each run.
        m_clock = script.contains("clock") ? dateValue(script["clock"], "\"clock\"") : json::fromSecondsSince2001(0);
        // The launch date follows the script clock unless given: with "clock" 100 and no
        // "launchDate", the centre is launched at 100.
        const SystemTime launch =
            script.contains("launchDate") ? dateValue(script["launchDate"], "\"launchDate\"") : m_clock;
        const double interval = script.value("interval", 2.0);
        const int limit = script.value("limit", 50);

        // Everything is parsed before the centre is built, so a malformed
        // script changes no file.
        if (script.contains("handlers")) {
            if (!script["handlers"].is_object()) throw CommandError("\"handlers\" must be an object");
            // Names are collected in a pass of their own because a handler's operations may
            // themselves name handlers. If "a" holds a start whose cancel is "b", "b" must already
            // count as declared when "a" is parsed, and two handlers may even name each other.
            for (const auto& [name, ops] : script["handlers"].items()) m_declared.insert(name);
            for (const auto& [name, ops] : script["handlers"].items()) m_handlerOps[name] = parseList(ops, "handler " + name);
        }
        if (!script.contains("steps")) throw CommandError("the script has no \"steps\"");
        const Json& steps = script["steps"];
        if (!steps.is_array()) throw CommandError("\"steps\" must be an array");
        // The step's JSON is kept beside its action so that run() can print it as "op". Places in
        // error messages count from zero, so the first step is "step 0".
        for (std::size_t i = 0; i < steps.size(); ++i)
            m_steps.push_back({steps[i], parse(steps[i], "step " + std::to_string(i))});

        // From here on files may be touched. The journal comes before the centre so that it is
        // attached while the history is loaded.
        m_attached = std::make_unique<AttachedJournal>(supportDirFor(a, history));
        // The clock callback reads m_clock at each call, so the centre sees the time move as soon
        // as a clock step runs. This callback and the actions hold this, so a runner must not be
        // moved or copied once built.
        m_center = makeCenter(history, limit, launch, [this] { return m_clock; }, interval, m_log);
        // The observer and the settle callback are added after construction. Whatever happens
        // while the centre is being built is therefore not counted by them, and "construction"
        // lists saves and reports only.
        m_center->addObserver([this] { ++m_log.notifications; });
        m_center->setRecordDidSettle([this](const BackgroundActivityRecord& r) {
            m_log.handlerCalls.push_back({{"handler", "recordDidSettle"}, {"id", r.id.string()}});
        });
    }

    Json run() {
        Json out{{"construction", centreJson(*m_center)}};
        // The log still holds what construction left in it. It has to be copied out before the
        // loop, since the first step clears it; for the same reason run() is meant to be called
        // once.
        out["construction"]["saves"] = m_log.saves;
        out["construction"]["reports"] = m_log.reports;
        Json steps = Json::array();
        for (const auto& [source, action] : m_steps) {
            // Clearing happens only here and not between the operations of a handler, so
            // everything a step sets off through nested handlers is listed under that step.
            m_log.clear();
            const Json result = action();
            // The records are read after the action, so they show the state the step left behind.
            // "saved" tells whether the save callback fired at all, and "saves" lists the flag
            // passed each time.
            Json step{{"op", source},
                      {"records", recordsJson(m_center->records())},
                      {"handlerCalls", m_log.handlerCalls},
                      {"saved", !m_log.saves.empty()},
                      {"saves", m_log.saves},
                      {"reports", m_log.reports},
                      {"notified", m_log.notifications > 0},
                      {"notifications", m_log.notifications}};
            // Most operations return a null Json and print no result. Those with one are
            // attachPauseControls and the two clock operations.
            if (!result.is_null()) step["result"] = result;
            steps.push_back(std::move(step));
        }
        out["steps"] = std::move(steps);
        out["final"] = centreJson(*m_center);
        return out;
    }

private:
    // Handlers run centre operations, which may call handlers again, so a script can describe an
    // endless loop. This bounds the nesting.
    static constexpr int kMaximumHandlerDepth = 8;

    std::vector<Action> parseList(const Json& ops, const std::string& where) {
        if (!ops.is_array()) throw CommandError(where + " must be an array of operations");
        std::vector<Action> actions;
        for (std::size_t i = 0; i < ops.size(); ++i) actions.push_back(parse(ops[i], where + " op " + std::to_string(i)));
        return actions;
    }

    BackgroundActivityCenter::Handler handlerNamed(const Json& step, const char* key, const Uuid& id,
                                                   const std::string& where) {
        // A handler that is missing or null becomes an empty function, which is how a script says
        // that the job lacks that control.
        if (!step.contains(key) || step[key].is_null()) return {};
        if (!step[key].is_string()) throw CommandError(where + ": \"" + key + "\" must name a handler");
        const std::string name = step[key];
        // The check uses m_declared because m_handlerOps is still being filled while handler lists
        // are parsed.
        if (!m_declared.contains(name))
            throw CommandError(where + ": handler \"" + name + "\" is not declared");
        // The operations are looked up by name when the handler is called, by which time all lists
        // are parsed. Both containers are filled from the same keys, so at() finds every declared
        // name.
        return [this, name, id] {
            // The call is logged before the depth test, so a call past the limit still shows. If a
            // handler's single operation calls it again at once, calls one to eight run their
            // operations at depths 0 to 7, and the ninth is logged and returns.
            m_log.handlerCalls.push_back({{"handler", name}, {"id", id.string()}});
            if (m_depth >= kMaximumHandlerDepth) return;
            ++m_depth;
            // Results of nested operations are dropped; only a top-level step prints one.
            for (const auto& action : m_handlerOps.at(name)) action();
            --m_depth;
        };
    }

    Action parse(const Json& step, const std::string& where) {
        if (!step.is_object() || !step.contains("op") || !step["op"].is_string())
            throw CommandError(where + ": each operation is an object with an \"op\" string");
        // A CommandError passes through unchanged, so a place already in its text is not added
        // twice. Errors from the JSON library or the decoders know nothing of the script, so the
        // place is put in front of them.
        try {
            return parseOp(step, where);
        } catch (const CommandError&) {
            throw;
        } catch (const std::exception& e) {
            throw CommandError(where + ": " + e.what());
        }
    }

    Action parseOp(const Json& step, const std::string& where) {
        const std::string op = step["op"];
        const StepFields f{step, where};
        // Each parser returns nullopt for an operation it does not know and throws for one it
        // knows whose fields are bad. No name is handled by two of them, so their order does not
        // affect the outcome.
        if (auto action = parseStartOp(op, f)) return *action;
        if (auto action = parseProgressOp(op, f)) return *action;
        if (auto action = parseControlOp(op, f)) return *action;
        if (auto action = parseCentreOp(op, f)) return *action;
        throw CommandError(where + ": unknown operation \"" + op + "\"");
    }

    // A job's start, paused start or deferred record.
    std::optional<Action> parseStartOp(const std::string& op, const StepFields& f) {
        const Json& step = f.step;
        const std::string& where = f.where;
        if (op == "start") {
            const Uuid i = f.id();
            BackgroundActivityHandlers handlers;
            const Json h = step.value("handlers", Json::object());
            if (!h.is_object()) throw CommandError(where + ": \"handlers\" must be an object");
            // handlerNamed looks only for the keys it is asked for, so a misspelt kind would
            // otherwise be ignored silently. A new kind needs both an entry in this list and a
            // handlerNamed call below.
            for (const auto& [key, value] : h.items()) {
                if (key != "cancel" && key != "pause" && key != "resume" && key != "retry" && key != "runNow" &&
                    key != "skipCurrent")
                    throw CommandError(where + ": unknown handler kind \"" + key + "\"");
            }
            handlers.cancel = handlerNamed(h, "cancel", i, where);
            handlers.pause = handlerNamed(h, "pause", i, where);
            handlers.resume = handlerNamed(h, "resume", i, where);
            handlers.retry = handlerNamed(h, "retry", i, where);
            handlers.runNow = handlerNamed(h, "runNow", i, where);
            handlers.skipCurrent = handlerNamed(h, "skipCurrent", i, where);
            // The captures are evaluated now, at parse time, so a missing title or bad kind stops
            // the script early. The body runs later; m_center is still null at this point and may
            // be used only there.
            return [this, i, k = f.kind(), title = f.requiredText("title"), magnitude = f.text("magnitude"),
                    phase = f.text("phase"), started = f.maybeDate("startedAt"),
                    handlers]() {
                // The fallback is taken when the step runs: with the clock at 100, an advanceClock
                // of 50 and then a start without "startedAt", the job starts at 150.
                m_center->start(i, k, title, magnitude, phase, started.value_or(m_clock), handlers);
                return Json();
            };
        }
        if (op == "startPaused") {
            const Uuid i = f.id();
            // Unlike start, this needs a "phase", and "resume" is named directly in the step
            // instead of inside a "handlers" object.
            return [this, i, k = f.kind(), title = f.requiredText("title"), magnitude = f.text("magnitude"),
                    phase = f.requiredText("phase"), started = f.maybeDate("startedAt"),
                    resume = handlerNamed(step, "resume", i, where)]() {
                m_center->startPaused(i, k, title, magnitude, phase, started.value_or(m_clock), resume);
                return Json();
            };
        }
        if (op == "recordDeferred") {
            // Both dates are required here; neither falls back to the script clock.
            return [this, i = f.id(), k = f.kind(), title = f.requiredText("title"), magnitude = f.text("magnitude"),
                    started = f.date("startedAt"), ended = f.date("endedAt"), message = f.requiredText("message")]() {
                m_center->recordDeferred(i, k, title, magnitude, started, ended, message);
                return Json();
            };
        }
        return std::nullopt;
    }

    // A job's progress and its end.
    std::optional<Action> parseProgressOp(const std::string& op, const StepFields& f) {
        const Json& step = f.step;
        const std::string& where = f.where;
        if (op == "updateProgress") {
            return [this, i = f.id(), phase = f.text("phase"), progress = json::optionalNumber(step, "progress")]() {
                m_center->updateProgress(i, phase, progress);
                return Json();
            };
        }
        if (op == "setTranscriptionOutcomes") {
            std::vector<TranscriptionItemOutcome> outcomes;
            const Json& list = json::require(step, "outcomes");
            if (!list.is_array()) throw CommandError(where + ": \"outcomes\" must be an array");
            for (const auto& item : list) outcomes.push_back(decodeTranscriptionItemOutcome(item));
            // "totalCount" is passed on as given and is not derived from the length of the
            // outcomes list.
            return [this, i = f.id(), outcomes, total = json::requireInt64(step, "totalCount")]() {
                m_center->setTranscriptionOutcomes(i, outcomes, total);
                return Json();
            };
        }
        if (op == "setPartialOutputPaths") {
            std::vector<std::string> paths;
            const Json& list = json::require(step, "paths");
            if (!list.is_array()) throw CommandError(where + ": \"paths\" must be an array");
            for (const auto& p : list) {
                if (!p.is_string()) throw CommandError(where + ": paths are strings");
                paths.push_back(p);
            }
            return [this, i = f.id(), paths]() {
                m_center->setPartialOutputPaths(i, paths);
                return Json();
            };
        }
        if (op == "finish") {
            std::optional<BackgroundActivityFailure> failure;
            // A null failure means the same as none at all, while a malformed one is rejected
            // during parsing.
            if (step.contains("failure") && !step["failure"].is_null())
                failure = decodeBackgroundActivityFailure(step["failure"]);
            std::vector<BackgroundActivityOutput> outputs;
            for (const auto& p : step.value("outputs", Json::array())) {
                if (!p.is_string()) throw CommandError(where + ": outputs are file paths");
                outputs.push_back(BackgroundActivityOutput::fromPath(p));
            }
            return [this, i = f.id(), state = decodeBackgroundActivityState(json::require(step, "state")),
                    message = f.text("message"), suggestion = f.text("recoverySuggestion"), failure, outputs,
                    ended = f.maybeDate("endedAt")]() {
                m_center->finish(i, state, message, suggestion, failure, outputs, ended.value_or(m_clock));
                return Json();
            };
        }
        return std::nullopt;
    }

    // The requests and controls of a job.
    std::optional<Action> parseControlOp(const std::string& op, const StepFields& f) {
        const Json& step = f.step;
        const std::string& where = f.where;
        using IdOp = void (BackgroundActivityCenter::*)(const Uuid&);
        // Operations that take nothing but an id share one code path, so another of the same shape
        // needs only a row here. The member pointers are not tied to a particular centre, which
        // lets the table be static.
        static const std::map<std::string, IdOp> idOps = {
            {"remove", &BackgroundActivityCenter::remove},
            {"requestCancel", &BackgroundActivityCenter::requestCancel},
            {"requestPause", &BackgroundActivityCenter::requestPause},
            {"requestResume", &BackgroundActivityCenter::requestResume},
            {"requestSkipCurrent", &BackgroundActivityCenter::requestSkipCurrent},
            {"requestRetry", &BackgroundActivityCenter::requestRetry},
            {"requestRunNow", &BackgroundActivityCenter::requestRunNow},
            {"markCancelling", &BackgroundActivityCenter::markCancelling},
        };
        if (auto it = idOps.find(op); it != idOps.end()) {
            // The member pointer is copied into the action and applied to the centre when the step
            // runs. It goes through get() because unique_ptr has no ->* operator.
            return [this, i = f.id(), member = it->second]() {
                (m_center.get()->*member)(i);
                return Json();
            };
        }
        using PhaseOp = void (BackgroundActivityCenter::*)(const Uuid&, std::string);
        // These also take a phase, which must be present in the step for all of them.
        static const std::map<std::string, PhaseOp> phaseOps = {
            {"confirmPause", &BackgroundActivityCenter::confirmPause},
            {"confirmResume", &BackgroundActivityCenter::confirmResume},
            {"returnToRunning", &BackgroundActivityCenter::returnToRunning},
            {"markPaused", &BackgroundActivityCenter::markPaused},
        };
        if (auto it = phaseOps.find(op); it != phaseOps.end()) {
            return [this, i = f.id(), phase = f.requiredText("phase"), member = it->second]() {
                (m_center.get()->*member)(i, phase);
                return Json();
            };
        }
        if (op == "attachPauseControls") {
            const Uuid i = f.id();
            return [this, i, phase = f.requiredText("phase"), pause = handlerNamed(step, "pause", i, where),
                    resume = handlerNamed(step, "resume", i, where), retry = handlerNamed(step, "retry", i, where)]() {
                // The centre's answer becomes the step's "result", so the script's output shows
                // what the call returned.
                return Json(m_center->attachPauseControls(i, phase, pause, resume, retry));
            };
        }
        if (op == "setSkipCurrentAvailable" || op == "setRunNowAvailable") {
            // The choice is made now and captured as a bool, since op refers to a string that no
            // longer exists when the action runs.
            const bool skip = op == "setSkipCurrentAvailable";
            return [this, i = f.id(), available = json::requireBool(step, "available"), skip]() {
                if (skip)
                    m_center->setSkipCurrentAvailable(i, available);
                else
                    m_center->setRunNowAvailable(i, available);
                return Json();
            };
        }
        return std::nullopt;
    }

    // The centre's history and the script clock.
    std::optional<Action> parseCentreOp(const std::string& op, const StepFields& f) {
        if (op == "clearSettled" || op == "trimHistory" || op == "saveHistory") {
            // The name is captured by copy for the same reason, and exactly one of the three tests
            // below matches it.
            return [this, op]() {
                if (op == "clearSettled") m_center->clearSettled();
                if (op == "trimHistory") m_center->trimHistory();
                if (op == "saveHistory") m_center->saveHistory();
                return Json();
            };
        }
        if (op == "advanceClock") {
            const double seconds = json::requireNumber(f.step, "seconds");
            return [this, seconds]() {
                // Seconds may be fractional or negative; the cast drops anything finer than the
                // clock's tick. From 100, a step of 1.5 gives the result 101.5, and a negative
                // step moves the clock back.
                m_clock += std::chrono::duration_cast<SystemTime::duration>(std::chrono::duration<double>(seconds));
                return Json(json::secondsSince2001(m_clock));
            };
        }
        if (op == "setClock") {
            return [this, to = f.date("to")]() {
                // Only the script clock changes. The centre is not called, so it notices the new
                // time the next time it reads its clock.
                m_clock = to;
                return Json(json::secondsSince2001(m_clock));
            };
        }
        return std::nullopt;
    }

    SystemTime m_clock;
    std::map<std::string, std::vector<Action>> m_handlerOps;
    std::set<std::string> m_declared;
    std::vector<std::pair<Json, Action>> m_steps;
    // The order of these members matters. Destruction runs in reverse, so the centre goes first,
    // while the log its callbacks write to and the attached journal still exist.
    std::unique_ptr<AttachedJournal> m_attached;
    StepLog m_log;
    std::unique_ptr<BackgroundActivityCenter> m_center;
    // Counts how many handlers are nested at the moment, across all names, and not how many have
    // been called.
    int m_depth = 0;
};

int runCommand(Arguments& a) {
    const std::filesystem::path history = a.required("history");
    const Json script = readJsonFile(a.required("script"));
    ScriptRunner runner(script, history, a);
    // Output is printed only once the whole script has run, so an error thrown by a step leaves no
    // partial result printed.
    printJson(runner.run());
    return 0;
}

}  // namespace

TOVRIN_DEV_COMMAND("jobs show",
                   "Build a jobs centre over a history file (recovery, de-duplication, trim, save) and print its "
                   "records: --history FILE [--launch-date ISO] [--limit N] [--support-dir DIR]",
                   {}, showCommand);

// The launch date, limit and interval have no options here, since the script itself carries them.
TOVRIN_DEV_COMMAND("jobs run",
                   "Apply a script of centre operations to one centre and print each step: --history FILE "
                   "--script OPS.json [--support-dir DIR]",
                   {}, runCommand);

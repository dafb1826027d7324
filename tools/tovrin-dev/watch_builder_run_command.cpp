// tovrin-dev's Moment Watch builder over a controller of fake operations on
// a fake clock:
//
//   watch builder run --script FILE
//
// FILE is an object: "watches" (saved definitions, loaded first),
// "transcription" (the folders with transcription), "current" (the folder
// browsed), "missing" (folders the folder test finds absent) and "steps", a
// list of objects {"step": NAME, "at": seconds on the fake clock (optional,
// never earlier than the last), ...}:
//   open {mode: create|edit|duplicate, watch: index into watches, initialQuery}
//        a new builder request with its own model and action flow; the
//        sheets opened before stay alive (their save or delete may end late)
//   edit {name, query, contextBeforeSeconds, contextAfterSeconds, mergeGapSeconds, followsTags}
//   scope {path, selected}       field {title, valid}
//   eligible {transcription, current, notify (default true)}
//   missing {paths}              advance {seconds}
//   answer {with: value|unavailable|error|late, call: oldest|newest,
//           summary {rawSegmentCount, momentCount, fileCount},
//           sample [{mediaPath, startSeconds, endSeconds, summary}]}
//        answers a held preview ("late": the oldest with a value)
//   store {with: success|error, call: oldest|newest}   answers a held create, update or delete
//   save | cancel | discard | keep-editing | delete | confirm-delete | cancel-delete | close
// A step acts on the newest open sheet, or on {"session": N}. After each
// step the event loop runs until no folder test is pending.
//
// One JSON line for each: {"step", "at"}; every call the builder makes of
// the controller {"call": preview|create|update|delete, "session", ...};
// every change of a sheet's previewState, saveErrorMessage, isSaving,
// unreachableEnabledPaths and its flow's confirmations and flags
// {"session", NAME: value}; the request shown {"presentation": session or
// null}; every diagnostic journal entry {"journal": {code, operation, stage, ...}}.
#include "command_registry.h"
#include "core_application.h"

#include "Tovrin/core/diagnostic_journal.h"
#include "Tovrin/core/diagnostic_router.h"
#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/momentwatch/builder/moment_watch_builder_flow.h"
#include "Tovrin/momentwatch/builder/moment_watch_builder_model.h"
#include "Tovrin/momentwatch/builder/moment_watch_builder_scopes.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/momentwatch/engine/moment_watch_query_engine.h"

#include <QCoreApplication>

#include <deque>
#include <iostream>
#include <mutex>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Plays a script of steps against Moment Watch builder sheets that talk to a real controller over
// fake operations. For each step BuilderScript moves the clock, performs the step, lets folder
// tests and posted replies finish, then prints new journal entries. The controller and the sheets'
// models share one ScriptClock, so their delays pass only when the script advances it. Preview and
// store calls reaching the fake operations wait in queues until an "answer" or "store" step takes
// them. Observers print model and flow changes as they are signalled, so the order of lines is the
// order of events.
constexpr double kScriptEpochSeconds = 1'700'000'000;

// Flushed line by line, so what was reported before a later step throws has already gone out.
void printLine(const Json& line) { std::cout << line.dump() << "\n" << std::flush; }

// A clock that moves only when the script says; sleeps fire in deadline order.
struct ScriptClock {
    struct Sleep {
        std::chrono::nanoseconds deadline;
        std::stop_token stop;
        std::function<void()> fire;
    };
    std::chrono::nanoseconds now{0};
    std::vector<Sleep> sleeps;

    // Looks for the earliest sleep afresh on each pass, because a callback may add another that is
    // also due. With a target of 5 s, a sleep due at 2 s whose callback asks for 1 s more fires
    // again at 3 s within the same call.
    void advanceTo(std::chrono::nanoseconds until) {
        for (;;) {
            // min_element returns the first of equal deadlines and erase keeps the order, so
            // sleeps due together fire in the order they were added.
            auto due = std::min_element(sleeps.begin(), sleeps.end(),
                                        [](const Sleep& a, const Sleep& b) { return a.deadline < b.deadline; });
            if (due == sleeps.end() || due->deadline > until) break;
            // Taken out of the list before it fires: the callback may push into sleeps, which can
            // invalidate due.
            Sleep sleep = std::move(*due);
            sleeps.erase(due);
            // The callback sees its own deadline as the current time; max keeps a deadline already
            // passed from turning the clock back.
            now = std::max(now, sleep.deadline);
            // A cancelled sleep stays listed until its deadline and is then dropped without
            // firing.
            if (!sleep.stop.stop_requested()) sleep.fire();
        }
        // A target behind the clock changes nothing: advancing to 3 s when it stands at 5 s leaves
        // it at 5 s.
        now = std::max(now, until);
    }
};

// Timers built on the same clock share its one list, so the sleeps of the controller and of
// several sheets interleave by deadline.
class ScriptTimer final : public MomentWatchDelayTimer {
public:
    explicit ScriptTimer(std::shared_ptr<ScriptClock> clock) : m_clock(std::move(clock)) {}
    // Never fires from within this call, not even for a zero delay; the callback waits for the
    // next advanceTo.
    void sleep(std::chrono::nanoseconds delay, std::stop_token stop, std::function<void()> fire) override {
        m_clock->sleeps.push_back({m_clock->now + delay, std::move(stop), std::move(fire)});
    }

private:
    std::shared_ptr<ScriptClock> m_clock;
};

// what is the field's name and serves the error text alone; one item of another type refuses the
// whole list.
std::vector<std::string> scriptTexts(const Json& value, const char* what) {
    if (!value.is_array()) throw CommandError(std::string(what) + " is not a list");
    std::vector<std::string> out;
    for (const Json& item : value) {
        if (!item.is_string()) throw CommandError(std::string(what) + " holds a value that is no text");
        out.push_back(item.get<std::string>());
    }
    return out;
}

// The set drops repeated paths and sorts them, which also gives printed path lists a stable order.
std::set<std::string> scriptTextSet(const Json& value, const char* what) {
    const auto list = scriptTexts(value, what);
    return {list.begin(), list.end()};
}

Json scriptPathsJson(const std::set<std::string>& paths) { return Json(std::vector<std::string>(paths.begin(), paths.end())); }

// Owns the controller, the sheets and the queues of unanswered calls. The callbacks given to them
// capture this, so the object has to outlive them.
class BuilderScript {
public:
    explicit BuilderScript(const Json& script) : m_clock(std::make_shared<ScriptClock>()) {
        if (!script.is_object()) throw CommandError("the script is not an object");
        if (script.contains("watches"))
            for (const Json& watch : script["watches"]) {
                try {
                    m_watches.push_back(decodeMomentWatchDefinition(watch));
                } catch (const json::DecodingError& e) {
                    throw CommandError(std::string("watches: ") + e.what());
                }
            }
        if (script.contains("transcription")) m_transcription = scriptTextSet(script["transcription"], "transcription");
        if (script.contains("current")) m_current = script["current"].get<std::string>();
        if (script.contains("missing")) m_missing = scriptTextSet(script["missing"], "missing");
        if (!script.contains("steps") || !script["steps"].is_array()) throw CommandError("the script has no \"steps\" list");
        m_steps = script["steps"];

        // A constructor that throws runs no destructor, so the shared router gets the journal only
        // after the script's fields have been read and checked.
        m_journal = std::make_shared<DiagnosticJournal>(std::nullopt);
        TovrinDiagnosticRouter::shared().attach(m_journal);
        m_controller = std::make_unique<MomentWatchController>(boundOperations());
        // The fake timer and clock are in place before run() loads the watches, so no delay or
        // time stamp of the controller depends on the real time.
        m_controller->setDelayTimer(std::make_unique<ScriptTimer>(m_clock));
        m_controller->setClock([this] { return now(); });
    }
    ~BuilderScript() {
        // The sheets go first because their operations call m_controller. The controller follows
        // while the queues and the journal it may still reach exist, and the router lets go of the
        // journal last.
        m_sessions.clear();
        m_controller.reset();
        m_journal->drain();
        TovrinDiagnosticRouter::shared().attach(nullptr);
    }

    void run() {
        load();
        for (const Json& step : m_steps) {
            // Steps are checked as they are reached, so a malformed one ends the run after the
            // earlier ones have taken effect and been printed.
            if (!step.is_object() || !step.contains("step") || !step["step"].is_string())
                throw CommandError("a step is an object with a \"step\" name");
            // Sleeps that fall due on the way fire here, before the step's own line: a call caused
            // by a sleep at 1.5 s is printed above the line of a step at 2 s.
            if (step.contains("at")) m_clock->advanceTo(secondsField(step, "at"));
            printLine(Json{{"step", step["step"]}, {"at", std::chrono::duration<double>(m_clock->now).count()}});
            perform(step["step"].get<std::string>(), step);
            // Settling comes before the journal is printed, so a failure reported by a late reply
            // is listed under the step that caused it.
            settle();
            printJournal();
        }
    }

private:
    // One preview reaches the operations as two calls, so its replies arrive one after the other;
    // it can be answered once both are here.
    struct HeldPreview {
        std::optional<MomentWatchReply<MomentWatchExactSummary>> summary;
        std::optional<MomentWatchReply<MomentPage>> page;
    };
    struct HeldStore {
        std::string name;
        MomentWatchDone done;
    };
    // The flow is built over the model and declared after it, so it is destroyed first.
    struct Session {
        int index = 0;
        MomentWatchBuilderPresentation presentation;
        std::unique_ptr<MomentWatchBuilderModel> model;
        std::unique_ptr<MomentWatchBuilderFlow> flow;
    };

    // Adds the fake clock to the fixed start: at 2.5 s on the clock this is 1,700,000,002.5
    // seconds after the system clock's epoch.
    SystemTime now() const {
        return std::chrono::system_clock::time_point(std::chrono::round<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(kScriptEpochSeconds) + m_clock->now));
    }
    // Worked out anew on each call, so callbacks that ask for it see the latest folders even when
    // no sheet was notified of the change.
    std::set<std::string> eligible() const {
        return momentWatchEligibleFolders(m_transcription, std::filesystem::path(m_current));
    }

    static std::chrono::nanoseconds secondsField(const Json& step, const char* name) {
        if (!step[name].is_number() || step[name].get<double>() < 0)
            throw CommandError(std::string("\"") + name + "\" is not a number of seconds");
        // Rounds to the nearest nanosecond: 1.25 becomes 1,250,000,000.
        return std::chrono::round<std::chrono::nanoseconds>(std::chrono::duration<double>(step[name].get<double>()));
    }

    MomentWatchBoundOperations boundOperations() {
        MomentWatchBoundOperations ops;
        // Comes before the assignments below, so whatever it binds, the operations set here take
        // its place.
        MomentWatchBoundOperations::bindUnavailableMutations(ops);
        ops.loadRecords = [this](std::stop_token, MomentWatchReply<MomentWatchBoundOperations::Records> reply) {
            MomentWatchBoundOperations::Records records;
            // Numbers the records 0, 1, 2 in script order, so the saved watches keep the order of
            // the list.
            std::int64_t order = 0;
            for (const auto& watch : m_watches) records.push_back({watch.id().lowercase(), order++, watch});
            reply.resolve(std::move(records));
        };
        // A preview asks for the summary, then a page of three; an evaluation
        // of a saved watch for a page of fifty, then the summary. Only
        // previews are held; evaluations find nothing at once.
        ops.evaluateSummary = [this](const MomentWatchDefinition&, const MomentWatchBoundOperations::EnabledPaths&,
                                     std::stop_token, MomentWatchReply<MomentWatchExactSummary> reply) {
            // A summary request has no page limit to tell an evaluation from a preview. The
            // evaluation's page request, which comes just before, leaves this flag, and it is good
            // for one summary.
            if (m_answerNextSummary) {
                m_answerNextSummary = false;
                reply.resolve({});
                return;
            }
            // Opens a new held preview with its page still empty; the page request that follows
            // fills it in.
            m_previews.push_back({reply, std::nullopt});
        };
        ops.evaluatePage = [this](const MomentWatchDefinition&, const MomentWatchBoundOperations::EnabledPaths&,
                                  const MomentPageRequest& request, std::stop_token, MomentWatchReply<MomentPage> reply) {
            // A preview is known by its sample size and the lack of a cursor. A request for fifty,
            // or one that continues after a match, counts as an evaluation and gets an empty page.
            if (request.limit != MomentWatchController::kPreviewSampleSize || request.after) {
                m_answerNextSummary = true;
                reply.resolve({});
                return;
            }
            // The page is joined to the newest summary, which holds only while the controller asks
            // for both halves before it starts another preview.
            if (m_previews.empty() || m_previews.back().page) throw std::logic_error("a preview page without its summary");
            m_previews.back().page = reply;
        };
        ops.enabledDirectoryPaths = [this] { return m_transcription; };
        // The script's "missing" folders affect the builder's own folder test alone; to the
        // controller every file is reachable.
        ops.isMediaReachable = [](const std::string&) { return true; };
        // Keeping done unanswered leaves the save in progress until a "store" step. Creates,
        // updates and deletes share one queue, so "oldest" means the oldest of the three kinds
        // together.
        ops.createDefinition = [this](const MomentWatchDefinition&, MomentWatchDone done) {
            m_stores.push_back({"create", std::move(done)});
        };
        ops.updateDefinition = [this](const MomentWatchDefinition&, MomentWatchDone done) {
            m_stores.push_back({"update", std::move(done)});
        };
        ops.deleteDefinition = [this](const Uuid&, MomentWatchDone done) { m_stores.push_back({"delete", std::move(done)}); };
        return ops;
    }

    void load() {
        bool loaded = false;
        m_controller->load([&] { loaded = true; });
        // The controller may report the load in a later turn of the event loop, so this waits for
        // it; the first step runs only once it is done.
        if (!awaitCondition([&] { return loaded; })) throw CommandError("the saved watches did not load");
    }

    // ---- Sessions -------------------------------------------------------

    Session& session(const Json& step) {
        // The number is the one given when the sheet was opened, not a position: after sheet 1
        // closes, the next is still 2.
        if (step.contains("session")) {
            const int index = step["session"].get<int>();
            for (auto& s : m_sessions)
                if (s->index == index) return *s;
            throw CommandError("no open sheet " + std::to_string(index));
        }
        if (m_sessions.empty()) throw CommandError("no sheet is open");
        return *m_sessions.back();
    }

    void open(const Json& step) {
        const std::string modeName = step.value("mode", "create");
        const auto kind = momentWatchBuilderModeKind(modeName);
        if (!kind || *kind == MomentWatchBuilderMode::Kind::unsupported)
            throw CommandError("open: mode must be create, edit or duplicate");
        MomentWatchBuilderMode mode = MomentWatchBuilderMode::create();
        if (*kind != MomentWatchBuilderMode::Kind::create) {
            // A negative index becomes a very large unsigned one, so the range check below refuses
            // it as well.
            const std::size_t watch = step.value("watch", 0);
            if (watch >= m_watches.size()) throw CommandError("open: no watch " + std::to_string(watch));
            mode = *kind == MomentWatchBuilderMode::Kind::edit ? MomentWatchBuilderMode::edit(m_watches[watch])
                                                               : MomentWatchBuilderMode::duplicate(m_watches[watch]);
        }
        std::optional<std::string> initialQuery;
        if (step.contains("initialQuery")) initialQuery = step["initialQuery"].get<std::string>();

        auto s = std::make_unique<Session>();
        s->index = ++m_opened;
        s->presentation = {Uuid::random(), mode, initialQuery};
        // Copied for the callbacks, which run long after this function has returned.
        const int index = s->index;
        MomentWatchBuilderModel::Operations operations;
        operations.preview = [this, index](const MomentWatchDefinition& definition,
                                           MomentWatchBuilderModel::PreviewDone done) {
            // Printed before the controller is asked, so the call stands above any change it
            // causes at once.
            printLine(Json{{"call", "preview"}, {"session", index}, {"query", definition.rule().query()},
                      {"scopes", scopesJson(definition)}, {"policy", encodeMomentResultPolicy(definition.resultPolicy())}});
            return m_controller->preview(definition, std::move(done));
        };
        // Makes a store call that reports under the given name; name has to be a literal, since
        // the callback keeps the pointer.
        const auto store = [this, index](const char* name) -> MomentWatchStoreCall {
            return [this, index, name](const MomentWatchDefinition& definition, MomentWatchBuilderModel::SaveDone done) {
                printLine(Json{{"call", name}, {"session", index}, {"definition", encodeMomentWatchDefinition(definition)}});
                // Compared as std::string so that the text counts and not the pointer.
                if (std::string(name) == "update")
                    m_controller->update(definition, std::move(done));
                else
                    m_controller->create(definition, std::move(done));
            };
        };
        // Gets both calls and the mode; the "call" line shows which of the two a save used.
        operations.saveDefinition = momentWatchSaveOperation(mode, [this] { return eligible(); }, store("create"),
                                                             store("update"));
        operations.reachability = [this](const std::string& path) {
            // Folder tests run on a worker while a "missing" step may replace the set on the main
            // thread.
            std::lock_guard lock(m_missingLock);
            return !m_missing.contains(path);
        };
        operations.now = [this] { return now(); };
        s->model = std::make_unique<MomentWatchBuilderModel>(mode, initialQuery, eligible(), std::move(operations));
        s->model->setDelayTimer(std::make_unique<ScriptTimer>(m_clock));
        // Done before observe() connects, so narrowing the starting scopes prints no change lines.
        narrowNewMomentWatchScopes(*s->model, mode, m_transcription, std::filesystem::path(m_current));

        MomentWatchBuilderFlow::Calls calls;
        calls.eligiblePaths = [this] { return eligible(); };
        calls.shownPresentation = [this] { return m_shown; };
        calls.clearPresentation = [this] { present(std::nullopt); };
        calls.deleteWatch = [this, index](const Uuid& id, std::function<void(bool)> done) {
            printLine(Json{{"call", "delete"}, {"session", index}, {"id", id.string()}});
            // A null error means success, so it is turned round into true; the flow learns whether
            // the delete worked but not why it failed.
            m_controller->delete_(id, [done = std::move(done)](std::exception_ptr error) { done(!error); });
        };
        s->flow = std::make_unique<MomentWatchBuilderFlow>(*s->model, mode, s->presentation.id, std::move(calls));
        observe(*s);
        // Taken before the pointer moves into the list; the Session itself stays where it is on
        // the heap.
        Session& opened = *s;
        // Has to be in the list before present(), which looks there for the number to print and
        // would otherwise print null.
        m_sessions.push_back(std::move(s));
        present(opened.presentation);
        opened.flow->shown();
    }

    static Json scopesJson(const MomentWatchDefinition& definition) {
        Json out = Json::array();
        for (const auto& scope : definition.scopes()) out.push_back(scope.canonicalDirectoryPath());
        return out;
    }

    void present(std::optional<MomentWatchBuilderPresentation> shown) {
        // Clearing when nothing is shown, or showing the same request again, prints nothing.
        if (shown == m_shown) return;
        m_shown = std::move(shown);
        // Stays null when no request is shown or its sheet is no longer in the list.
        Json which;
        for (const auto& s : m_sessions)
            if (m_shown && s->presentation.id == m_shown->id) which = s->index;
        printLine(Json{{"presentation", which}});
    }

    void observe(Session& s) {
        MomentWatchBuilderModel& model = *s.model;
        MomentWatchBuilderFlow& flow = *s.flow;
        const int index = s.index;
        // The model is also the context object, so the connection ends with it and the captured
        // reference never outlives it.
        QObject::connect(&model, &ObservableObject::changed, &model, [&model, index](PropertyId id) {
            using P = MomentWatchBuilderModelProperty;
            Json line{{"session", index}};
            switch (id) {
            case P::previewState: line["previewState"] = encodeMomentWatchBuilderPreviewState(model.previewState()); break;
            case P::saveErrorMessage: line["saveErrorMessage"] = optionalText(model.saveErrorMessage()); break;
            case P::isSaving: line["isSaving"] = model.isSaving(); break;
            case P::unreachableEnabledPaths: line["unreachableEnabledPaths"] = scriptPathsJson(model.unreachableEnabledPaths()); break;
            // Changes of other properties return before printLine and leave no trace in the
            // output.
            default: return;
            }
            printLine(line);
        });
        QObject::connect(&flow, &ObservableObject::changed, &flow, [&flow, index](PropertyId id) {
            using P = MomentWatchBuilderFlowProperty;
            Json line{{"session", index}};
            switch (id) {
            case P::confirmsDiscard: line["confirmsDiscard"] = flow.confirmsDiscard(); break;
            case P::confirmsDelete: line["confirmsDelete"] = flow.confirmsDelete(); break;
            case P::isDeleting: line["isDeleting"] = flow.isDeleting(); break;
            case P::deleteFailed: line["deleteFailed"] = flow.deleteFailed(); break;
            // The path helper serves here for a set of field titles, printed in sorted order.
            case P::invalidPolicyFields: line["invalidPolicyFields"] = scriptPathsJson(flow.invalidPolicyFields()); break;
            default: return;
            }
            printLine(line);
        });
    }

    // ---- Steps ----------------------------------------------------------

    void perform(const std::string& name, const Json& step) {
        // The steps down to "store" are handled before session() is asked, so they work with no
        // sheet open; a preview or save can thus be answered after its sheet has closed.
        if (name == "open") return open(step);
        // Relative to the clock, unlike "at": with the clock at 10 s, 2.5 seconds leads to 12.5 s.
        if (name == "advance") return m_clock->advanceTo(m_clock->now + secondsField(step, "seconds"));
        if (name == "missing") {
            std::lock_guard lock(m_missingLock);
            // Replaces the whole set, so a step without "paths" makes no folder missing.
            m_missing = scriptTextSet(step.value("paths", Json::array()), "paths");
            return;
        }
        if (name == "eligible") return changeEligible(step);
        if (name == "answer") return answerPreview(step);
        if (name == "store") return answerStore(step);

        Session& s = session(step);
        MomentWatchBuilderFlow& flow = *s.flow;
        if (name == "edit") return edit(*s.model, step);
        if (name == "scope") return s.model->setScope(step.at("path").get<std::string>(), step.value("selected", true));
        if (name == "field") return flow.setPolicyFieldValidity(step.at("title").get<std::string>(), step.value("valid", true));
        if (name == "save") return flow.save();
        if (name == "cancel") return flow.cancel();
        if (name == "discard") return flow.discardChanges();
        if (name == "keep-editing") return flow.keepEditing();
        if (name == "delete") return flow.requestDelete();
        if (name == "confirm-delete") return flow.confirmDelete();
        if (name == "cancel-delete") return flow.cancelDelete();
        if (name == "close") {
            // The flow is told while its sheet still exists; the erase below destroys both, so s
            // and flow must not be used afterwards.
            flow.disappeared();
            std::erase_if(m_sessions, [&](const auto& held) { return held.get() == &s; });
            return;
        }
        // Reached only with a sheet open; without one, session() has already thrown its own error
        // for an unknown name.
        throw CommandError("unknown step: " + name);
    }

    static void edit(MomentWatchBuilderModel& model, const Json& step) {
        // Changes a copy and sets it once, so several fields in one step reach the model as a
        // single new draft; fields not given keep their values.
        MomentWatchBuilderDraft draft = model.draft();
        if (step.contains("name")) draft.name = step["name"].get<std::string>();
        if (step.contains("query")) draft.query = step["query"].get<std::string>();
        if (step.contains("contextBeforeSeconds")) draft.contextBeforeSeconds = step["contextBeforeSeconds"].get<double>();
        if (step.contains("contextAfterSeconds")) draft.contextAfterSeconds = step["contextAfterSeconds"].get<double>();
        if (step.contains("mergeGapSeconds")) draft.mergeGapSeconds = step["mergeGapSeconds"].get<double>();
        if (step.contains("followsTags")) draft.followsTags = step["followsTags"].get<bool>();
        model.setDraft(std::move(draft));
    }

    void changeEligible(const Json& step) {
        if (step.contains("transcription")) m_transcription = scriptTextSet(step["transcription"], "transcription");
        if (step.contains("current")) m_current = step["current"].get<std::string>();
        // With notify false the folders have changed but the sheets are not told; a save still
        // meets the new set through its callback.
        if (!step.value("notify", true)) return;
        // Goes to every open sheet, whatever "session" the step names.
        for (const auto& s : m_sessions) s->flow->eligiblePathsChanged(eligible());
    }

    // Removes one call from the queue, by default the oldest; text other than "newest" counts as
    // oldest too. The caller owns the result, so a call made while it is being answered joins the
    // queue without touching it.
    template <typename Held>
    static Held take(std::deque<Held>& held, const Json& step, const char* what) {
        if (held.empty()) throw CommandError(std::string("no ") + what + " is held");
        const bool newest = step.value("call", "oldest") == "newest";
        Held call = std::move(newest ? held.back() : held.front());
        if (newest)
            held.pop_back();
        else
            held.pop_front();
        return call;
    }

    void answerPreview(const Json& step) {
        HeldPreview held = take(m_previews, step, "preview");
        const std::string with = step.value("with", "value");
        // Both halves are needed, since each branch below answers the summary and the page
        // together.
        if (!held.summary || !held.page) throw CommandError("the preview is not complete");
        if (with == "unavailable") {
            // Both replies share one exception, here the query's own error type; "error" uses a
            // system error instead, so the two ways of failing can be told apart.
            const auto error = std::make_exception_ptr(MomentWatchQueryError());
            held.summary->fail(error);
            held.page->fail(error);
        } else if (with == "error") {
            const auto error = std::make_exception_ptr(std::system_error(EIO, std::generic_category()));
            held.summary->fail(error);
            held.page->fail(error);
        } else if (with == "value" || with == "late") {
            // "late" is handled just like "value". Counts not given are 0, so a bare answer means
            // an empty summary and an empty page.
            const Json summary = step.value("summary", Json::object());
            held.summary->resolve(MomentWatchExactSummary{summary.value("rawSegmentCount", std::int64_t(0)),
                                                          summary.value("momentCount", std::int64_t(0)),
                                                          summary.value("fileCount", std::int64_t(0))});
            MomentPage page;
            for (const Json& item : step.value("sample", Json::array())) page.matches.push_back(sampleMatch(item));
            held.page->resolve(std::move(page));
        } else {
            throw CommandError("answer: with must be value, unavailable, error or late");
        }
    }

    static MomentMatch sampleMatch(const Json& item) {
        MomentMatch match;
        match.mediaPath = item.at("mediaPath").get<std::string>();
        // Derived from the file, so "/media/talks/a.mp4" gives "/media/talks".
        match.directoryPath = std::filesystem::path(match.mediaPath).parent_path().string();
        match.interval = MomentInterval(item.value("startSeconds", 0.0), item.value("endSeconds", 0.0));
        // The evidence repeats the match's paths and interval; without "summary" the match has
        // none.
        if (item.contains("summary")) {
            MomentEvidence evidence;
            evidence.mediaPath = match.mediaPath;
            evidence.directoryPath = match.directoryPath;
            evidence.interval = match.interval;
            evidence.summary = item["summary"].get<std::string>();
            match.evidence.push_back(std::move(evidence));
        }
        return match;
    }

    void answerStore(const Json& step) {
        // Taken off before "with" is checked, whichever of the three kinds of call it is.
        HeldStore held = take(m_stores, step, "store call");
        const std::string with = step.value("with", "success");
        if (with == "success")
            held.done.resolve(std::monostate{});
        else if (with == "error")
            held.done.fail(std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category())));
        else
            throw CommandError("store: with must be success or error");
    }

    // ---- After each step ------------------------------------------------

    void settle() {
        // The tests end on a worker at no fixed moment; waiting for them keeps their change lines
        // under the step that started them.
        const bool done = awaitCondition([&] {
            for (const auto& s : m_sessions)
                if (s->model->hasReachabilityTask()) return false;
            return true;
        });
        if (!done) throw CommandError("a folder test did not finish");
        // Answers posted back (the controller's replies) arrive in later turns.
        for (int turn = 0; turn < 8; ++turn) QCoreApplication::processEvents();
    }

    void printJournal() {
        // Drained first, so entries still being written are in the snapshot.
        m_journal->drain();
        const auto events = m_journal->snapshot(now()).events;
        // Starts where the last step ended: with 3 entries seen and 5 in the snapshot, the fourth
        // and fifth are printed.
        for (std::size_t i = m_journalSeen; i < events.size(); ++i) {
            const DiagnosticEvent& event = events[i];
            Json entry{{"code", rawValue(event.code)},
                       {"operation", rawValue(event.operation)},
                       {"severity", rawValue(event.severity)},
                       {"settlement", rawValue(event.settlement)}};
            entry["stage"] = event.context.stage() ? Json(rawValue(*event.context.stage())) : Json();
            entry["nativeErrorDomain"] = optionalText(event.context.nativeErrorDomain());
            printLine(Json{{"journal", entry}});
        }
        m_journalSeen = events.size();
    }

    std::shared_ptr<ScriptClock> m_clock;
    std::vector<MomentWatchDefinition> m_watches;
    std::set<std::string> m_transcription;
    std::string m_current = "/";
    std::mutex m_missingLock;
    std::set<std::string> m_missing;  // guarded by m_missingLock: read by the folder tests' worker
    Json m_steps;

    std::shared_ptr<DiagnosticJournal> m_journal;
    // How many journal entries have been printed, which is also the index of the next one.
    std::size_t m_journalSeen = 0;
    std::unique_ptr<MomentWatchController> m_controller;
    std::deque<HeldPreview> m_previews;
    std::deque<HeldStore> m_stores;
    // Set by an evaluation's page request and cleared by the summary request after it.
    bool m_answerNextSummary = false;

    std::optional<MomentWatchBuilderPresentation> m_shown;
    // In the order of opening, so the last is the newest; held by pointer because callbacks and
    // references rely on fixed addresses.
    std::vector<std::unique_ptr<Session>> m_sessions;
    // Counts up and is never reduced, so a closed sheet's number is not used again.
    int m_opened = 0;
};

TOVRIN_DEV_COMMAND("watch builder run", "Script the Moment Watch builder against a controller over fake operations", {},
                   [](Arguments& a) {
    // The script waits by running the Qt event loop, so the application object has to exist before
    // it is built.
    ensureCoreApplication();
    BuilderScript script(readJsonFile(a.required("script")));
    script.run();
    return 0;
});

}  // namespace

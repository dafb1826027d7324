/*
 * Drives a sidebar model and its interaction from a JSON script, without widgets, and returns one
 * JSON record of the panel's state for each step. The segments are decoded first; PanelReplay then
 * applies each step, runs the reactions a view would have to the changes, and records the result.
 * The script controls timing: a virtual clock moves on advance steps, and loads wait in a queue
 * until a complete step answers the oldest. Malformed segments or steps throw
 * std::invalid_argument, which ends the run without returning the records made so far.
 */
#include "Tovrin/transcriptpanel/transcript_panel_replay.h"

#include "Tovrin/core/event_loop_wait.h"
#include "Tovrin/transcriptpanel/transcript_actions_replay.h"
#include "Tovrin/transcriptpanel/transcript_find_replay.h"
#include "Tovrin/transcriptpanel/transcript_sidebar_model.h"
#include "Tovrin/transcriptpanel/transcript_stack_replay.h"

#include <QElapsedTimer>
#include <QPromise>

#include <cmath>
#include <deque>
#include <map>
#include <stdexcept>

namespace tovrin {
namespace {

// The file names of open steps are joined to this folder; segmentsFor looks at the file name
// alone, so the folder has no part in choosing the segments.
const std::filesystem::path kReplayFolder = "/replay";

// Steps are counted from 1. Being noreturn, it can end a branch of a function that must return a
// value, as at the end of decodeStatus.
[[noreturn]] void malformed(std::size_t step, const std::string& why) {
    throw std::invalid_argument("step " + std::to_string(step) + ": " + why);
}

// The text in where names the list in error messages. One bad segment rejects the whole list.
std::vector<TranscriptSegment> decodeSegments(const Json& list, const std::string& where) {
    if (!list.is_array()) throw std::invalid_argument(where + ": segments must be an array");
    std::vector<TranscriptSegment> segments;
    for (const Json& item : list) {
        // The order of these tests matters: value() throws on anything but an object, and reading
        // a missing key of a const object with [] is undefined. An absent startSeconds or text
        // becomes null here and fails its type test.
        if (!item.is_object() || !item.contains("index") || !item["index"].is_number_integer() ||
            !item.value("startSeconds", Json()).is_number() || !item.value("text", Json()).is_string())
            throw std::invalid_argument(where + ": a segment needs an integer index, startSeconds and text");
        TranscriptSegment segment;
        segment.index = item["index"].get<std::int64_t>();
        segment.startSeconds = item["startSeconds"].get<double>();
        // A missing duration counts as 0, but an explicit null is not a number and is refused.
        const Json duration = item.value("durationSeconds", Json(0));
        if (!duration.is_number()) throw std::invalid_argument(where + ": durationSeconds must be a number");
        segment.durationSeconds = duration.get<double>();
        segment.text = item["text"].get<std::string>();
        segments.push_back(std::move(segment));
    }
    return segments;
}

// None becomes null, so the field is present in each record.
Json optionalID(std::optional<std::int64_t> id) { return id ? Json(*id) : Json(nullptr); }

Qt::KeyboardModifiers decodeModifiers(const Json& step, std::size_t at) {
    Qt::KeyboardModifiers held;
    const Json names = step.value("modifiers", Json::array());
    if (!names.is_array()) malformed(at, "modifiers must be an array");
    for (const Json& name : names) {
        // An entry that is not a text ends in the unknown-modifier error below, where dump shows
        // it as written in JSON.
        const std::string text = name.is_string() ? name.get<std::string>() : "";
        if (text == "shift") held |= Qt::ShiftModifier;
        else if (text == "ctrl") held |= Qt::ControlModifier;
        else if (text == "alt") held |= Qt::AltModifier;
        else if (text == "meta") held |= Qt::MetaModifier;
        else malformed(at, "unknown modifier " + name.dump());
    }
    return held;
}

// {"kind":"failed","reason":"…"}, {"kind":"unreadable","reason":"…"}, {"kind":"queued"}, … or null for none.
std::optional<TranscriptStatus> decodeStatus(const Json& value, std::size_t at) {
    // Null takes the status away, which differs from the status of kind "none".
    if (value.is_null()) return std::nullopt;
    if (!value.is_object() || !value.value("kind", Json()).is_string()) malformed(at, "status takes {\"kind\":…} or null");
    const std::string kind = value["kind"].get<std::string>();
    if (kind == "queued") return TranscriptStatus::queued();
    if (kind == "transcribing") return TranscriptStatus::transcribing();
    if (kind == "noAudio") return TranscriptStatus::noAudio();
    if (kind == "none") return TranscriptStatus::none();
    // The script cannot describe a result for transcribed or partial; both get a default one.
    if (kind == "transcribed") return TranscriptStatus::transcribed({});
    if (kind == "partial") return TranscriptStatus::partial({});
    if (kind == "failed") {
        // The reason may be left out; if given, it must be a text.
        const Json reason = value.value("reason", Json(""));
        if (!reason.is_string()) malformed(at, "a failure's reason is a text");
        return TranscriptStatus::failed(reason.get<std::string>());
    }
    if (kind == "unreadable") {
        const Json reason = value.value("reason", Json(""));
        if (!reason.is_string()) malformed(at, "an unreadable sidecar's reason is a text");
        return TranscriptStatus::unreadable(reason.get<std::string>());
    }
    malformed(at, "unknown status " + kind);
}

// A load the panel asked for, answered when the script says.
struct PendingLoad {
    // The path the model asked for; completeLoad compares it with the media open at that moment.
    std::string path;
    // Held until completeLoad answers: destroying a started QPromise that was never finished
    // cancels its future.
    std::shared_ptr<QPromise<std::vector<TranscriptSegment>>> promise;
};

// The model's signposter and the replay share the sink, so record can read and clear what the
// model writes.
std::shared_ptr<MemoryTraceSink> traceInto(TranscriptSidebarModel& model) {
    auto sink = std::make_shared<MemoryTraceSink>();
    model.setSignposter(std::make_shared<const Signposter>("com.tovrin.mac", "TranscriptPerformance", sink));
    return sink;
}

// What one step asked of its host: the time to play and, for a key with a
// host, the host's answer.
struct StepAnswer {
    std::optional<double> time;
    // Stays null for a step that is not a key or names no host.
    Json hostKey = nullptr;
};

// The panel's state that a step's reactions compare with.
struct BeforeStep {
    // Taken before the step runs; followChanges reacts only where the value afterwards differs.
    std::optional<std::int64_t> focus;
    std::optional<std::int64_t> activated;
    std::optional<std::int64_t> current;
};

// The panel under replay. The steps are tried in groups, in the order a
// step naming two actions has always been read: the first that knows it runs.
class PanelReplay {
public:
    // The model keeps a loader that captures this, so the replay must stay at one address while
    // the model lives.
    PanelReplay(std::map<std::string, std::vector<TranscriptSegment>> byFile, TranscriptPanelReplaySteps* more)
        : m_byFile(std::move(byFile)),
          m_more(more),
          m_model(
              m_interaction,
              [this](const std::string& path) {
                  auto promise = std::make_shared<QPromise<std::vector<TranscriptSegment>>>();
                  // Started but unfinished: the model gets its future at once and stays without an
                  // answer until a complete step.
                  promise->start();
                  m_pending.push_back({path, promise});
                  return promise->future();
              },
              m_clock.timer()) {}

    Json run(const Json& steps) {
        Json records = Json::array();
        std::size_t at = 0;
        for (const Json& step : steps) {
            ++at;
            // An empty object is refused here because the unknown-action error in perform reads
            // the step's first key.
            if (!step.is_object() || step.size() == 0) malformed(at, "a step is an object with one action");
            const BeforeStep before{m_interaction.selectionFocusID(), m_interaction.lastActivatedSegmentID(), current()};
            StepAnswer answer;
            perform(step, at, answer);
            // The reactions and the record both come after this wait, so they read the
            // presentation as it stands then.
            m_find.awaitPresentation();
            const std::optional<TranscriptScrollCommand> reveal = followChanges(before);
            records.push_back(record(step, answer, reveal));
            // The helpers get the record once the panel's own fields are in it; the caller's steps
            // come last.
            m_stack.describe(records.back());
            m_actions.describe(records.back());
            m_find.record(records.back());
            if (m_more) m_more->describe(records.back());
        }
        return records;
    }

private:
    // Worked out afresh on each call, so a new playback time or a new presentation shows at once.
    std::optional<std::int64_t> current() const { return m_model.presentation().segmentIndex(m_playback); }

    std::vector<TranscriptSegment> segmentsFor(const std::string& path) const {
        const std::string name = std::filesystem::path(path).filename().string();
        // A list under the file's own name wins. Next comes the list from a bare array, which
        // serves any name; with neither, the file loads with no rows.
        if (const auto at = m_byFile.find(name); at != m_byFile.end()) return at->second;
        if (const auto any = m_byFile.find(""); any != m_byFile.end()) return any->second;
        return std::vector<TranscriptSegment>{};
    }

    void perform(const Json& step, std::size_t at, StepAnswer& answer) {
        if (m_find.perform(step, at)) return;
        // The caller's steps come before the groups below, so they can take over one of those
        // action names, but not one that the find replay accepts. They get the open media and the
        // playback time.
        if (m_more && m_more->apply(step, at, {m_model.mediaURL(), m_playback})) return;
        // Short-circuiting lets at most one group run: a step with both "tick" and "key" is
        // handled as a tick, and its key is ignored.
        if (performFollowing(step, at) || performPanelSetting(step, at) || performInput(step, at, answer) ||
            performSearchAndLayout(step, at))
            return;
        // Both decline before the step counts as unknown, so a misspelt action stops the script
        // instead of passing silently.
        if (!m_actions.apply(step, at) && !m_stack.apply(step, at))
            malformed(at, "unknown action " + step.begin().key());
    }

    // The playback time, the rows in view and the keyboard focus.
    bool performFollowing(const Json& step, std::size_t at) {
        if (step.contains("playhead")) {
            if (!step["playhead"].is_number() || !std::isfinite(step["playhead"].get<double>()))
                malformed(at, "playhead takes finite seconds");
            m_playback = step["playhead"].get<double>();
        } else if (step.contains("tick")) {
            if (!step["tick"].is_number()) malformed(at, "tick takes the playback seconds");
            m_playback = step["tick"].get<double>();
        } else if (step.contains("visible")) {
            if (!step["visible"].is_array()) malformed(at, "visible takes the ids at least 90% visible");
            std::set<std::int64_t> ids;
            for (const Json& id : step["visible"]) {
                if (!id.is_number_integer()) malformed(at, "a visible id is an integer");
                ids.insert(id.get<std::int64_t>());
            }
            m_model.updateVisibleRows(std::move(ids));
        } else if (step.contains("userScroll")) {
            m_model.suspendFollowOnUserScroll();
        } else if (step.contains("toggleFollow")) {
            m_model.toggleFollowPlayback(current());
        } else if (step.contains("jumpToCurrent")) {
            m_model.jumpToCurrent(current());
        } else if (step.contains("externalScroll")) {
            if (!step["externalScroll"].is_number()) malformed(at, "externalScroll takes seconds");
            m_model.handleExternalScrollRequest(step["externalScroll"].get<double>());
        } else if (step.contains("moveFocus")) {
            if (!step["moveFocus"].is_number_integer()) malformed(at, "moveFocus takes a segment index");
            // Sets the focus directly, without going through a key command, so the selection and
            // anchor stay. followChanges then sees the new focus and may reveal the row.
            m_interaction.setKeyboardFocused(true);
            m_interaction.setSelectionFocusID(step["moveFocus"].get<std::int64_t>());
        } else if (step.contains("activate")) {
            if (!step["activate"].is_number_integer()) malformed(at, "activate takes a segment index");
            // Marks the row without giving a time to play. Follow is resumed only if this differs
            // from the row last activated, so repeating the same index has no such effect.
            m_interaction.setLastActivatedSegmentID(step["activate"].get<std::int64_t>());
        } else {
            return false;
        }
        return true;
    }

    // The settings the panel reads, the media it shows and its loads.
    bool performPanelSetting(const Json& step, std::size_t at) {
        if (step.contains("reduceMotion")) {
            if (!step["reduceMotion"].is_boolean()) malformed(at, "reduceMotion takes true or false");
            // Only stored here; followChanges passes it on with the reveals for the followed and
            // the requested row.
            m_reduceMotion = step["reduceMotion"].get<bool>();
        } else if (step.contains("folderTranscription")) {
            if (!step["folderTranscription"].is_boolean()) malformed(at, "folderTranscription takes true or false");
            m_folderTranscription = step["folderTranscription"].get<bool>();
        } else if (step.contains("status")) {
            // Used only for the empty message in the record, as is the folder transcription
            // setting.
            m_status = decodeStatus(step["status"], at);
        } else if (step.contains("open")) {
            const Json& name = step["open"];
            // Null closes the media. A file's rows do not arrive with this step: a load it causes
            // waits for a complete step.
            if (name.is_null()) m_model.setMediaURL(std::nullopt);
            else if (name.is_string()) m_model.setMediaURL(kReplayFolder / name.get<std::string>());
            else malformed(at, "open takes a file name or null");
        } else if (step.contains("complete")) {
            completeLoad(at);
        } else {
            return false;
        }
        return true;
    }

    void completeLoad(std::size_t at) {
        if (m_pending.empty()) malformed(at, "no load is waiting");
        // Oldest first, in the order the model asked.
        PendingLoad load = std::move(m_pending.front());
        m_pending.pop_front();
        const std::uint64_t applied = m_model.appliedLoadCount();
        // Must be decided before the answer is given. The load counts as current if no newer one
        // waits and its path is still the model's. With loads for a and then b waiting, the first
        // complete answers a with b still queued, so it is not current; the second answers b and
        // can be.
        const bool current = m_pending.empty() && m_model.canonicalMediaPath() == canonicalMediaPathOf(load.path);
        // The result has to be added before finish(), after which a QPromise takes no more
        // results.
        load.promise->addResult(segmentsFor(load.path));
        load.promise->finish();
        // The answer lands after the tokenising worker; a superseded one is dropped.
        QElapsedTimer waited;
        // Events must run for the answer to be applied, so the loop pumps them until the load
        // count changes. After 30 seconds it gives up without an error, and the step is recorded
        // as the panel then stands. For a load that is not current no change of the count is
        // expected, so one short wait is enough.
        waited.start();
        while (current && m_model.appliedLoadCount() == applied && waited.elapsed() < 30'000) awaitEvents(5);
        if (!current) awaitEvents(5);
    }

    // Keys, clicks and typing.
    bool performInput(const Json& step, std::size_t at, StepAnswer& answer) {
        if (step.contains("key")) {
            pressKey(step, at, answer);
        } else if (step.contains("click")) {
            click(step, at, answer);
        } else if (step.contains("selectAll")) {
            // The rows take the keyboard only when the model reports that it selected them.
            if (m_model.selectAllRows()) m_interaction.setKeyboardFocused(true);
        } else if (step.contains("type")) {
            if (!step["type"].is_string()) malformed(at, "type takes a text");
            m_interaction.setKeyboardFocused(false);  // the find field has the focus
            // Key steps after this give no command until the rows have the keyboard again, for
            // example through a click or a focus step.
            m_model.setSearchText(step["type"].get<std::string>());
        } else {
            return false;
        }
        return true;
    }

    void pressKey(const Json& step, std::size_t at, StepAnswer& answer) {
        if (!step["key"].is_string()) malformed(at, "key takes a key name");
        const auto key = transcriptKeyByName(step["key"].get<std::string>());
        if (!key) malformed(at, "unknown key " + step["key"].dump());
        // Optional: without a host the key still acts on the panel, but no host answer is
        // recorded.
        const Json host = step.value("host", Json());
        if (!host.is_null() && host != "audio" && host != "video" && host != "gallery")
            malformed(at, "host is audio, video or gallery");
        const Json player = step.value("player", Json(true));
        if (!player.is_boolean()) malformed(at, "player takes true or false");
        // The host only turns keys into commands while the list has the focus,
        // and then consumes every command, whatever it plays.
        bool consumed = false;
        if (m_interaction.isKeyboardFocused())
            if (const auto command = transcriptKeyCommand(key->first, key->second)) {
                consumed = true;
                // May give no time, as when an arrow only moves the focus; the key is consumed all
                // the same.
                answer.time = m_interaction.perform(*command);
            }
        if (host.is_null()) return;
        // Stays null when there is nothing to play, and "play" below follows from it. For the
        // gallery, 12.3456 becomes 12346 ms and so 12.346, and a negative time becomes 0. Audio
        // and video get the time unrounded, and the player setting does not affect them.
        // Non-finite times are left out: llround has no defined result for them and JSON has no
        // number for them.
        Json seek = nullptr;
        const std::optional<double>& time = answer.time;
        // The gallery pane seeks its player in whole milliseconds, and only with one.
        if (time && std::isfinite(*time) && (host != "gallery" || player.get<bool>()))
            seek = host == "gallery" ? double(std::llround(std::max(*time, 0.0) * 1000)) / 1000 : *time;
        answer.hostKey = Json{{"consumed", consumed}, {"seek", seek}, {"play", !seek.is_null()}, {"ownKeys", !consumed}};
    }

    void click(const Json& step, std::size_t at, StepAnswer& answer) {
        if (!step["click"].is_number_integer()) malformed(at, "click takes a segment index");
        const auto id = step["click"].get<std::int64_t>();
        // A click without x is placed at 1000; transcriptRowTap judges it against the time column
        // width the model has now.
        const Json x = step.value("x", Json(1000));
        if (!x.is_number()) malformed(at, "x must be a number");
        const TranscriptRowTap tap = transcriptRowTap(step.value("double", false), x.get<double>(),
                                                      m_model.timeColumnWidth(), decodeModifiers(step, at));
        // Set before the branch, so a click that plays gives the rows the keyboard just as one
        // that selects does.
        m_interaction.setKeyboardFocused(true);
        if (tap.plays) {
            // Searched among all loaded rows, not just the displayed ones, so a filtered-out row
            // can still be played. An unknown index stops the script here, whereas a selecting
            // click passes it on to select.
            const auto start = m_interaction.startSecondsByID().find(id);
            if (start == m_interaction.startSecondsByID().end()) malformed(at, "no row " + std::to_string(id));
            answer.time = m_model.playFromSegment(id, start->second);
        } else {
            m_interaction.select(id, tap.modifier);
        }
    }

    // The clock, the corpus, the find's matches and the list's measures.
    bool performSearchAndLayout(const Json& step, std::size_t at) {
        if (step.contains("advance")) {
            if (!step["advance"].is_number() || step["advance"].get<double>() < 0)
                malformed(at, "advance takes seconds, 0 or more");
            // Seconds become whole nanoseconds: 0.25 advances the clock by 250,000,000. The clock
            // is the one the model's timer came from, so the model's delays can elapse without
            // real waiting.
            m_clock.advance(std::chrono::nanoseconds(std::int64_t(step["advance"].get<double>() * 1e9)));
        } else if (step.contains("corpusChange")) {
            changeCorpus(step["corpusChange"], at);
        } else if (step.contains("stepMatch")) {
            if (!step["stepMatch"].is_number_integer()) malformed(at, "stepMatch takes 1 or -1");
            m_model.stepMatch(step["stepMatch"].get<int>());
        } else if (step.contains("focus")) {
            if (!step["focus"].is_boolean()) malformed(at, "focus takes true or false");
            m_interaction.setKeyboardFocused(step["focus"].get<bool>());
        } else if (step.contains("pageSize")) {
            if (!step["pageSize"].is_number_integer()) malformed(at, "pageSize takes a row count");
            // The number of rows a page key moves, taken as given: 10 moves ten rows, without the
            // one-row reduction of setPageSizeForVisibleRows.
            m_interaction.setPageSize(step["pageSize"].get<int>());
        } else if (step.contains("matchesOnly")) {
            if (!step["matchesOnly"].is_boolean()) malformed(at, "matchesOnly takes true or false");
            m_model.setShowsMatchesOnly(step["matchesOnly"].get<bool>());
        } else if (step.contains("timeColumn")) {
            if (!step["timeColumn"].is_number()) malformed(at, "timeColumn takes a width");
            m_model.recordTimeColumnWidth(step["timeColumn"].get<double>());
        } else {
            return false;
        }
        return true;
    }

    void changeCorpus(const Json& change, std::size_t at) {
        if (!change.is_object()) malformed(at, "corpusChange takes an object");
        // Without "folders" the change keeps its default scope; an empty array instead makes a
        // scope of directories that names none.
        TranscriptCorpusChange value;
        if (change.contains("folders")) {
            if (!change["folders"].is_array()) malformed(at, "folders must be an array");
            std::set<std::string> folders;
            for (const Json& folder : change["folders"]) {
                if (!folder.is_string()) malformed(at, "a folder is a path");
                folders.insert(folder.get<std::string>());
            }
            value.affectedScope = TranscriptCorpusAffectedScope::directories(folders);
        }
        // A missing phase counts as settled, which leaves the phase as the value was constructed;
        // only rebuilding assigns it.
        const std::string phase = change.value("phase", std::string("settled"));
        if (phase == "rebuilding") value.phase = TranscriptCorpusChangePhase::rebuilding;
        else if (phase != "settled") malformed(at, "phase is settled or rebuilding");
        m_model.corpusChanged(value);
    }

    // What the view does on each change, in its order.
    std::optional<TranscriptScrollCommand> followChanges(const BeforeStep& before) {
        // One step can call for several reveals, and the last one found is recorded: the focused
        // row gives way to the followed row, and both give way to a requested one.
        std::optional<TranscriptScrollCommand> reveal;
        if (m_interaction.selectionFocusID() != before.focus) reveal = m_model.followKeyboardFocus(current());
        // Comes before the followed row is checked, so a step that both activates a row and
        // changes the current one is judged with follow already resumed.
        if (m_interaction.lastActivatedSegmentID() != before.activated) m_model.resumeFollowOnActivation();
        if (current() != before.current)
            if (auto followed = m_model.revealFollowedRow(current(), m_reduceMotion)) reveal = followed;
        if (m_model.scrollTargetID())
            if (auto requested = m_model.revealRequestedRow(m_reduceMotion)) reveal = requested;
        return reveal;
    }

    Json record(const Json& step, const StepAnswer& answer, const std::optional<TranscriptScrollCommand>& reveal) {
        Json signposts = Json::array();
        for (const TraceEvent& event : m_sink->events())
            if (event.phase == 'n') signposts.push_back(event.name);
        // Cleared after reading, so each record lists only the signposts since the one before.
        m_sink->clear();
        // A message appears only when there are no segments and no load is running; while loading,
        // the field is null even though no rows are there yet.
        Json empty = m_model.segments().empty() && !m_model.isLoading()
                         ? Json(noTranscriptMessage(m_model.mediaURL().has_value(), m_status, m_folderTranscription))
                         : Json(nullptr);

        Json selected = Json::array();
        // The set is ordered, so the indices come out ascending, whatever order the rows were
        // clicked in.
        for (const std::int64_t id : m_interaction.selectedSegmentIDs()) selected.push_back(id);
        Json findActions =
            m_model.publishesFindActions() ? Json{{"canStep", m_model.findActionsCanStep()}} : Json(nullptr);
        // The step is repeated in its record, so a record can be read without the script beside
        // it.
        return {{"step", step},
                {"selected", selected},
                {"anchor", optionalID(m_interaction.selectionAnchorID())},
                {"focus", optionalID(m_interaction.selectionFocusID())},
                {"lastActivated", optionalID(m_interaction.lastActivatedSegmentID())},
                {"time", answer.time ? Json(*answer.time) : Json(nullptr)},
                {"isLoading", m_model.isLoading()},
                {"searchText", m_model.searchText()},
                {"settledText", m_model.settledSearchText()},
                {"rows", m_interaction.visibleSegmentIDs()},
                {"activeMatch", m_model.activeMatchPosition()},
                {"findActions", findActions},
                {"tagAction", m_model.publishesTagAction(true)},
                {"current", optionalID(current())},
                {"follow", m_model.followStateName()},
                {"reveal", reveal ? Json(describeScrollCommand(*reveal)) : Json(nullptr)},
                {"signposts", signposts},
                {"header", m_model.headerValue(current())},
                {"emptyMessage", empty},
                {"visibleIDs", m_model.scrollTracker().visibleIDs},
                {"pageSize", m_interaction.pageSize()},
                {"isFollowSuspended", m_model.isFollowSuspended()},
                {"timeColumnWidth", m_model.timeColumnWidth()},
                {"host", answer.hostKey}};
    }

    const std::map<std::string, std::vector<TranscriptSegment>> m_byFile;
    // Not owned and may be null; it has to outlive the run.
    TranscriptPanelReplaySteps* const m_more;
    // Member order matters from here on. The model is constructed from the interaction and the
    // clock's timer, and its loader fills this queue, so all three are declared before it.
    // Destruction runs in reverse, so the model goes before any promise still waiting.
    std::deque<PendingLoad> m_pending;
    VirtualContinuousClock m_clock;
    TranscriptPanelInteraction m_interaction;
    TranscriptSidebarModel m_model;
    // Initialised by a call on the model, so it must be declared after it.
    const std::shared_ptr<MemoryTraceSink> m_sink = traceInto(m_model);
    double m_playback = -1;  // before any row until a tick
    bool m_reduceMotion = false;
    bool m_folderTranscription = true;
    std::optional<TranscriptStatus> m_status;
    // These three are built on the model, so they come after it and are destroyed before it.
    TranscriptFindReplay m_find{m_model, m_interaction};
    TranscriptStackReplay m_stack{m_model, kReplayFolder};
    TranscriptActionsReplay m_actions{m_model};
};

}  // namespace

Json runTranscriptPanelReplay(const Json& segmentsJson, const Json& script, TranscriptPanelReplaySteps* more) {
    std::map<std::string, std::vector<TranscriptSegment>> byFile;
    if (segmentsJson.is_array()) {
        // A bare array is kept under the name segmentsFor falls back on, so every opened file gets
        // these rows.
        byFile[""] = decodeSegments(segmentsJson, "segments");
    } else if (segmentsJson.is_object()) {
        // Keyed by file name: with a list for "a.mp4" alone, opening a.mp4 loads it and opening
        // b.mp4 loads no rows.
        for (const auto& [name, list] : segmentsJson.items()) byFile[name] = decodeSegments(list, name);
    } else {
        throw std::invalid_argument("segments must be an array or an object of arrays");
    }
    if (!script.is_object() || !script.contains("steps") || !script["steps"].is_array())
        throw std::invalid_argument("the script needs a \"steps\" array");
    // Made anew for each call, so no selection, clock time or waiting load carries over between
    // runs.
    PanelReplay replay(std::move(byFile), more);
    return replay.run(script["steps"]);
}

}  // namespace tovrin

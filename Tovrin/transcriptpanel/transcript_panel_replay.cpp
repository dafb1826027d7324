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

const std::filesystem::path kReplayFolder = "/replay";

[[noreturn]] void malformed(std::size_t step, const std::string& why) {
    throw std::invalid_argument("step " + std::to_string(step) + ": " + why);
}

std::vector<TranscriptSegment> decodeSegments(const Json& list, const std::string& where) {
    if (!list.is_array()) throw std::invalid_argument(where + ": segments must be an array");
    std::vector<TranscriptSegment> segments;
    for (const Json& item : list) {
        if (!item.is_object() || !item.contains("index") || !item["index"].is_number_integer() ||
            !item.value("startSeconds", Json()).is_number() || !item.value("text", Json()).is_string())
            throw std::invalid_argument(where + ": a segment needs an integer index, startSeconds and text");
        TranscriptSegment segment;
        segment.index = item["index"].get<std::int64_t>();
        segment.startSeconds = item["startSeconds"].get<double>();
        const Json duration = item.value("durationSeconds", Json(0));
        if (!duration.is_number()) throw std::invalid_argument(where + ": durationSeconds must be a number");
        segment.durationSeconds = duration.get<double>();
        segment.text = item["text"].get<std::string>();
        segments.push_back(std::move(segment));
    }
    return segments;
}

Json optionalID(std::optional<std::int64_t> id) { return id ? Json(*id) : Json(nullptr); }

Qt::KeyboardModifiers decodeModifiers(const Json& step, std::size_t at) {
    Qt::KeyboardModifiers held;
    const Json names = step.value("modifiers", Json::array());
    if (!names.is_array()) malformed(at, "modifiers must be an array");
    for (const Json& name : names) {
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
    if (value.is_null()) return std::nullopt;
    if (!value.is_object() || !value.value("kind", Json()).is_string()) malformed(at, "status takes {\"kind\":…} or null");
    const std::string kind = value["kind"].get<std::string>();
    if (kind == "queued") return TranscriptStatus::queued();
    if (kind == "transcribing") return TranscriptStatus::transcribing();
    if (kind == "noAudio") return TranscriptStatus::noAudio();
    if (kind == "none") return TranscriptStatus::none();
    if (kind == "transcribed") return TranscriptStatus::transcribed({});
    if (kind == "partial") return TranscriptStatus::partial({});
    if (kind == "failed") {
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

}  // namespace

Json runTranscriptPanelReplay(const Json& segmentsJson, const Json& script, TranscriptPanelReplaySteps* more) {
    std::map<std::string, std::vector<TranscriptSegment>> byFile;
    if (segmentsJson.is_array()) {
        byFile[""] = decodeSegments(segmentsJson, "segments");
    } else if (segmentsJson.is_object()) {
        for (const auto& [name, list] : segmentsJson.items()) byFile[name] = decodeSegments(list, name);
    } else {
        throw std::invalid_argument("segments must be an array or an object of arrays");
    }
    if (!script.is_object() || !script.contains("steps") || !script["steps"].is_array())
        throw std::invalid_argument("the script needs a \"steps\" array");

    struct Pending {
        std::string path;
        std::shared_ptr<QPromise<std::vector<TranscriptSegment>>> promise;
    };
    std::deque<Pending> pending;
    VirtualContinuousClock clock;
    TranscriptPanelInteraction interaction;
    TranscriptSidebarModel model(
        interaction,
        [&pending](const std::string& path) {
            auto promise = std::make_shared<QPromise<std::vector<TranscriptSegment>>>();
            promise->start();
            pending.push_back({path, promise});
            return promise->future();
        },
        clock.timer());
    auto sink = std::make_shared<MemoryTraceSink>();
    model.setSignposter(std::make_shared<const Signposter>("com.tovrin.mac", "TranscriptPerformance", sink));
    double playback = -1;  // before any row until a tick
    bool reduceMotion = false;
    bool folderTranscription = true;
    std::optional<TranscriptStatus> status;
    const auto current = [&] { return model.presentation().segmentIndex(playback); };
    const auto segmentsFor = [&](const std::string& path) {
        const std::string name = std::filesystem::path(path).filename().string();
        if (const auto at = byFile.find(name); at != byFile.end()) return at->second;
        if (const auto any = byFile.find(""); any != byFile.end()) return any->second;
        return std::vector<TranscriptSegment>{};
    };

    TranscriptFindReplay find(model, interaction);
    TranscriptStackReplay stack(model, kReplayFolder);
    TranscriptActionsReplay actions(model);
    Json records = Json::array();
    std::size_t at = 0;
    for (const Json& step : script["steps"]) {
        ++at;
        if (!step.is_object() || step.size() == 0) malformed(at, "a step is an object with one action");
        std::optional<double> time;
        std::optional<TranscriptScrollCommand> reveal;
        Json hostKey = nullptr;
        const auto focusBefore = interaction.selectionFocusID();
        const auto activatedBefore = interaction.lastActivatedSegmentID();
        const auto currentBefore = current();
        if (find.perform(step, at)) {
        } else if (more && more->apply(step, at, {model.mediaURL(), playback})) {
        } else if (step.contains("playhead")) {
            if (!step["playhead"].is_number() || !std::isfinite(step["playhead"].get<double>()))
                malformed(at, "playhead takes finite seconds");
            playback = step["playhead"].get<double>();
        } else if (step.contains("tick")) {
            if (!step["tick"].is_number()) malformed(at, "tick takes the playback seconds");
            playback = step["tick"].get<double>();
        } else if (step.contains("visible")) {
            if (!step["visible"].is_array()) malformed(at, "visible takes the ids at least 90% visible");
            std::set<std::int64_t> ids;
            for (const Json& id : step["visible"]) {
                if (!id.is_number_integer()) malformed(at, "a visible id is an integer");
                ids.insert(id.get<std::int64_t>());
            }
            model.updateVisibleRows(std::move(ids));
        } else if (step.contains("userScroll")) {
            model.suspendFollowOnUserScroll();
        } else if (step.contains("toggleFollow")) {
            model.toggleFollowPlayback(current());
        } else if (step.contains("jumpToCurrent")) {
            model.jumpToCurrent(current());
        } else if (step.contains("externalScroll")) {
            if (!step["externalScroll"].is_number()) malformed(at, "externalScroll takes seconds");
            model.handleExternalScrollRequest(step["externalScroll"].get<double>());
        } else if (step.contains("moveFocus")) {
            if (!step["moveFocus"].is_number_integer()) malformed(at, "moveFocus takes a segment index");
            interaction.setKeyboardFocused(true);
            interaction.setSelectionFocusID(step["moveFocus"].get<std::int64_t>());
        } else if (step.contains("activate")) {
            if (!step["activate"].is_number_integer()) malformed(at, "activate takes a segment index");
            interaction.setLastActivatedSegmentID(step["activate"].get<std::int64_t>());
        } else if (step.contains("reduceMotion")) {
            if (!step["reduceMotion"].is_boolean()) malformed(at, "reduceMotion takes true or false");
            reduceMotion = step["reduceMotion"].get<bool>();
        } else if (step.contains("folderTranscription")) {
            if (!step["folderTranscription"].is_boolean()) malformed(at, "folderTranscription takes true or false");
            folderTranscription = step["folderTranscription"].get<bool>();
        } else if (step.contains("status")) {
            status = decodeStatus(step["status"], at);
        } else if (step.contains("open")) {
            const Json& name = step["open"];
            if (name.is_null()) model.setMediaURL(std::nullopt);
            else if (name.is_string()) model.setMediaURL(kReplayFolder / name.get<std::string>());
            else malformed(at, "open takes a file name or null");
        } else if (step.contains("complete")) {
            if (pending.empty()) malformed(at, "no load is waiting");
            Pending load = std::move(pending.front());
            pending.pop_front();
            const std::uint64_t applied = model.appliedLoadCount();
            const bool current = pending.empty() && model.canonicalMediaPath() == canonicalMediaPathOf(load.path);
            load.promise->addResult(segmentsFor(load.path));
            load.promise->finish();
            // The answer lands after the tokenising worker; a superseded one is dropped.
            QElapsedTimer waited;
            waited.start();
            while (current && model.appliedLoadCount() == applied && waited.elapsed() < 30'000) awaitEvents(5);
            if (!current) awaitEvents(5);
        } else if (step.contains("key")) {
            if (!step["key"].is_string()) malformed(at, "key takes a key name");
            const auto key = transcriptKeyByName(step["key"].get<std::string>());
            if (!key) malformed(at, "unknown key " + step["key"].dump());
            const Json host = step.value("host", Json());
            if (!host.is_null() && host != "audio" && host != "video" && host != "gallery")
                malformed(at, "host is audio, video or gallery");
            const Json player = step.value("player", Json(true));
            if (!player.is_boolean()) malformed(at, "player takes true or false");
            // The host only turns keys into commands while the list has the focus,
            // and then consumes every command, whatever it plays.
            bool consumed = false;
            if (interaction.isKeyboardFocused())
                if (const auto command = transcriptKeyCommand(key->first, key->second)) {
                    consumed = true;
                    time = interaction.perform(*command);
                }
            if (!host.is_null()) {
                Json seek = nullptr;
                // The gallery pane seeks its player in whole milliseconds, and only with one.
                if (time && std::isfinite(*time) && (host != "gallery" || player.get<bool>()))
                    seek = host == "gallery" ? double(std::llround(std::max(*time, 0.0) * 1000)) / 1000 : *time;
                hostKey = Json{{"consumed", consumed}, {"seek", seek}, {"play", !seek.is_null()},
                               {"ownKeys", !consumed}};
            }
        } else if (step.contains("click")) {
            if (!step["click"].is_number_integer()) malformed(at, "click takes a segment index");
            const auto id = step["click"].get<std::int64_t>();
            const Json x = step.value("x", Json(1000));
            if (!x.is_number()) malformed(at, "x must be a number");
            const TranscriptRowTap tap = transcriptRowTap(step.value("double", false), x.get<double>(),
                                                          model.timeColumnWidth(), decodeModifiers(step, at));
            interaction.setKeyboardFocused(true);
            if (tap.plays) {
                const auto start = interaction.startSecondsByID().find(id);
                if (start == interaction.startSecondsByID().end()) malformed(at, "no row " + std::to_string(id));
                time = model.playFromSegment(id, start->second);
            } else {
                interaction.select(id, tap.modifier);
            }
        } else if (step.contains("selectAll")) {
            if (model.selectAllRows()) interaction.setKeyboardFocused(true);
        } else if (step.contains("type")) {
            if (!step["type"].is_string()) malformed(at, "type takes a text");
            interaction.setKeyboardFocused(false);  // the find field has the focus
            model.setSearchText(step["type"].get<std::string>());
        } else if (step.contains("advance")) {
            if (!step["advance"].is_number() || step["advance"].get<double>() < 0)
                malformed(at, "advance takes seconds, 0 or more");
            clock.advance(std::chrono::nanoseconds(std::int64_t(step["advance"].get<double>() * 1e9)));
        } else if (step.contains("corpusChange")) {
            const Json& change = step["corpusChange"];
            if (!change.is_object()) malformed(at, "corpusChange takes an object");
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
            const std::string phase = change.value("phase", std::string("settled"));
            if (phase == "rebuilding") value.phase = TranscriptCorpusChangePhase::rebuilding;
            else if (phase != "settled") malformed(at, "phase is settled or rebuilding");
            model.corpusChanged(value);
        } else if (step.contains("stepMatch")) {
            if (!step["stepMatch"].is_number_integer()) malformed(at, "stepMatch takes 1 or -1");
            model.stepMatch(step["stepMatch"].get<int>());
        } else if (step.contains("focus")) {
            if (!step["focus"].is_boolean()) malformed(at, "focus takes true or false");
            interaction.setKeyboardFocused(step["focus"].get<bool>());
        } else if (step.contains("pageSize")) {
            if (!step["pageSize"].is_number_integer()) malformed(at, "pageSize takes a row count");
            interaction.setPageSize(step["pageSize"].get<int>());
        } else if (step.contains("matchesOnly")) {
            if (!step["matchesOnly"].is_boolean()) malformed(at, "matchesOnly takes true or false");
            model.setShowsMatchesOnly(step["matchesOnly"].get<bool>());
        } else if (step.contains("timeColumn")) {
            if (!step["timeColumn"].is_number()) malformed(at, "timeColumn takes a width");
            model.recordTimeColumnWidth(step["timeColumn"].get<double>());
        } else if (!actions.apply(step, at) && !stack.apply(step, at)) {
            malformed(at, "unknown action " + step.begin().key());
        }

        find.awaitPresentation();
        // What the view does on each change, in its order.
        if (interaction.selectionFocusID() != focusBefore) reveal = model.followKeyboardFocus(current());
        if (interaction.lastActivatedSegmentID() != activatedBefore) model.resumeFollowOnActivation();
        if (current() != currentBefore)
            if (auto followed = model.revealFollowedRow(current(), reduceMotion)) reveal = followed;
        if (model.scrollTargetID())
            if (auto requested = model.revealRequestedRow(reduceMotion)) reveal = requested;
        Json signposts = Json::array();
        for (const TraceEvent& event : sink->events())
            if (event.phase == 'n') signposts.push_back(event.name);
        sink->clear();
        Json empty = model.segments().empty() && !model.isLoading()
                         ? Json(noTranscriptMessage(model.mediaURL().has_value(), status, folderTranscription))
                         : Json(nullptr);

        Json selected = Json::array();
        for (const std::int64_t id : interaction.selectedSegmentIDs()) selected.push_back(id);
        Json findActions = model.publishesFindActions() ? Json{{"canStep", model.findActionsCanStep()}} : Json(nullptr);
        records.push_back({{"step", step},
                           {"selected", selected},
                           {"anchor", optionalID(interaction.selectionAnchorID())},
                           {"focus", optionalID(interaction.selectionFocusID())},
                           {"lastActivated", optionalID(interaction.lastActivatedSegmentID())},
                           {"time", time ? Json(*time) : Json(nullptr)},
                           {"isLoading", model.isLoading()},
                           {"searchText", model.searchText()},
                           {"settledText", model.settledSearchText()},
                           {"rows", interaction.visibleSegmentIDs()},
                           {"activeMatch", model.activeMatchPosition()},
                           {"findActions", findActions},
                           {"tagAction", model.publishesTagAction(true)},
                           {"current", optionalID(current())},
                           {"follow", model.followStateName()},
                           {"reveal", reveal ? Json(describeScrollCommand(*reveal)) : Json(nullptr)},
                           {"signposts", signposts},
                           {"header", model.headerValue(current())},
                           {"emptyMessage", empty},
                           {"visibleIDs", model.scrollTracker().visibleIDs},
                           {"pageSize", interaction.pageSize()},
                           {"isFollowSuspended", model.isFollowSuspended()},
                           {"timeColumnWidth", model.timeColumnWidth()},
                           {"host", hostKey}});
        stack.describe(records.back());
        actions.describe(records.back());
        find.record(records.back());
        if (more) more->describe(records.back());
    }
    return records;
}

}  // namespace tovrin

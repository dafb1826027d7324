/*
 * Replays state changes and button presses of the selection's actions against a scripted host and
 * export service. apply either changes the scripted state (playing, service, options, media
 * length) or presses a control through TranscriptPanelActions. What the actions then ask of the
 * host or the service is appended to m_calls, and copied text goes to m_clipboard. describe writes
 * the resulting state and those calls into a record, then empties both, so it must run after each
 * step if a record is to hold that step's calls alone.
 */
#include "Tovrin/transcriptpanel/transcript_actions_replay.h"

#include <QSettings>

#include <cmath>
#include <stdexcept>

namespace tovrin {
namespace {

// Being noreturn, a call ends the branch it stands in, so the checks below go on to use the value
// without an else. A bad mode in step 3 reads "step 3: mode is webPlayback or original".
[[noreturn]] void malformedActionStep(std::size_t step, const std::string& why) {
    throw std::invalid_argument("step " + std::to_string(step) + ": " + why);
}

// Each range becomes a pair of seconds: {1.5, 4} and {6, 8} give [[1.5,4.0],[6.0,8.0]]. Starting
// from Json::array() makes an empty list [] instead of null.
Json clipRangesJson(const std::vector<ClipRange>& ranges) {
    Json list = Json::array();
    for (const ClipRange& range : ranges) list.push_back({range.start, range.end});
    return list;
}

Json exportOptionsJson(const ClipExportOptions& options) {
    return {{"mode", json::enumRaw(options.mode, kClipExportModeNames)},
            {"padding", options.paddingSeconds},
            {"writesSidecar", options.writesSidecar},
            {"stripsIdentifyingMetadata", options.stripsIdentifyingMetadata}};
}

Json exportRequestJson(const ClipExportRequest& request) {
    return {{"mediaURL", request.mediaURL},
            {"ranges", clipRangesJson(request.ranges)},
            {"merged", request.merged},
            {"forceAsk", request.forceAsk},
            {"options", exportOptionsJson(request.options)}};
}

// Only a missing field takes the fallback. An explicit null is present and not a boolean, so it
// throws, whereas textField reads null as missing.
bool boolField(const Json& object, const char* name, bool fallback, std::size_t at) {
    if (!object.contains(name)) return fallback;
    if (!object[name].is_boolean()) malformedActionStep(at, std::string(name) + " takes true or false");
    return object[name].get<bool>();
}

std::optional<std::string> textField(const Json& object, const char* name, std::size_t at) {
    if (!object.contains(name) || object[name].is_null()) return std::nullopt;
    if (!object[name].is_string()) malformedActionStep(at, std::string(name) + " is a text");
    return object[name].get<std::string>();
}

}  // namespace

// Stands in for the export service: it writes down each request and answers with the state the
// last "exporter" step set. A request does not start an export in that state and a cancel does not
// end one; a script moves the service on with another "exporter" step.
class TranscriptActionsReplay::ScriptedExports final : public TranscriptClipExporting {
public:
    explicit ScriptedExports(Json& calls) : m_calls(calls) {}
    TranscriptExportServiceState state;
    TranscriptExportServiceState exportState() const override { return state; }
    void exportRequest(const ClipExportRequest& request) override {
        m_calls.push_back({{"export", exportRequestJson(request)}});
    }
    void cancel() override {
        m_calls.push_back({{"cancel", true}});
        // The running export only becomes "cancelling", which disables the Cancel control: a
        // second cancel press is then ignored and adds no call.
        if (state.isExporting) state.isCancelling = true;
    }
    void revealLastOutputs() override { m_calls.push_back({{"reveal", state.lastOutputURLs}}); }

private:
    // Refers to the replay's own m_calls, so service calls and host calls share one list in the
    // order they happened. The replay declares m_calls after m_exports, so the constructor may
    // bind this reference but not use it.
    Json& m_calls;
};

// The settings live in an ini file inside the temporary directory, so a replay neither reads nor
// changes the user's own. The member order matters: the directory comes before the settings, and
// the settings before the actions that load their options from them. The host is installed in the
// body, once all members exist.
TranscriptActionsReplay::TranscriptActionsReplay(TranscriptSidebarModel& model)
    : m_model(model),
      m_defaults(std::make_unique<QSettings>(m_dir.filePath("defaults.ini"), QSettings::IniFormat)),
      m_exports(std::make_unique<ScriptedExports>(m_calls)),
      m_actions(std::make_unique<TranscriptPanelActions>(&model, *m_defaults)) {
    installHost();
}

// Defined here because destroying the unique_ptr needs the complete ScriptedExports, which the
// header only declares.
TranscriptActionsReplay::~TranscriptActionsReplay() = default;

// The host takes copies of m_playing, m_duration and the exporter pointer, so each step that
// changes one of them must call this again before the actions can see it. The callbacks capture
// this and need no renewal.
void TranscriptActionsReplay::installHost() {
    TranscriptPanelActionHost host;
    host.onPlayMoments = [this](const std::vector<ClipRange>& ranges) {
        m_calls.push_back({{"playMoments", clipRangesJson(ranges)}});
    };
    host.onStopMoments = [this] { m_calls.push_back({{"stopMoments", true}}); };
    host.isPlayingMoments = m_playing;
    host.exporter = m_hasExporter ? m_exports.get() : nullptr;
    host.onRequestMerge = [this](const ClipExportRequest& request) {
        m_calls.push_back({{"requestMerge", exportRequestJson(request)}});
    };
    host.onTagRanges = [this](const std::vector<MomentInterval>& ranges) {
        Json list = Json::array();
        for (const MomentInterval& range : ranges) list.push_back({range.startSeconds(), range.endSeconds()});
        m_calls.push_back({{"tagRanges", list}});
    };
    host.setClipboardText = [this](const std::string& text) { m_clipboard = text; };
    host.mediaDuration = m_duration;
    m_actions->setHost(std::move(host));
}

// The first matching key decides the branch, so a step with both "playingMoments" and "press" only
// sets the playing state. The media length and padding branches come first and return false so
// that other sections handle those steps too.
bool TranscriptActionsReplay::apply(const Json& step, std::size_t at) {
    if (step.contains("mediaDuration") && step["mediaDuration"].is_number()) {
        m_duration = step["mediaDuration"].get<double>();
        installHost();
        return false;
    }
    if (step.contains("padding") && step["padding"].is_number()) {
        ClipExportOptions options = m_actions->exportOptions();
        options.paddingSeconds = step["padding"].get<double>();
        m_actions->setExportOptions(options, *m_defaults);
        return false;
    }
    if (step.contains("playingMoments")) {
        if (!step["playingMoments"].is_boolean()) malformedActionStep(at, "playingMoments takes true or false");
        m_playing = step["playingMoments"].get<bool>();
        installHost();
    } else if (step.contains("exporter")) {
        const Json& value = step["exporter"];
        if (value.is_null()) {
            m_hasExporter = false;
        } else if (value.is_object()) {
            // Built apart and moved in at the end, so a malformed field throws before the old
            // state is touched. It replaces the state as a whole: {"exporter":{}} is an idle
            // service without outputs or note.
            TranscriptExportServiceState state;
            state.isExporting = boolField(value, "isExporting", false, at);
            state.isCancelling = boolField(value, "isCancelling", false, at);
            state.progressText = textField(value, "progressText", at);
            state.lastNote = textField(value, "note", at);
            if (value.contains("outputs")) {
                if (!value["outputs"].is_array()) malformedActionStep(at, "outputs takes a list of paths");
                for (const Json& path : value["outputs"]) {
                    if (!path.is_string()) malformedActionStep(at, "an output is a path");
                    state.lastOutputURLs.push_back(path.get<std::string>());
                }
            }
            m_exports->state = std::move(state);
            m_hasExporter = true;
        } else {
            malformedActionStep(at, "exporter takes the service's state or null");
        }
        installHost();
    } else if (step.contains("exportOptions")) {
        const Json& value = step["exportOptions"];
        if (!value.is_object()) malformedActionStep(at, "exportOptions takes an object");
        // Starts from the current options, so fields the step leaves out keep their values, unlike
        // the exporter's state. Nothing is applied until every field has passed.
        ClipExportOptions options = m_actions->exportOptions();
        if (value.contains("mode")) {
            // A mode that is not text becomes nullopt as an unknown name does, so both end in the
            // same error.
            const auto mode = value["mode"].is_string()
                                  ? json::enumFromRaw(value["mode"].get<std::string>(), kClipExportModeNames)
                                  : std::nullopt;
            if (!mode) malformedActionStep(at, "mode is webPlayback or original");
            options.mode = *mode;
        }
        if (value.contains("padding")) {
            const Json& padding = value["padding"];
            // Both ends are allowed: 0 and 5 pass, 5.1 and -1 throw.
            if (!padding.is_number() || !std::isfinite(padding.get<double>()) || padding.get<double>() < 0 ||
                padding.get<double>() > 5)
                malformedActionStep(at, "padding takes 0 to 5 seconds");
            options.paddingSeconds = padding.get<double>();
        }
        options.writesSidecar = boolField(value, "writesSidecar", options.writesSidecar, at);
        options.stripsIdentifyingMetadata =
            boolField(value, "stripsIdentifyingMetadata", options.stripsIdentifyingMetadata, at);
        m_actions->setExportOptions(options, *m_defaults);
    } else if (step.contains("press")) {
        if (!step["press"].is_string()) malformedActionStep(at, "press takes a control's name");
        const std::string control = step["press"].get<std::string>();
        const bool alt = boolField(step, "alt", false, at);
        // Read before the press, since it decides whether the control can be reached. A press on a
        // hidden or disabled control does nothing, yet the step still counts as run.
        const TranscriptExportStatus status = m_actions->exportStatus();
        if (control == "play") {
            // The button is there only on the action row, and acts only when enabled.
            const TranscriptPlayButton button = m_actions->playButton();
            if (m_actions->showsActionRow() && button.shown && button.enabled) m_actions->togglePlayMoments(button.ranges);
        } else if (control == "export" || control == "merge") {
            // showsBar is false while an export runs, so these presses are ignored until the
            // script makes the service idle.
            if (status.showsBar) m_actions->exportSelection(control == "merge", alt);
        } else if (control == "tags") {
            m_actions->tagSelection();
        } else if (control == "copyText") {
            m_actions->copyText();
        } else if (control == "copyQuote") {
            m_actions->copyQuote(m_actions->selectedRows());
        } else if (control == "cancel") {
            if (status.showsStatusRow && status.cancelEnabled) m_exports->cancel();
        } else {
            malformedActionStep(at, "unknown control " + control);
        }
    } else {
        return false;
    }
    return true;
}

void TranscriptActionsReplay::describe(Json& record) {
    const TranscriptPlayButton button = m_actions->playButton();
    const TranscriptExportStatus status = m_actions->exportStatus();
    // Hidden or absent parts are written as null, so a record tells a hidden play button from a
    // disabled one.
    record["actions"] = {
        {"play", button.shown ? Json{{"title", button.title},
                                     {"help", button.help},
                                     {"enabled", button.enabled},
                                     {"ranges", clipRangesJson(button.ranges)}}
                              : Json(nullptr)},
        {"actionRow", m_actions->showsActionRow()},
        {"exportTitle", transcriptExportTitle(m_actions->selectedRanges().size(), false)},
        {"options", exportOptionsJson(m_actions->exportOptions())},
        {"status", {{"bar", status.showsBar},
                    {"statusRow", status.showsStatusRow},
                    {"progress", status.progressText},
                    {"cancel", status.cancelTitle},
                    {"cancelEnabled", status.cancelEnabled},
                    {"result", status.showsResult},
                    {"saved", status.savedFileCount},
                    {"note", status.note ? Json(*status.note) : Json(nullptr)},
                    {"noteIsError", status.noteIsError}}},
        {"calls", m_calls},
        {"clipboard", m_clipboard ? Json(*m_clipboard) : Json(nullptr)}};
    // Assigning a new array keeps the m_calls object itself, so the reference in ScriptedExports
    // stays valid.
    m_calls = Json::array();
    m_clipboard.reset();
}

}  // namespace tovrin

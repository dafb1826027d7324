/*
 * Runs the find steps of a panel replay on the sidebar model and records what the find row, match
 * controls and footer would show. perform handles the find actions itself; for any other step it
 * picks up the export inputs, hands padding and media length to the model and answers false so
 * that other sections get the step. As the model rebuilds with a delay, awaitPresentation belongs
 * between perform and record, or the record may show the rows from before the step.
 */
#include "Tovrin/transcriptpanel/transcript_find_replay.h"

#include "Tovrin/core/event_loop_wait.h"

#include <QElapsedTimer>

#include <stdexcept>
#include <string>

namespace tovrin {
namespace {

[[noreturn]] void malformedFindStep(std::size_t step, const std::string& why) {
    throw std::invalid_argument("step " + std::to_string(step) + ": " + why);
}

double nonNegativeSeconds(const Json& value, std::size_t at, const char* what) {
    if (!value.is_number() || value.get<double>() < 0) malformedFindStep(at, std::string(what) + " takes seconds, 0 or more");
    return value.get<double>();
}

}  // namespace

TranscriptFindReplay::TranscriptFindReplay(TranscriptSidebarModel& model, TranscriptPanelInteraction& interaction)
    : m_model(model), m_interaction(interaction) {}

bool TranscriptFindReplay::perform(const Json& step, std::size_t at) {
    // For cancel, clearSearch and selectAllMatches only the key counts, not its value:
    // {"cancel":false} cancels too.
    if (step.contains("submit")) {
        const Json& direction = step["submit"];
        // A value that is not text equals neither word, so it is rejected here as well.
        if (direction != "forward" && direction != "backward")
            malformedFindStep(at, "submit takes \"forward\" or \"backward\"");
        m_model.submitFind(direction == "backward");
    } else if (step.contains("cancel")) {
        // The keyboard focus moves to the rows only when cancelFind reports true.
        if (m_model.cancelFind()) m_interaction.setKeyboardFocused(true);
    } else if (step.contains("clearSearch")) {
        m_model.clearSearch();
    } else if (step.contains("selectAllMatches")) {
        m_model.selectAllMatches();
        m_interaction.setKeyboardFocused(true);
    } else {
        // The host's export inputs are the other sections' too: read here, left to them.
        if (step.contains("clipExports")) {
            if (!step["clipExports"].is_boolean()) malformedFindStep(at, "clipExports takes true or false");
            m_inputs.clipExports = step["clipExports"].get<bool>();
        } else if (step.contains("padding")) {
            m_inputs.paddingSeconds = nonNegativeSeconds(step["padding"], at, "padding");
        } else if (step.contains("mediaDuration")) {
            if (!step["mediaDuration"].is_number()) malformedFindStep(at, "mediaDuration takes seconds");
            m_inputs.mediaDuration = step["mediaDuration"].get<double>();
        }
        // Reached by every step that is not a find step, so the inputs last read are sent again
        // even when the step names none.
        m_model.setMatchRangeInputs(m_inputs.paddingSeconds, m_inputs.mediaDuration);
        return false;
    }
    return true;
}

// Events are handled between checks. After 30 seconds it returns normally, so a rebuild that never
// finishes cannot hang the replay.
void TranscriptFindReplay::awaitPresentation() const {
    QElapsedTimer waited;
    waited.start();
    while (m_model.isRebuildPending() && waited.elapsed() < 30'000) awaitEvents(5);
}

void TranscriptFindReplay::record(Json& record) const {
    const TranscriptFindView view = m_model.findView(m_inputs.clipExports);
    Json displayed = Json::array();
    // These are the segments' own indexes, not their positions in the displayed list.
    for (const TranscriptSegment& row : m_model.displayedSegments()) displayed.push_back(row.index);
    Json ranges = Json::array();
    for (const ClipRange& range : m_model.matchRanges()) ranges.push_back({range.start, range.end});
    const std::optional<std::string> query = m_model.exportQuery();
    // null means the status is hidden; an empty text means it shows with nothing to say.
    record["findStatus"] = view.showsStatus ? Json(view.status) : Json(nullptr);
    record["canStep"] = view.canStep;
    record["actionRow"] = view.showsActionRow;
    record["matchesOnlyEnabled"] = view.matchesOnlyEnabled;
    record["matchSummary"] = view.showsMatchControls ? Json(view.matchSummary) : Json(nullptr);
    record["footer"] = view.footer;
    record["displayed"] = displayed;
    record["matchRanges"] = ranges;
    record["exportQuery"] = query ? Json(*query) : Json(nullptr);
}

}  // namespace tovrin

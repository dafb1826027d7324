#pragma once
// The find steps of the transcript panel replay and what it records of the
// find row, the action row's match part and the footer. The panel replay
// hands each step here first.
//
//   steps:  {"submit":"forward"} or {"submit":"backward"} (Return, Shift+Return),
//           {"cancel":true} (Escape), {"clearSearch":true}, {"selectAllMatches":true},
//           and the export inputs {"clipExports":true}, {"padding":0.5}, {"mediaDuration":120}
//   record: findStatus (null while hidden), canStep, actionRow, matchesOnlyEnabled,
//           matchSummary (null while hidden), footer, displayed (ids), matchRanges
//           ([[start, end], …]), exportQuery (null or the text)
//
// Main thread, with a Qt event loop.

#include "Tovrin/transcriptpanel/transcript_panel_interaction.h"
#include "Tovrin/transcriptpanel/transcript_sidebar_model.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <cstddef>

namespace tovrin {

// The host's inputs the Moment totals read; other replay steps read them too.
struct TranscriptReplayExportInputs {
    bool clipExports = false;    // the host offers clip export
    double paddingSeconds = 0;   // the export options' padding
    double mediaDuration = 0;    // 0 or less: unknown
};

class TranscriptFindReplay {
public:
    TranscriptFindReplay(TranscriptSidebarModel& model, TranscriptPanelInteraction& interaction);

    // Performs a find step; false for any other. The export inputs are read
    // and still answered false, so the other sections' steps see them too.
    // A malformed step throws std::invalid_argument naming it.
    bool perform(const Json& step, std::size_t at);
    const TranscriptReplayExportInputs& exportInputs() const { return m_inputs; }
    // Waits until the newest requested rebuild has been applied.
    void awaitPresentation() const;
    // Adds the find fields to a step's record.
    void record(Json& record) const;

private:
    TranscriptSidebarModel& m_model;
    TranscriptPanelInteraction& m_interaction;
    TranscriptReplayExportInputs m_inputs;
};

}  // namespace tovrin

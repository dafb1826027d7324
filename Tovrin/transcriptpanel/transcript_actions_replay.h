#pragma once
// The transcript panel replay's steps for the selection's actions, against
// a scripted clip export service and host: whether Moments play, the
// service's state, the export options, and pressing the action row's and
// the bar's controls.
//
//   {"playingMoments":true}
//   {"exporter":{"isExporting":true,"isCancelling":false,"progressText":"1 of 2","outputs":["/out/a.mp4"],
//                "note":"Export failed: …"}}                 (null: no service)
//   {"exportOptions":{"mode":"original","padding":1,"writesSidecar":false,"stripsIdentifyingMetadata":true}}
//   {"press":"play"}  play, export, merge, tags, copyText, copyQuote, cancel; {"press":"export","alt":true}
//
// Each record gains actions: the play button (title, help, enabled,
// ranges), actionRow, exportTitle, options, status (bar, statusRow,
// progress, cancel, cancelEnabled, result, saved, note, noteIsError),
// calls (what this step asked of the host and the service, with their
// arguments) and clipboard (the text this step copied, or null). A
// malformed step throws std::invalid_argument naming it. Main thread.

#include "Tovrin/transcriptpanel/transcript_panel_actions.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <QTemporaryDir>

#include <cstddef>
#include <memory>
#include <optional>

class QSettings;

namespace tovrin {

class TranscriptActionsReplay {
public:
    explicit TranscriptActionsReplay(TranscriptSidebarModel& model);
    ~TranscriptActionsReplay();

    // True when the step is one of these (and was run). The padding and the
    // media length steps are also seen here and left for the other steps (false).
    bool apply(const Json& step, std::size_t at);
    void describe(Json& record);

private:
    class ScriptedExports;
    void installHost();

    TranscriptSidebarModel& m_model;
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_defaults;
    std::unique_ptr<ScriptedExports> m_exports;
    bool m_hasExporter = false;
    bool m_playing = false;
    double m_duration = 0;
    std::unique_ptr<TranscriptPanelActions> m_actions;
    Json m_calls = Json::array();
    std::optional<std::string> m_clipboard;
};

}  // namespace tovrin

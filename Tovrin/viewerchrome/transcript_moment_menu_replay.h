#pragma once
// The transcript panel replay's steps for the Moment menus of the open
// file's tagged Moments, against a scripted tag controller and host range
// handler. The menus are the panel's own (transcriptMomentMenuContent).
//
//   {"tagRanges":[{"start":10,"end":20,"tags":[{"id":"UUID","name":"Interview"}]}]}
//   {"tagController":{"busy":true}}     (null: no tag controller)
//   {"rangeHandler":false}              (the host gives no range handler)
//   {"momentMenu":{"range":0}}          lists the entries
//   {"momentMenu":{"range":0,"run":"setEnd"}}   play, edit, setStart, setEnd, split, remove,
//                                               export, merge, showMoments (with "tag":ID)
//   {"mediaDuration":60} and the panel's playhead ({"playhead":15}) are read, not taken.
//
// Each record gains moments: entries (kind, title, enabled; tagID for a
// tag's Moments) for a menu step, else null; ran (whether the chosen entry
// was offered, enabled and run; null without one); calls (what the step
// asked of the tag controller, the host's range handler and the player,
// with their arguments); editing (the range editor's request, or null) and
// errorMessage (the tag controller's message). A malformed step throws
// std::invalid_argument naming it. Main thread.
//
//   TranscriptMomentMenuReplay moments;
//   runTranscriptPanelReplay(segments, script, &moments);

#include "Tovrin/transcriptpanel/transcript_panel_replay.h"
#include "Tovrin/viewerchrome/transcript_moment_menu.h"

#include <memory>
#include <optional>
#include <vector>

namespace tovrin {

class TranscriptMomentMenuReplay final : public TranscriptPanelReplaySteps {
public:
    bool apply(const Json& step, std::size_t at, const TranscriptPanelReplayContext& panel) override;
    void describe(Json& record) override;

private:
    void runMenu(const Json& value, std::size_t at, const TranscriptPanelReplayContext& panel);

    std::vector<ViewerTagRange> m_ranges;
    double m_duration = 0;
    bool m_hasTagController = true;
    bool m_hasRangeHandler = true;
    std::shared_ptr<ScriptedTranscriptMomentTagEdits> m_tags = std::make_shared<ScriptedTranscriptMomentTagEdits>();
    Json m_calls = Json::array();
    Json m_entries = nullptr;
    Json m_ran = nullptr;
    std::optional<MomentEditRequest> m_editing;
};

}  // namespace tovrin

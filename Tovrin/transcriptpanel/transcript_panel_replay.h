#pragma once
// Drives a transcript panel's selection model and sidebar state over a
// scripted timeline, on a virtual clock and with loads answered when the
// script says, and records the state after every step. The tool and the
// tests share it.
//
//   segments: [{"index":0,"startSeconds":0,"durationSeconds":2,"text":"Hi"}, ...]
//             or {"one.mov": [...], "two.mov": [...]} for several files
//   script:   {"steps":[{"open":"one.mov"}, {"complete":true}, {"key":"Down"},
//              {"click":2,"x":120,"modifiers":["shift"]}, {"click":3,"double":true},
//              {"selectAll":true}, {"type":"bud"}, {"advance":0.15},
//              {"corpusChange":{"folders":["/replay"],"phase":"settled"}},
//              {"stepMatch":1}, {"focus":true}, {"pageSize":4}, {"matchesOnly":true},
//              {"timeColumn":40}, {"open":null},
//              {"tick":12.5}, {"playhead":15}, {"visible":[0,1,2]}, {"userScroll":true}, {"toggleFollow":true},
//              {"jumpToCurrent":true}, {"externalScroll":20}, {"moveFocus":4}, {"activate":4},
//              {"reduceMotion":true}, {"folderTranscription":false},
//              {"status":{"kind":"failed","reason":"…"}},
//              {"key":"Return","host":"gallery","player":false}]}
//
// The steps of the sections around the rows (banner, selection summary and
// spans, Moment saves) are TranscriptStackReplay's.
// The find steps and their record fields are TranscriptFindReplay's.
// The selection's action steps (play, export, merge, copies, options and
// the export service's states) and the actions field are TranscriptActionsReplay's.
// Steps of layers above the panel (the Moment menus) come in through
// TranscriptPanelReplaySteps.
// Media names become files under "/replay"; a corpus change without folders
// covers every folder. A malformed script or segment list throws
// std::invalid_argument naming the step. Main thread, with a Qt event loop.

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <cstddef>
#include <filesystem>
#include <optional>

namespace tovrin {

// What a composed set of steps sees of the panel when a step runs.
struct TranscriptPanelReplayContext {
    std::optional<std::filesystem::path> mediaURL;
    double currentTime = 0;  // the panel's playback time
};

// More steps for the replay, from code that may not live beside it. apply
// answers whether the step was one of its own (and ran); steps it only
// reads and leaves to the panel answer false. describe adds its fields.
class TranscriptPanelReplaySteps {
public:
    virtual ~TranscriptPanelReplaySteps() = default;
    virtual bool apply(const Json& step, std::size_t at, const TranscriptPanelReplayContext& panel) = 0;
    virtual void describe(Json& record) = 0;
};

// One record per step: the step, then selected, anchor, focus,
// lastActivated, time (what the step asked to play), isLoading, searchText,
// settledText, rows (displayed ids), activeMatch, findActions (null, or
// {"canStep":…}), tagAction (whether the tag command is offered), current
// (the row at the playback time), follow ("following", "suspended", "off"),
// reveal (the scroll the step asks of the list, "follow 5 animated", or
// null), signposts, header (the header's value) and emptyMessage (null
// while rows or a load show), visibleIDs (the rows last reported at least
// 90% visible), pageSize, isFollowSuspended, timeColumnWidth and host (for a
// key with a host: {"consumed":…,"seek":seconds or null,"play":…,"ownKeys":…},
// the viewer's own key handling running when nothing was consumed).
// tick and playhead both set the playback time; playhead takes finite seconds only.
Json runTranscriptPanelReplay(const Json& segments, const Json& script, TranscriptPanelReplaySteps* more = nullptr);

}  // namespace tovrin

#pragma once
// A router, the run's history and quick viewer sessions over a scripted
// timeline, with fake windows, viewers, file access and gated loads: what
// `tovrin-dev quickviewer replay` and the tests run. The script is one JSON
// object {"steps": [{"do": "<step>", …}, …]}; windows and presenters are
// named by the script, the request of the N-th submit step is "rN" (an
// empty one makes none but still takes its number).
//
// Steps:
//   submit paths [urls] [source]     File menu open ("openPanel" | "recentItem"); urls are raw URL texts
//   registerPresenter owner          the main window's bridge appears; its calls are recorded
//   claim window request             a window opened for that request claims it and builds its session
//   registerHost window              the window's session takes later requests
//   unregisterHost window
//   release window [request]         its own request unless named
//   failedOpen request               a window could not open for it
//   absorb window paths              a request handed straight to the window's session
//   select window index | next window | previous window | retry window
//   availability path state [provider] [reason]   what the file access answers from now on
//   retrieval path outcome [reason]  a pending download ends: "success", "failure", "other", "cancelled"
//   transcript path                  a pending sidecar read ends with what the file holds now
//   document path                    a pending document load ends with what the file holds now
//   audio window time [playing]      the audio player's position and play state
//   close window                     the window goes: host unregistered, session closed, request released
//
// The result: {"steps": [state after each step]}. Throws json::DecodingError
// on a malformed script. Main thread; needs a QCoreApplication.

#include "TovrinIntelligenceCore/foundation/json_coding.h"

namespace tovrin {

Json runQuickViewerReplay(const Json& script);

}  // namespace tovrin

#pragma once
// The application delegate over a scripted timeline, with no window system
// and a virtual clock: what `tovrin-dev shell delegate-replay` and the
// delegate's tests run. The script is one JSON object:
//
//   {"mode": "normal" | "uiTesting" | "demoStudio",         (default normal)
//    "environment": {"NAME": "value", …},
//    "steps": [{"do": "<step>", …}, …]}
//
// Steps, each run in order on the virtual clock:
//   finishLaunching [urls]              launch completion, the launch's files first
//   open urls                           files opened from outside (`tovrin PATH…`)
//   openFolders urls                    `tovrin --open`
//   transcribeOnce urls                 `tovrin --transcribe-once`
//   consume [fallback]                  the launch task takes its initial open
//   installHandlers [restorationTakes] [transcription: "starts" | "nothingToTranscribe" | "fails"]
//                                       what the primary scene installs, the queued
//                                       transcriptions run, then the deferred batch
//   window id [identifier] [visible] [key] [minimised] [canBecomeKey]
//                                       a window appears or changes
//   admit id                            a library window asks to be primary
//   becomeKey id                        a window becomes key
//   sheet id open | modal open          a sheet on a window, an application-modal window
//   close id                            a window closes
//   advance seconds                     the clock moves on; timers fire
//   menuBegin | menuEnd                 a menu shows or hides
//   afterLaunchForward                  something waits for the launch's bring-forward
//
// The result: {"events": [{"at": seconds, "event": …, …}, …], "state": {…}}.
// Events: "delivered" (urls), "restorationTook" (urls), "consumed" (urls),
// "windowRequested", "madeKey" (window), "activated", "closedLater"
// (window), "admitted" (window, answer), "refused" (verb, message),
// "transcriptionStarted" (urls), "transcriptionAnswered" (refusal or null),
// "queuedTranscriptionFailed" (message), "menuTrackingBegan",
// "menuTrackingEnded", "primaryWindowClosed", "afterLaunchForward".
//
//   Json result = runAppDelegateReplay(Json::parse(text));   // throws json::DecodingError
//
// Main thread; needs a QCoreApplication.

#include "TovrinIntelligenceCore/foundation/json_coding.h"

namespace tovrin {

// Throws json::DecodingError for a malformed script (an unknown step, a
// missing or mistyped member, a window that was never made).
Json runAppDelegateReplay(const Json& script);

}  // namespace tovrin

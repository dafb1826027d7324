#pragma once
// The running instance's side of the outside actions: a Transcribe Once or
// Open in Tovrin request from the single-instance channel performed on the
// intelligence area, the transcription coordinator and the browser's
// opening, answered with the action's result object (or its
// failure object). Requests reach it only over the channel, from this user,
// carrying paths as data.
//
//   channel.setActionHandler([&](SingleInstanceRequest request, auto answer) {
//       serveIntentRequest({intelligence, transcription, opening}, bringForward, std::move(request),
//                          std::move(answer));
//   });
//
// Main thread only; the answer runs there once the action has finished,
// while the intelligence area lives.

#include "Tovrin/shell/single_instance_channel.h"

#include <functional>

namespace tovrin {

class BrowserOpening;
class IntelligenceModel;
class TranscriptionCoordinator;

// What the actions plan, start and open with.
struct IntentModels {
    IntelligenceModel& intelligence;
    TranscriptionCoordinator& transcription;
    BrowserOpening& opening;
};

// bringForward runs before an Open in Tovrin dispatches (the application comes to the front).
void serveIntentRequest(IntentModels models, std::function<void()> bringForward, SingleInstanceRequest request,
                        SingleInstanceServer::ResultAnswer answer);

}  // namespace tovrin

#pragma once
// The running instance's side of the outside actions: a Transcribe Once or
// Open in Tovrin request from the single-instance channel performed on the
// application state, answered with the action's result object (or its
// failure object). Requests reach it only over the channel, from this user,
// carrying paths as data.
//
//   channel.setActionHandler([&](SingleInstanceRequest request, auto answer) {
//       serveIntentRequest(state, bringForward, std::move(request), std::move(answer));
//   });
//
// Main thread only; the answer runs there once the action has finished.

#include "Tovrin/shell/single_instance_channel.h"

#include <functional>

namespace tovrin {

class AppStateAreas;

// bringForward runs before an Open in Tovrin dispatches (the application comes to the front).
void serveIntentRequest(AppStateAreas& state, std::function<void()> bringForward, SingleInstanceRequest request,
                        SingleInstanceServer::ResultAnswer answer);

}  // namespace tovrin

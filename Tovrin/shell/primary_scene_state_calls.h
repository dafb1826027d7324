#pragma once
// The application state's operations the primary scene calls, in one
// place: Transcribe Once planning (failing with TovrinIntentError's
// nothingToTranscribe) and the files opened from outside.
//
// Main thread only.

#include <QFuture>

#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <vector>

namespace tovrin {

class AppStateAreas;

namespace primary_scene_calls {

using URL = std::filesystem::path;

// The planned work; running it starts the transcription.
using TranscribeOncePlan = std::function<QFuture<void>()>;

// The plan of a one-time request; fails with the planning's error.
QFuture<TranscribeOncePlan> planTranscribeOnce(AppStateAreas& state, std::vector<URL> urls, bool replaceExisting);

// Files and folders handed in from outside, to their folder, item or viewer.
QFuture<void> openExternalURLs(AppStateAreas& state, std::vector<URL> urls);

// The confined launches' steps (after the state's launch):
// the monitored fixture folders registered, and the inspector's future capability.
QFuture<void> installMonitoredFixtureFolders(AppStateAreas& state, std::vector<URL> folders, bool manyScopes);
QFuture<void> installFutureCapability(AppStateAreas& state, URL folder);
// Visual Search turned on for the folder (reconciled at once when
// scanImmediately); whether the change was recorded.
QFuture<bool> enableVisualSearch(AppStateAreas& state, URL folder, bool scanImmediately);
// The demo's first thumbnails, within the time-out.
QFuture<void> prepareDemoStudio(AppStateAreas& state, std::int64_t limit, std::chrono::nanoseconds timeout);
// One file handed over as if the system opened it.
QFuture<void> dispatchSystemOpen(AppStateAreas& state, URL url);
// The fixture's Moment Watch shown as the destination.
void showMomentWatch(AppStateAreas& state, const Uuid& id);

}  // namespace primary_scene_calls
}  // namespace tovrin

#pragma once
// The application state's operations the primary scene calls, in one
// place: Transcribe Once planning (failing with TovrinIntentError's
// nothingToTranscribe) and the files opened from outside.
//
// Main thread only.

#include <QFuture>

#include <exception>
#include <filesystem>
#include <functional>
#include <vector>

namespace tovrin {

class AppState;

namespace primary_scene_calls {

using URL = std::filesystem::path;

// The planned work; running it starts the transcription.
using TranscribeOncePlan = std::function<QFuture<void>()>;

// The plan of a one-time request; fails with the planning's error.
QFuture<TranscribeOncePlan> planTranscribeOnce(AppState& state, std::vector<URL> urls, bool replaceExisting);

// Files and folders handed in from outside, to their folder, item or viewer.
QFuture<void> openExternalURLs(AppState& state, std::vector<URL> urls);

}  // namespace primary_scene_calls
}  // namespace tovrin

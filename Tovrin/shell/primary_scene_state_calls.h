#pragma once
// The application state's operations the primary scene calls that other
// extensions of the state complete: Transcribe Once planning and the
// dispatch of files opened from outside. Kept here, in one place, so the
// scene follows those operations without other changes.
//
// Main thread only.

#include <QFuture>

#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

namespace tovrin {

class AppState;

namespace primary_scene_calls {

using URL = std::filesystem::path;

// The planned work; running it starts the transcription.
using TranscribeOncePlan = std::function<QFuture<void>()>;

// Nothing of the request can be transcribed: every file has a transcript
// already or is unavailable.
struct NothingToTranscribe : std::runtime_error {
    NothingToTranscribe() : std::runtime_error("nothing to transcribe") {}
};

// The plan of a one-time request; fails with NothingToTranscribe or the planning's error.
QFuture<TranscribeOncePlan> planTranscribeOnce(AppState& state, std::vector<URL> urls, bool replaceExisting);
bool isNothingToTranscribe(const std::exception_ptr& error);

// Files and folders handed in from outside, to their folder, item or viewer.
QFuture<void> openExternalURLs(AppState& state, std::vector<URL> urls);

}  // namespace primary_scene_calls
}  // namespace tovrin

// Forgetting library data and the demo thumbnail warm-up as `appstate run`
// drives them over the stores given (--library DB --transcripts DB):
//
//   {"call": "forgetLibraryData", "arguments": {"directoryID": "…"}}
//   {"call": "resumePendingLibraryForgets"}
//   {"call": "retainedVisualVectorCounts"}
//   {"call": "warmDemoStudioThumbnails", "arguments": {"limit": 240, "timeoutSeconds": 60}}
//
// Each forgetting step answers the result, lastErrorMessage, currentFolder,
// the recents, the restoration keys and the job records it added.
// --interrupt-after-stage STAGE ends the process with _exit(3) right after a
// removal recorded that stage, as a crash there would, once it has printed
// {"interrupted": STAGE}.
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "app_state_script.h"
#include "appstate_forgetting_options.h"
#include "command_registry.h"

#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_places.h"
#include "Tovrin/appstate/values/app_state_preferences.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/thumbnails/thumbnail_service.h"

#include <QSettings>
#include <QStringList>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <set>

namespace tovrin::dev {

namespace {

// Registers script operations that start a forget, a resume, a vector count or a thumbnail warm-up
// on the script's state, wait for the returned future and answer JSON. The three library
// operations note the job ids before the call and build their answer through one shared function,
// so each answer lists only the jobs that appeared during its own step. Timeouts and bad arguments
// surface as CommandError. The interrupt option works apart from them: it installs an observer on
// the intelligence state, so it has to be applied before the script's first removal runs.
constexpr int kInterruptedExitCode = 3;
// Removals wait for the stores and the services; only a hang should reach this.
constexpr int kForgetWaitMs = 120'000;

// Jobs are told apart by id rather than by their place in the list, so the later comparison holds
// even if records are reordered or dropped.
std::set<Uuid> jobIDs(const AppState& state) {
    std::set<Uuid> ids;
    for (const auto& record : state.backgroundActivities().records()) ids.insert(record.id);
    return ids;
}

Json keyJson(const QSettings& defaults, const char* key) {
    // A key that was never stored answers null, which keeps it distinct from a stored empty
    // string.
    if (!defaults.contains(key)) return Json();
    const QVariant value = defaults.value(key);
    // Only a value that is typed as a list becomes an array. Every other type goes through
    // toString, so a list that the settings hand back as a plain string is answered as a string.
    if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList) {
        Json list = Json::array();
        for (const QString& text : value.toStringList()) list.push_back(text.toStdString());
        return list;
    }
    return value.toString().toStdString();
}

// What a forgetting step left: its result and the state the user sees.
Json forgettingStepJson(const AppStateScript& s, Json result, const std::set<Uuid>& jobsBefore) {
    const AppState& state = s.state;
    Json recents = Json::array();
    for (const auto& url : state.locationsPlaces().recentLocations()) recents.push_back(url.string());
    Json jobs = Json::array();
    // With ids {A, B} noted before the step and records A, B, C after it, only C is encoded.
    for (const auto& record : state.backgroundActivities().records())
        if (!jobsBefore.contains(record.id)) jobs.push_back(encodeBackgroundActivityRecord(record));
    const QSettings& defaults = state.defaults();
    return {
        {"result", std::move(result)},
        {"lastErrorMessage", state.desktop().lastErrorMessage() ? Json(*state.desktop().lastErrorMessage()) : Json()},
        {"currentFolder", state.locationsDestination().currentFolder().string()},
        {"recentLocations", std::move(recents)},
        {"keys",
         {{kRecentLocationPathsKey, keyJson(defaults, kRecentLocationPathsKey)},
          {kCurrentFolderPathKey, keyJson(defaults, kCurrentFolderPathKey)},
          {kUnavailableRestorationPathKey, keyJson(defaults, kUnavailableRestorationPathKey)}}},
        {"jobs", std::move(jobs)}};
}

// Waits for the future within the bound, then hands over its value. A timeout throws CommandError
// built from the given phrase, for example "the forget did not finish". Asking for the result only
// once the future is finished matters because result() would block this thread without any bound;
// it also rethrows an exception the work ended with.
template <typename T>
T awaited(const AppStateScript& s, QFuture<T> future, const char* what, int milliseconds = kForgetWaitMs) {
    if (!s.waitUntil([&] { return future.isFinished(); }, milliseconds))
        throw CommandError(std::string(what) + " did not finish");
    // A void future has no value to return, so this branch is compiled out for it.
    if constexpr (!std::is_void_v<T>) return future.result();
}

TOVRIN_APPSTATE_OPERATION("forgetLibraryData",
                          "{\"directoryID\": ID}: forget a monitored folder's retained data as a job",
                          [](AppStateScript& s, const Json& arguments) {
                              // A missing directoryID becomes null here and fails the same string
                              // check as a number or a list would, so both get one message and
                              // exit code 2.
                              const Json id = arguments.value("directoryID", Json());
                              if (!id.is_string()) throw CommandError("\"directoryID\" is a directory identifier", 2);
                              // Taken before the call, since a job recorded as soon as the forget
                              // starts would otherwise count as an old one.
                              const auto before = jobIDs(s.state);
                              const bool forgotten = awaited(
                                  s, s.state.intelligence().forgetLibraryData(id.get<std::string>()), "the forget");
                              return forgettingStepJson(s, forgotten, before);
                          });

TOVRIN_APPSTATE_OPERATION("resumePendingLibraryForgets", "Finish every interrupted forget, as the launch does",
                          [](AppStateScript& s, const Json&) {
                              const auto before = jobIDs(s.state);
                              awaited(s, s.state.intelligence().resumePendingLibraryForgets(), "the resume");
                              // The resume yields no value, so the result is null and its effect
                              // shows in the other fields.
                              return forgettingStepJson(s, Json(), before);
                          });

TOVRIN_APPSTATE_OPERATION("retainedVisualVectorCounts", "The visual vectors kept per directory identifier",
                          [](AppStateScript& s, const Json&) {
                              const auto before = jobIDs(s.state);
                              std::map<std::string, std::int64_t> counts;
                              try {
                                  counts =
                                      awaited(s, s.state.intelligence().retainedVisualVectorCounts(), "the counts");
                              } catch (const std::exception& error) {
                                  // A timeout from awaited is already a CommandError and keeps its
                                  // own wording. Other failures are wrapped so that the message
                                  // says what could not be read.
                                  if (dynamic_cast<const CommandError*>(&error)) throw;
                                  throw CommandError(std::string("the vector counts could not be read: ") + error.what());
                              }
                              // Starting from an object makes the answer {} rather than null when
                              // no directory has vectors.
                              Json out = Json::object();
                              for (const auto& [id, count] : counts) out[id] = count;
                              return forgettingStepJson(s, std::move(out), before);
                          });

TOVRIN_APPSTATE_OPERATION(
    "warmDemoStudioThumbnails",
    "{\"limit\": N, \"timeoutSeconds\": S}: the grid thumbnails of the listing's first files, after the load; "
    "the generations started",
    [](AppStateScript& s, const Json& arguments) {
        const Json limit = arguments.value("limit", Json(240));
        const Json timeout = arguments.value("timeoutSeconds", Json(60));
        // Zero is accepted, while a fraction or a negative number is refused before any work
        // starts.
        if (!limit.is_number_integer() || limit.get<std::int64_t>() < 0)
            throw CommandError("\"limit\" is a whole number of items", 2);
        // The finite check comes before the conversions below, because turning an infinite or NaN
        // value into an integer is undefined.
        if (!timeout.is_number() || !std::isfinite(timeout.get<double>()) || timeout.get<double>() < 0)
            throw CommandError("\"timeoutSeconds\" is a number of seconds", 2);
        // The counter runs for the whole life of the service, so the answer is a difference: 12
        // before and 20 after gives 8.
        const auto started = s.state.thumbnailService().statistics().generationsStarted;
        // Fractions of a second survive the conversion: 0.5 becomes 500,000,000 ns. The outer wait
        // adds kForgetWaitMs to the timeout, so 60 seconds gives 60,000 + 120,000 = 180,000 ms and
        // the warm-up's own limit is reached first.
        const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(timeout.get<double>()));
        // The thumbnails' own limit ends each generation; the load's wait is the timeout.
        awaited(s, s.state.browserListing().warmDemoStudioThumbnails(limit.get<std::int64_t>(), wait), "the warm-up",
                int(timeout.get<double>() * 1000) + kForgetWaitMs);
        // Unlike generationsStarted, cachedFinal is the cache's whole count and can include
        // entries from earlier steps.
        return Json{{"generationsStarted", s.state.thumbnailService().statistics().generationsStarted - started},
                    {"cachedFinal", s.state.thumbnailService().cache().count()}};
    });

}  // namespace

void applyForgettingOptions(const Arguments& a, AppState& state) {
    const auto raw = a.value("interrupt-after-stage");
    if (!raw) return;
    // An unknown name gives an empty optional, which is tested before it is dereferenced. Naming
    // prepared is refused with the same message.
    const auto stage = libraryForgetStageFromRaw(*raw);
    if (!stage || *stage == LibraryForgetStage::prepared)
        throw CommandError("--interrupt-after-stage takes visual_data_removed, transcript_data_removed, "
                           "presentation_removed or completed", 2);
    // The stage is captured by value because the observer is called after this function has
    // returned.
    state.intelligence().setLibraryForgetCheckpointObserver([stage = *stage](LibraryForgetStage reached) {
        if (reached != stage) return;
        // The line is flushed at once, as _exit neither flushes streams nor runs destructors, and
        // buffered output would be lost with the process.
        std::cout << json::encodeCompact(Json{{"interrupted", std::string(rawValue(reached))}}) << "\n" << std::flush;
        std::fflush(nullptr);
        ::_exit(kInterruptedExitCode);
    });
}

}  // namespace tovrin::dev

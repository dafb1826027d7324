// The merge review and preparation operations of `appstate run`: each prints
// the pending review (its inputs with URLs, ranges and wholeFile, intent,
// options and title), the preparation's progress text, lastErrorMessage and
// the listing's durations and availabilities; what the review asked the
// clip export service goes to the step's service calls. Cloud answers come
// from the shared --access-script (advanceAccessClock ends the downloads).
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "app_state_script.h"
#include "command_registry.h"
#include "merge_review_script.h"
#include "script_listings.h"

#include "Tovrin/appstate/merge/merge_export_calls.h"
#include "Tovrin/browser/file_access_coordinator.h"
#include "Tovrin/clipexportservice/clip_export_service.h"
#include "Tovrin/composition/composition_test_form.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/jobs/background_activity_center.h"

#include <QCoreApplication>

#include <cmath>

namespace tovrin::dev {

namespace {

namespace fs = std::filesystem;
using MergeInput = MediaComposition::Input;

// An absent text prints as null and an empty one as "", so the two stay apart in the output.
Json mergeText(const std::optional<std::string>& text) { return text ? Json(*text) : Json(); }

// NaN and infinity have no form in JSON, so they print as null just as an absent value does; 0 is
// finite and prints as a number. A null duration in the listing therefore means no usable length,
// not a length of zero.
Json mergeNumber(const std::optional<double>& value) {
    return value && std::isfinite(*value) ? Json(*value) : Json();
}

const char* mergeContentKindName(MediaComposition::Content::Kind kind) {
    switch (kind) {
    case MediaComposition::Content::Kind::interval: return "interval";
    case MediaComposition::Content::Kind::wholeFile: return "wholeFile";
    case MediaComposition::Content::Kind::still: return "still";
    }
    // Reached just by a value outside the three enumerators. The switch has no default label, so a
    // compiler that checks switches over enums can point at a kind added later.
    return "still";
}

// The mode has two printed names: whatever is not original prints as webPlayback. A further mode
// would need its own branch here, or it would print under the wrong name.
Json mergeOptionsJson(const ClipExportOptions& options) {
    return {{"mode", options.mode == ClipExportMode::original ? "original" : "webPlayback"},
            {"paddingSeconds", options.paddingSeconds},
            {"writesSidecar", options.writesSidecar},
            {"stripsIdentifyingMetadata", options.stripsIdentifyingMetadata}};
}

// The occurrences in order as inputs: URL, range (none for a still) and wholeFile.
Json mergeInputsJson(const MediaComposition& composition) {
    Json inputs = Json::array();
    for (const auto& occurrence : composition.occurrences) {
        // The source is looked up through the composition and may be null. Such an occurrence
        // keeps its entry with a null url, so positions in the printed list still match positions
        // in the composition.
        const auto* source = composition.source(occurrence);
        const auto kind = occurrence.content.kind;
        const bool still = kind == MediaComposition::Content::Kind::still;
        // An interval from 2 to 5.5 prints range [2.0, 5.5] and wholeFile false. A whole file
        // prints its range too, with wholeFile true. A still prints a null range, even though its
        // content has a range member that could be read.
        inputs.push_back({{"url", source ? Json(source->url) : Json()},
                          {"kind", mergeContentKindName(kind)},
                          {"range", still ? Json() : Json::array({occurrence.content.range.start, occurrence.content.range.end})},
                          {"wholeFile", kind == MediaComposition::Content::Kind::wholeFile}});
    }
    return inputs;
}

// Title, intent and output name are asked of the review, while inputs, options, forceAsk and query
// are read from its composition. The inputs go through the same function as those in the recorded
// runComposition call, so what was reviewed and what was exported can be compared entry by entry.
Json mergeReviewJson(const std::optional<PendingMergeReview>& review) {
    if (!review) return Json();
    return {{"id", review->id().string()},
            {"intent", json::enumRaw(review->intent(), kSupercutIntentNames)},
            {"title", review->title()},
            {"combinedOutputName", mergeText(review->combinedOutputName())},
            {"inputs", mergeInputsJson(review->composition)},
            {"options", mergeOptionsJson(review->composition.options)},
            {"forceAsk", review->composition.forceAsk},
            {"query", mergeText(review->composition.query)}};
}

// What every merge step prints.
Json mergeStateJson(const AppState& state) {
    // The snapshot is read anew on each call, so a duration or availability that changed since the
    // last step shows up here. Folders are skipped, and the files keep the order of the snapshot.
    Json listing = Json::array();
    for (const FileItem& item : state.browserListing().folderSnapshot().items) {
        if (item.isDirectory) continue;
        listing.push_back({{"name", item.displayName},
                           {"durationSeconds", mergeNumber(item.durationSeconds)},
                           {"availability", fileAvailabilityKindName(item.availability.kind)}});
    }
    return {{"pendingMergeReview", mergeReviewJson(state.merge().pendingMergeReview())},
            {"mergePreparationMessage", mergeText(state.merge().mergePreparationMessage())},
            {"isPreparingMerge", state.merge().isPreparingMerge()},
            {"lastErrorMessage", mergeText(state.desktop().lastErrorMessage())},
            {"listing", std::move(listing)}};
}

// The listed items of the paths, in the order given; CommandError for one not listed.
std::vector<FileItem> mergeListedItems(const AppState& state, const Json& paths) {
    // The result holds copies of the listed items. Both sides of the comparison are standardized,
    // and a relative path is first made absolute against the working directory, so different
    // spellings of one path can match. A path given twice yields its item twice, which lets a
    // script ask for a merge of a file with itself.
    std::vector<FileItem> items;
    for (const Json& path : paths) {
        const std::string wanted = standardizedPath(fs::absolute(path.get<std::string>()).string());
        const FileItem* found = nullptr;
        for (const FileItem& item : state.browserListing().folderSnapshot().items)
            if (standardizedPath(item.url.string()) == wanted) found = &item;
        // The callers build this list as an argument of the merge call, so one unlisted path ends
        // the step before the merge state is touched.
        if (!found) throw CommandError("not in the listing: " + path.get<std::string>(), 2);
        items.push_back(*found);
    }
    return items;
}

ClipRange mergeRangeFrom(const Json& pair) {
    // Just the shape is checked here. The two numbers are passed on in the order given and are not
    // compared with each other.
    if (!pair.is_array() || pair.size() != 2) throw CommandError("a range is [start, end]", 2);
    return {pair[0].get<double>(), pair[1].get<double>()};
}

// {"media": PATH, "range": [s, e], "wholeFile": B} or {"still": PATH}.
MergeInput mergeInputFrom(const Json& value) {
    // The "still" key decides alone: when it is present, "media", "range" and "wholeFile" are not
    // looked at.
    if (value.contains("still")) return MergeInput::still(value.at("still").get<std::string>());
    // A timed input must name both media and range. wholeFile is not worked out from the range: a
    // range that covers the entire file still counts as an interval unless the script says
    // "wholeFile": true.
    return MergeInput::timed({value.at("media").get<std::string>(), mergeRangeFrom(value.at("range"))},
                        value.value("wholeFile", false));
}

// Records the calls while letting them happen: each override asks the base class first, notes the
// answer and returns that same answer. Exports really run under this recorder, and the state
// behaves as it would without it.
class RecordingMergeExports final : public MergeExportCalls {
public:
    explicit RecordingMergeExports(std::vector<Json>& calls) : m_calls(calls) {}
    bool isExportRunning(const ClipExportService& exports) override {
        const bool running = MergeExportCalls::isExportRunning(exports);
        m_calls.push_back({{"service", "clipExports"}, {"call", "isExportRunning"}, {"answer", running}});
        return running;
    }
    bool runComposition(ClipExportService& exports, const MediaComposition& composition) override {
        // The call must come before the record, because the answer and the operation id exist only
        // once the service has been asked. An operationID of null in the record means that the
        // service had no active operation at that moment.
        const bool started = MergeExportCalls::runComposition(exports, composition);
        m_calls.push_back({{"service", "clipExports"},
                           {"call", "runComposition"},
                           {"outputBaseName", mergeText(composition.outputBaseName)},
                           {"inputs", mergeInputsJson(composition)},
                           {"composition", compositionTestJson(composition)},
                           {"answer", started},
                           {"operationID", exports.activeOperationID() ? Json(exports.activeOperationID()->string())
                                                                       : Json()}});
        return started;
    }
    std::optional<std::string> lastNote(const ClipExportService& exports) override {
        const auto note = MergeExportCalls::lastNote(exports);
        m_calls.push_back({{"service", "clipExports"}, {"call", "lastNote"}, {"answer", mergeText(note)}});
        return note;
    }

private:
    // A reference, not a copy: the vector belongs to the caller and must outlive this object,
    // which the merge state holds through a shared pointer.
    std::vector<Json>& m_calls;
};

// The answer has to be checked where the end matters, since false means that the wait gave up with
// the preparation still running.
bool waitForMergePreparationEnd(AppStateScript& s) {
    return s.waitUntil([&] { return !s.state.merge().isPreparingMerge(); });
}

}  // namespace

// Stands outside the unnamed namespaces so that other source files can call it. The calls vector
// is kept by reference inside the recorder, so it has to live as long as the merge state can still
// make export calls.
void recordMergeExportCalls(AppState& state, std::vector<Json>& calls) {
    state.merge().setMergeExportCalls(std::make_shared<RecordingMergeExports>(calls));
}

namespace {

TOVRIN_APPSTATE_OPERATION(
    "reviewMergedExport",
    "{\"media\": PATH, \"ranges\": [[S, E]...], \"forceAsk\": B, \"query\": Q}: one file's Moments as a merge review, "
    "with the stored clip export options",
    [](AppStateScript& s, const Json& arguments) {
        ClipExportRequest request;
        request.mediaURL = arguments.at("media").get<std::string>();
        // Without "ranges" the request goes on with an empty list, so a script can also try the
        // case of no Moments. A malformed pair throws before the merge state is called.
        for (const Json& pair : arguments.value("ranges", Json::array())) request.ranges.push_back(mergeRangeFrom(pair));
        request.merged = true;
        // The options come from the stored defaults and not from the step's arguments. To review
        // with another padding or mode, a script has to change the stored defaults before this
        // step.
        request.options = ClipExportOptions::load(s.state.defaults());
        request.forceAsk = arguments.value("forceAsk", false);
        // A null query counts as a missing one, while "" is passed on as a query that is present.
        if (arguments.contains("query") && !arguments.at("query").is_null())
            request.query = arguments.at("query").get<std::string>();
        s.state.merge().reviewMergedExport(request);
        return mergeStateJson(s.state);
    });

TOVRIN_APPSTATE_OPERATION("mergeFileItems",
                          "{\"paths\": [PATH...], \"forceAsk\": B}: listed whole files as a merge review",
                          [](AppStateScript& s, const Json& arguments) {
                              s.state.merge().mergeFileItems(
                                  mergeListedItems(s.state, arguments.value("paths", Json::array())),
                                  arguments.value("forceAsk", false));
                              return mergeStateJson(s.state);
                          });

TOVRIN_APPSTATE_OPERATION(
    "prepareMergeItems",
    "{\"paths\": [PATH...], \"forceAsk\": B, \"wait\": B}: the browser's Merge: fetch and measure, then mergeFileItems; "
    "wait (true by default) runs until the preparation ends",
    [](AppStateScript& s, const Json& arguments) {
        const bool forceAsk = arguments.value("forceAsk", false);
        // The continuation may run after this step has returned, when "wait" is false. It
        // therefore holds plain pointers to the state and the call list, plus a copy of forceAsk,
        // and nothing that lives in this function. State and list must outlive the preparation.
        AppState* state = &s.state;
        std::vector<Json>* calls = &s.serviceCalls;
        s.state.merge().prepareMergeItems(
            mergeListedItems(s.state, arguments.value("paths", Json::array())),
            [state, calls, forceAsk](std::vector<FileItem> items) {
                // Noted before the merge starts, so this entry stands ahead of anything
                // mergeFileItems adds to the same list. The item count shows how many files came
                // out of the preparation, to be held against the number of paths given.
                calls->push_back({{"service", "continuation"}, {"call", "mergeFileItems"}, {"items", items.size()}});
                state->merge().mergeFileItems(items, forceAsk);
            });
        // Taken before the event loop runs, so it shows the preparation as it stands right after
        // the request, with its progress text if there is one. The state at the end goes under
        // "after", a key that is missing when "wait" is false.
        Json out = mergeStateJson(s.state);
        if (arguments.value("wait", true)) {
            if (!waitForMergePreparationEnd(s)) throw CommandError("the merge preparation did not end");
            out["after"] = mergeStateJson(s.state);
        }
        return out;
    });

TOVRIN_APPSTATE_OPERATION("cancelMergePreparation", "The progress line's Cancel", [](AppStateScript& s, const Json&) {
    s.state.merge().cancelMergePreparation();
    return mergeStateJson(s.state);
});

TOVRIN_APPSTATE_OPERATION("waitForMergePreparation",
                          "{\"milliseconds\": N}: run the event loop until no preparation runs (or N passes)",
                          [](AppStateScript& s, const Json& arguments) {
                              // The answer of the wait is left aside on purpose of the bound: with
                              // "milliseconds": 200 and a preparation that takes longer, the step
                              // succeeds and prints isPreparingMerge as true.
                              s.waitUntil([&] { return !s.state.merge().isPreparingMerge(); },
                                          arguments.value("milliseconds", 60'000));
                              return mergeStateJson(s.state);
                          });

TOVRIN_APPSTATE_OPERATION(
    "presentMergeReview",
    "{\"inputs\": [{\"media\": PATH, \"range\": [S, E], \"wholeFile\": B} | {\"still\": PATH}...], \"intent\": I, "
    "\"forceAsk\": B, \"query\": Q}: a built review through the gate (intent classified when absent)",
    [](AppStateScript& s, const Json& arguments) {
        std::vector<MergeInput> inputs;
        for (const Json& input : arguments.value("inputs", Json::array())) inputs.push_back(mergeInputFrom(input));
        // A given intent is looked up by its raw name, and an unknown name falls back to
        // selectedMoments without an error. Only a missing "intent" lets the inputs decide, so a
        // misspelt one does not lead to classification.
        const SupercutIntent intent =
            arguments.contains("intent")
                ? json::enumFromRaw(arguments.at("intent").get<std::string>(), kSupercutIntentNames)
                      .value_or(SupercutIntent::selectedMoments)
                : classifySupercutIntent(inputs);
        std::optional<std::string> query;
        if (arguments.contains("query") && !arguments.at("query").is_null()) query = arguments.at("query").get<std::string>();
        // The review is built here directly from the inputs, without a listing or a clip export
        // request, so a script can present combinations that the other steps would not produce.
        s.state.merge().presentMergeReview(PendingMergeReview(inputs, ClipExportOptions::load(s.state.defaults()),
                                                              query, arguments.value("forceAsk", false), intent));
        return mergeStateJson(s.state);
    });

TOVRIN_APPSTATE_OPERATION(
    "confirmMergeReview",
    "{\"wait\": B}: the sheet's confirm; wait runs until the export's job has settled and its history is saved",
    [](AppStateScript& s, const Json& arguments) {
        s.state.merge().confirmMergeReview();
        // The merge state is captured before any waiting. With "wait", the pending review and
        // error text still describe the moment after the confirm; just lastOutputURLs and lastNote
        // are read after the export has settled.
        Json out = mergeStateJson(s.state);
        const ClipExportService& exports = s.state.clipExports();
        out["isExporting"] = exports.isExporting();
        if (arguments.value("wait", false)) {
            // Both signs must clear: while either the operation id or the exporting flag is set,
            // the event loop keeps running, for at most two minutes.
            if (!s.waitUntil([&] { return !exports.activeOperationID() && !exports.isExporting(); }, 120'000))
                throw CommandError("the merged export did not settle");
            // Flushed only after the export has settled, so that its entry can be part of what is
            // written before the step returns.
            s.state.backgroundActivities().flushHistory();
            out["lastOutputURLs"] = exports.lastOutputURLs();
            // Read from the service itself and not through the recorder, so this line adds no
            // lastNote entry to the recorded calls.
            out["lastNote"] = mergeText(exports.lastNote());
        }
        return out;
    });

TOVRIN_APPSTATE_OPERATION("dismissMergeReview", "The sheet's cancel: no pending review",
                          [](AppStateScript& s, const Json&) {
                              s.state.merge().setPendingMergeReview(std::nullopt);
                              return mergeStateJson(s.state);
                          });

TOVRIN_APPSTATE_OPERATION("removeFile", "{\"path\": PATH}: a file goes from the disk (the listing is not told)",
                          [](AppStateScript&, const Json& arguments) {
                              // The error_code form keeps a missing file from throwing: the step
                              // then prints false. Since the listing keeps its item, later steps
                              // can still name the path and meet a file that is listed but gone.
                              std::error_code error;
                              return Json(fs::remove(arguments.at("path").get<std::string>(), error));
                          });

TOVRIN_APPSTATE_OPERATION("mediaDuration", "{\"path\": PATH}: the range editor's length of a source",
                          [](AppStateScript& s, const Json& arguments) {
                              auto answer = s.state.merge().mediaDuration(arguments.at("path").get<std::string>());
                              if (!s.waitUntil([&] { return answer.isFinished(); }))
                                  throw CommandError("the length did not come");
                              Json out = mergeStateJson(s.state);
                              // A future can finish without a result, for instance when it was
                              // cancelled, and result() must not be asked then. That case prints
                              // null, as does a length that is absent or not finite.
                              out["duration"] = answer.resultCount() ? mergeNumber(answer.result()) : Json();
                              return out;
                          });

TOVRIN_APPSTATE_OPERATION("holdMeasuring", "The catalogue's measurements wait until releaseMeasuring",
                          [](AppStateScript& s, const Json&) {
                              if (!s.listings) throw CommandError("no scripted catalogue");
                              s.listings->holdEnrichment();
                              return Json();
                          });

TOVRIN_APPSTATE_OPERATION("releaseMeasuring",
                          "The held measurements answer; then the event loop runs until the preparation they held ends",
                          [](AppStateScript& s, const Json&) {
                              if (!s.listings) throw CommandError("no scripted catalogue");
                              // The release has to precede the wait, because a preparation that
                              // depends on the held measurements cannot end before they answer.
                              // The printed number is how many were let go; 0 means that none was
                              // held.
                              const std::size_t released = s.listings->releaseEnrichment(0, true).size();
                              // Running out of time is no error here; it shows as isPreparingMerge
                              // true in the output.
                              s.waitUntil([&] { return !s.state.merge().isPreparingMerge(); });
                              Json out = mergeStateJson(s.state);
                              out["released"] = released;
                              return out;
                          });

}  // namespace

}  // namespace tovrin::dev

// tovrin-dev appstate tag-ranges|tag-mark|moment-edit|range-action: tags
// and time through the application state over a support folder's stores:
// the tagged ranges a viewer draws for a file, the two-step Moment mark and
// the instant at the playhead, the inspector's Moment edited at an audio
// viewer's playhead, and the actions on a tag's ranges in one file.
//
//   appstate tag-ranges --support DIR FILE
//   appstate tag-mark --support DIR FILE --at SECONDS [--at SECONDS]... [--instant SECONDS]
//   appstate moment-edit --support DIR FILE --moment TAGID:START-END --playhead S [--duration D] start|end|split
//   appstate range-action --support DIR FILE --tag TAGID export|merge|show
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "app_state_value_json.h"
#include "command_registry.h"
#include "core_application.h"
#include "tagged_app_state.h"

#include "Tovrin/appstate/merge/merge_export_calls.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"

#include <cstdlib>

namespace tovrin::dev {
namespace tag_ranges {

namespace fs = std::filesystem;

// The texts under "tagIDs" are the ids that range-action compares its --tag with, so the output of
// tag-ranges supplies the argument for it.
Json rangeJson(const ViewerTagRange& range) {
    Json tags = Json::array(), ids = Json::array();
    for (const std::string& tag : range.tags) tags.push_back(tag);
    for (const std::string& id : range.tagIDs) ids.push_back(id);
    return {{"id", range.id()},
            {"start", range.interval.startSeconds()},
            {"end", range.interval.endSeconds()},
            {"tags", tags},
            {"tagIDs", ids}};
}

Json rangesJson(const std::vector<ViewerTagRange>& ranges) {
    Json out = Json::array();
    for (const ViewerTagRange& range : ranges) out.push_back(rangeJson(range));
    return out;
}

Json selectionJson(const UserTagSelection& selection) {
    const auto& interval = selection.extent.interval();
    // The extent has two shapes: an interval from 3 to 8 becomes {"range": [3, 8]}, and a
    // selection without an interval becomes the plain string "wholeFile".
    return {{"url", selection.url.string()},
            {"extent", interval ? Json{{"range", {interval->startSeconds(), interval->endSeconds()}}}
                                : Json("wholeFile")}};
}

Json momentJson(const std::optional<SelectedInspectorMoment>& moment) {
    // Null stands for no selected Moment, so moment-edit can show that an edit left nothing
    // selected.
    if (!moment) return nullptr;
    return {{"url", moment->url.string()},
            {"tagID", moment->tagID.string()},
            {"start", moment->range.startSeconds()},
            {"end", moment->range.endSeconds()}};
}

// Seconds as given, "nan" and "inf" included (a viewer may report either).
double seconds(const std::string& text, const char* option) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "12.5s" leaves "s" and is refused.
    // Empty text needs its own test, because there the stop is already the closing zero and the
    // value would pass as 0.
    if (text.empty() || *end != '\0') throw CommandError(std::string("--") + option + " takes seconds, not \"" + text + "\"");
    return value;
}

// The option name only serves the message, since both --moment and --tag take an id.
Uuid tagID(const std::string& text, const char* option) {
    const auto id = Uuid::parse(text);
    if (!id) throw CommandError(std::string("--") + option + " takes a tag id, not \"" + text + "\"");
    return *id;
}

// The file's ranges as the viewer's load leaves them.
std::vector<ViewerTagRange> loadedRanges(AppState& state, const fs::path& file) {
    state.tags().loadViewerTagRanges(file, false);
    // The load runs in the background and has to be started before this wait; otherwise the
    // condition would already hold and the ranges from before would be returned. Each call loads
    // again, which is how moment-edit sees the ranges after its edit.
    if (!awaitCondition([&] { return !state.tags().isLoadingViewerTagRanges(); }))
        throw CommandError("the tagged ranges did not arrive within the bound");
    return state.tags().tagRangesForMedia(file);
}

// Records the clip requests instead of starting them.
class RecordedRequests final : public MergeExportCalls {
public:
    // Kept in the order the requests arrive. The command holds a shared pointer to the same object
    // as the merge state and reads this list after the action.
    std::vector<ClipExportRequest> requests;
    // Answers that nothing is running, so no request is held back because of an earlier one.
    bool isExportRunning(const ClipExportService&) override { return false; }
    // Reports the request as started, so the state carries on as after a real start although no
    // clip is exported.
    bool exportRequest(ClipExportService&, const ClipExportRequest& request) override {
        requests.push_back(request);
        return true;
    }
};

Json requestJson(const ClipExportRequest& request) {
    Json ranges = Json::array();
    for (const ClipRange& range : request.ranges) ranges.push_back(Json::array({range.start, range.end}));
    return {{"mediaURL", request.mediaURL},
            {"ranges", ranges},
            {"merged", request.merged},
            {"paddingSeconds", request.options.paddingSeconds},
            {"writesSidecar", request.options.writesSidecar},
            {"forceAsk", request.forceAsk},
            {"query", optionalText(request.query)}};
}

TOVRIN_DEV_COMMAND("appstate tag-ranges",
                   "The tagged ranges a viewer draws for a file, from the tag store: --support DIR FILE", {},
                   [](Arguments& a) {
    // The arguments are taken before the stores are opened, so wrong usage fails without touching
    // the support folder.
    const fs::path file = a.positional(1, "--support DIR FILE").front();
    TaggedAppState tagged(a);
    printJson(rangesJson(loadedRanges(*tagged.state, file)));
    return 0;
});

TOVRIN_DEV_COMMAND("appstate tag-mark",
                   "Moment marks at playheads through the state: --support DIR FILE --at SECONDS [--at SECONDS]... "
                   "[--instant SECONDS]",
                   {}, [](Arguments& a) {
    const fs::path file = a.positional(1, "--support DIR FILE --at SECONDS [--instant SECONDS]").front();
    std::vector<std::pair<std::string, double>> marks;
    // The marks stay in the order given across both options, because an --at completes or begins a
    // Moment depending on the one before it: "--at 5 --at 9" is a start and an end, and an
    // --instant may stand between them. Every number is parsed here, so a bad one stops the
    // command before any mark is made.
    for (const auto& [name, value] : a.ordered())
        if (name == "at" || name == "instant") marks.emplace_back(name, seconds(value, name.c_str()));
    if (marks.empty()) throw CommandError("give at least one --at or --instant");
    TaggedAppState tagged(a);
    AppState& state = *tagged.state;
    UserTagController& tags = state.userTags();
    // One id plays the viewer for all the marks, so the two halves of a Moment come from the same
    // host. "ownHost" below tells whether the sheet was opened for that host.
    const Uuid host = Uuid::random();
    Json steps = Json::array();
    for (const auto& [kind, at] : marks) {
        // The message and the sheet are reset before each mark, so every step reports only what
        // its own mark caused and nothing left by the one before.
        state.desktop().setLastErrorMessage(std::nullopt);
        tags.setPresented(false);
        Json step = {{"mark", kind}, {"seconds", at}};
        // Only an --at has a result to show under "opened"; for an --instant the key is missing,
        // and the sheet tells what happened.
        if (kind == "at") step["opened"] = state.tags().markTagRangeBoundary(file, host, at);
        else state.tags().tagAtPlayhead(file, host, at);
        // Read after the mark, so it shows whether a start is still waiting for its end. Null
        // means that none is.
        const auto pending = state.tags().pendingTagRangeStartSeconds(file);
        step["pendingStart"] = pending ? Json(*pending) : Json(nullptr);
        if (tags.isPresented()) {
            Json selections = Json::array();
            for (const UserTagSelection& selection : tags.sheetSelections()) selections.push_back(selectionJson(selection));
            step["sheet"] = {{"selections", selections}, {"ownHost", tags.presentationHost() == host}};
        } else {
            step["sheet"] = nullptr;
        }
        step["lastErrorMessage"] = optionalText(state.desktop().lastErrorMessage());
        steps.push_back(step);
    }
    printJson(steps);
    return 0;
});

TOVRIN_DEV_COMMAND("appstate moment-edit",
                   "Edits the inspector's Moment at an audio viewer's playhead: --support DIR FILE --moment "
                   "TAGID:START-END --playhead S [--duration D] start|end|split",
                   {}, [](Arguments& a) {
    const char* usage = "--support DIR FILE --moment TAGID:START-END --playhead S [--duration D] start|end|split";
    const auto& words = a.positional(2, usage);
    const fs::path file = words[0];
    const std::string edit = words[1];
    if (edit != "start" && edit != "end" && edit != "split") throw CommandError(std::string("usage: ") + usage);
    const std::string moment = a.required("moment");
    const auto colon = moment.find(':');
    // The dash is looked for after the colon, because a tag id holds dashes itself. By position,
    // "T-1:3.5-9" has its colon at 3 and its dash at 7, which cuts it into "T-1", "3.5" and "9". A
    // negative start such as "ID:-1-4" leaves empty text before the dash, and seconds() refuses
    // it.
    const auto dash = moment.find('-', colon == std::string::npos ? 0 : colon + 1);
    if (colon == std::string::npos || dash == std::string::npos)
        throw CommandError("--moment takes TAGID:START-END, not \"" + moment + "\"");
    const Uuid tag = tagID(moment.substr(0, colon), "moment");
    const double start = seconds(moment.substr(colon + 1, dash - colon - 1), "moment");
    const double end = seconds(moment.substr(dash + 1), "moment");
    const double playhead = seconds(a.required("playhead"), "playhead");
    const std::optional<double> duration = a.optionalDouble("duration");
    // Optional only so that the interval can be built inside the try and used after it. Bounds
    // that the interval rejects are reported against --moment, before the stores are opened.
    std::optional<MomentInterval> range;
    try {
        range.emplace(start, end);
    } catch (const MomentIntervalError& error) {
        throw CommandError(std::string("--moment: ") + error.what());
    }

    TaggedAppState tagged(a);
    AppState& state = *tagged.state;
    // The audio viewer shows the file at the playhead.
    state.viewers().audioViewerState()->load(QUrl::fromLocalFile(QString::fromStdString(file.string())), duration);
    // The seek follows the load because it applies to the file the viewer has loaded. File,
    // playhead, viewer mode and selected Moment must all be set before the position and the three
    // answers below are read.
    state.viewers().audioViewerState()->seek(playhead);
    state.browserPresentation().setViewerMode(ViewerMode::audio);
    // The Moment is made from the options, not looked up in the tag store, so TAGID and its times
    // have to name a stored range for the edit to find it.
    state.tags().setSelectedInspectorMoment(SelectedInspectorMoment{file, tag, *range});
    const auto position = state.tags().viewerPlaybackPosition(file);

    // These answers are taken before the edit, since the edit can move or clear the selected
    // Moment and so change them.
    Json out = {{"position", position ? Json{{"currentTime", position->currentTime}, {"duration", position->duration}}
                                      : Json(nullptr)},
                {"canSetMomentStartToPlayhead", state.tags().canSetMomentStartToPlayhead()},
                {"canSetMomentEndToPlayhead", state.tags().canSetMomentEndToPlayhead()},
                {"canSplitMomentAtPlayhead", state.tags().canSplitMomentAtPlayhead()}};
    bool ended = false;
    // The edit has to call this however it ends, a refusal included; otherwise the wait below runs
    // out and no report is printed.
    const auto done = [&] { ended = true; };
    if (edit == "start") state.tags().setMomentStartToPlayhead(done);
    else if (edit == "end") state.tags().setMomentEndToPlayhead(done);
    else state.tags().splitMomentAtPlayhead(done);
    if (!awaitCondition([&] { return ended; })) throw CommandError("the edit did not end within the bound");
    out["selectedInspectorMoment"] = momentJson(state.tags().selectedInspectorMoment());
    out["errorMessage"] = optionalText(state.userTags().errorMessage());
    out["undoActionName"] = optionalText(state.userTags().undoActionName());
    // Loaded again after the edit, so the list shows what was stored and not what the viewer held
    // before.
    out["ranges"] = rangesJson(loadedRanges(state, file));
    printJson(out);
    // The report is printed in both cases; only the exit code tells a script that the edit left an
    // error.
    return state.userTags().errorMessage() ? 1 : 0;
});

TOVRIN_DEV_COMMAND("appstate range-action",
                   "An action on a tag's ranges in one file through the state: --support DIR FILE --tag TAGID "
                   "export|merge|show",
                   {}, [](Arguments& a) {
    const auto& words = a.positional(2, "--support DIR FILE --tag TAGID export|merge|show");
    const fs::path file = words[0];
    const std::string action = words[1];
    if (action != "export" && action != "merge" && action != "show")
        throw CommandError("usage: --support DIR FILE --tag TAGID export|merge|show");
    const Uuid tag = tagID(a.required("tag"), "tag");
    TaggedAppState tagged(a);
    AppState& state = *tagged.state;
    std::vector<MomentInterval> ranges;
    for (const ViewerTagRange& range : loadedRanges(state, file))
        if (std::find(range.tagIDs.begin(), range.tagIDs.end(), tag.string()) != range.tagIDs.end())
            ranges.push_back(range.interval);
    auto recorded = std::make_shared<RecordedRequests>();
    // Must be installed before the action runs, or an export would really start.
    state.merge().setMergeExportCalls(recorded);

    Json out = Json::object();
    if (action == "export") {
        state.tags().exportTagRanges(file, ranges);
        Json requests = Json::array();
        // Read without a wait, so this relies on exportTagRanges handing its requests over before
        // it returns.
        for (const ClipExportRequest& request : recorded->requests) requests.push_back(requestJson(request));
        out["requests"] = requests;
    } else if (action == "merge") {
        // This request is built only to be shown; the merge itself is started by the separate call
        // below and reports through the pending review.
        const auto request = state.tags().tagRangesRequest(file, ranges, true);
        out["request"] = request ? requestJson(*request) : Json(nullptr);
        state.tags().mergeTagRanges(file, ranges);
        out["mergeReviewPending"] = state.merge().pendingMergeReview().has_value();
    } else {
        // Showing the Moments ends through the callback. The folder, filter, search and viewer
        // mode are read only after it, when the browser has reached its final state.
        bool ended = false;
        state.tags().showMomentsForTag(tag, file, [&] { ended = true; });
        if (!awaitCondition([&] { return ended; })) throw CommandError("showing the Moments did not end within the bound");
        Json filter = Json::array();
        for (const Uuid& id : state.tags().browserTagFilter()) filter.push_back(id.string());
        out["currentFolder"] = state.locationsDestination().currentFolder().string();
        out["browserTagFilter"] = filter;
        out["searchText"] = state.search().searchText();
        out["searchScope"] = rawValue(state.search().searchScope());
        out["viewerMode"] = encodeViewerMode(state.browserPresentation().viewerMode());
    }
    // Added for every action. A message left here does not change the exit code, so a script has
    // to look at this field.
    out["lastErrorMessage"] = optionalText(state.desktop().lastErrorMessage());
    printJson(out);
    return 0;
});

}  // namespace tag_ranges
}  // namespace tovrin::dev

// The external open, viewer retrieval and type facts as `appstate run`
// operations. Each waits for the state's work to finish (its future, the
// folder behind a viewer, a download that is due) and answers what the step
// left: the viewer mode, the detached item, the current folder, the
// selection, where closing returns, the retrieval state, what the viewers
// hold, the last error and the "ExternalOpenPerformance" intervals begun and
// ended during the step.
//
//   {"call": "dispatchExternalOpen", "arguments": {"urls": ["/tmp/t/a.mov"], "origin": "/tmp/t"}}
//   {"call": "advanceAccessClock", "arguments": {"milliseconds": 500}}   // with --access-script FILE
//   {"call": "inspectSelectedItemType", "arguments": {"path": "/tmp/t/a.mov"}}
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/browser/browser_viewing.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_places.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "app_state_script.h"
#include "command_registry.h"

#include "Tovrin/externalopen/external_open_performance.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/standardized_path.h"
#include "tests/support/scripted_file_access_backend.h"

#include <QCoreApplication>
#include <QFuture>

#include <mutex>

namespace tovrin::dev {
namespace external_open_commands {

namespace fs = std::filesystem;

// The external-open intervals of one step, the process's trace passed on.
class StepIntervals final : public TraceSink {
public:
    // The exchange installs this sink and fetches the former one in a single atomic step. Objects
    // of this class must be destroyed in the reverse order of their making, which holds for a
    // local variable in each operation.
    StepIntervals() : m_previous(detail::g_processTraceSink.exchange(this)) {}
    ~StepIntervals() override { detail::g_processTraceSink.store(m_previous); }
    void record(const TraceEvent& event) override {
        // Passing on comes before the category test, so the former sink still gets every event,
        // and before the lock, so its code never runs under m_mutex.
        if (m_previous) m_previous->record(event);
        if (event.category != ExternalOpenPerformance::kCategory) return;
        // Phase 'b' counts as a beginning and every other phase of this category as an end.
        std::lock_guard lock(m_mutex);
        (event.phase == 'b' ? m_begun : m_ended).push_back(event.name);
    }
    // Only the counts are compared, not the names: two begun and one ended means one is still
    // open.
    bool anyOpen() const {
        std::lock_guard lock(m_mutex);
        return m_begun.size() != m_ended.size();
    }
    Json json() const {
        std::lock_guard lock(m_mutex);
        return {{"begun", m_begun}, {"ended", m_ended}};
    }

private:
    TraceSink* m_previous;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_begun;  // guarded by m_mutex
    std::vector<std::string> m_ended;  // guarded by m_mutex
};

Json optionalPath(const std::optional<fs::path>& path) { return path ? Json(path->string()) : Json(); }

// No retrieval gives null. Each status other than retrieving is written as "failed", and the
// provider and reason keys appear only when they are set.
Json retrievalJson(const std::optional<ViewerRetrievalState>& retrieval) {
    if (!retrieval) return nullptr;
    Json out = {{"url", retrieval->url.string()},
                {"status", retrieval->status == ViewerRetrievalState::Status::retrieving ? "retrieving" : "failed"}};
    if (retrieval->provider) out["provider"] = retrieval->provider->displayName();
    if (retrieval->reason) out["reason"] = retrieval->reason->title();
    return out;
}

Json factsJson(const FileTypeFacts& facts) {
    // Indexed by the enumerator's raw value, so the names must stay in the order of
    // FileTypeFreshness, and a new enumerator needs its name added here.
    static constexpr const char* kFreshness[] = {"inferred", "metadataRead", "contentInspected"};
    // An unset optional is written as null, which keeps a track whose presence is unknown apart
    // from one known to be missing, written as false.
    return {{"broadKind", mediaKindName(facts.broadKind)},
            {"declaredExtension", facts.declaredExtension ? Json(*facts.declaredExtension) : Json()},
            {"extensionTypeIdentifier", facts.extensionTypeIdentifier ? Json(*facts.extensionTypeIdentifier) : Json()},
            {"systemTypeIdentifier", facts.systemTypeIdentifier ? Json(*facts.systemTypeIdentifier) : Json()},
            {"detectedContainer", facts.detectedContainer ? Json(facts.detectedContainer->displayName) : Json()},
            {"videoCodecs", facts.videoCodecs},
            {"audioCodecs", facts.audioCodecs},
            {"hasVideoTrack", facts.hasVideoTrack ? Json(*facts.hasVideoTrack) : Json()},
            {"hasAudioTrack", facts.hasAudioTrack ? Json(*facts.hasAudioTrack) : Json()},
            {"freshness", kFreshness[rawValue(facts.freshness)]},
            {"formatLabel", facts.shortFormatLabel()}};
}

// What a step of this kind shows of the state.
Json report(const AppStateScript& s, const StepIntervals& intervals, Json result = nullptr) {
    // Everything is read from the state at the moment of the call, so operations settle first. The
    // result argument carries what is particular to one step and stays null for the others.
    const AppState& state = s.state;
    const auto& detached = state.viewers().detachedViewerItem();
    Json selection = Json::array();
    for (const fs::path& id : state.browserSelection().selectedItemIDs()) selection.push_back(id.string());
    const auto& video = state.viewers().videoViewerState();
    const auto& audio = state.viewers().audioViewerState();
    const auto& image = state.viewers().imageViewerState();
    // The image being loaded takes precedence over the one already loaded, so a switch between
    // pictures shows the new path at once. A viewer that does not exist and one that holds nothing
    // both give null.
    Json viewers = {{"image", image ? optionalPath(image->loadingURL() ? image->loadingURL() : image->loadedURL())
                                    : Json()},
                    {"video", video ? optionalPath(video->loadedURL()) : Json()},
                    {"audio", audio && audio->loadedURL() ? Json(audio->loadedURL()->toLocalFile().toStdString())
                                                          : Json()}};
    // The pending seek keys are added only while a seek waits, so a missing key means that none is
    // pending.
    if (video && video->pendingSeek())
        viewers["videoPendingSeek"] = {{"url", video->pendingSeek()->url.string()},
                                       {"seconds", video->pendingSeek()->seconds},
                                       {"autoplay", video->pendingSeek()->autoplay}};
    if (audio && audio->pendingSeek())
        viewers["audioPendingSeek"] = {{"url", audio->pendingSeek()->url.toLocalFile().toStdString()},
                                       {"seconds", audio->pendingSeek()->seconds},
                                       {"autoplay", audio->pendingSeek()->autoplay}};
    // The viewer mode is taken from the state's property output, so it is spelled the same here as
    // there. The recent locations are tested for emptiness first because front() on an empty list
    // is undefined.
    return {
        {"result", std::move(result)},
        {"viewerMode", appStatePropertiesJson(state)["viewerMode"]},
        {"detachedViewerItem", detached ? Json(detached->url.string()) : Json()},
        {"currentFolder", state.locationsDestination().currentFolder().string()},
        {"selectedItemIDs", std::move(selection)},
        {"selectedItemID", optionalPath(state.browserSelection().selectedItemID())},
        {"browserSelectionAnchorID", optionalPath(state.browserSelection().browserSelectionAnchorID())},
        {"openReturnFolder", optionalPath(state.locationsDestination().openReturnFolder())},
        {"systemOpenReturnItemURL", optionalPath(state.locationsDestination().systemOpenReturnItemURL())},
        {"viewerRetrievalState", retrievalJson(state.viewers().viewerRetrievalState())},
        {"viewers", std::move(viewers)},
        {"lastErrorMessage", state.desktop().lastErrorMessage() ? Json(*state.desktop().lastErrorMessage()) : Json()},
        {"newestRecentLocation", state.locationsPlaces().recentLocations().empty()
                                     ? Json()
                                     : Json(state.locationsPlaces().recentLocations().front().string())},
        {"intervals", intervals.json()}};
}

// A relative path is joined to the folder the state shows now, not to the process's working
// directory: with /tmp/t open, "a.mov" becomes /tmp/t/a.mov. Parts such as ".." are left in place,
// which matters to the exact comparison in itemAt.
fs::path pathOf(const AppStateScript& s, const Json& value) {
    if (!value.is_string()) throw CommandError("a path is a string", 2);
    const fs::path given(value.get<std::string>());
    return given.is_absolute() ? given : s.state.locationsDestination().currentFolder() / given;
}

// An empty array is accepted and gives an empty list; a single entry that is not a string refuses
// the whole step before anything is opened.
std::vector<fs::path> urlsArgument(const AppStateScript& s, const Json& arguments) {
    if (!arguments.contains("urls") || !arguments.at("urls").is_array())
        throw CommandError("the step needs \"urls\": [PATH...]", 2);
    std::vector<fs::path> urls;
    for (const Json& url : arguments.at("urls")) urls.push_back(pathOf(s, url));
    return urls;
}

// A missing origin and an explicit null mean the same: the open has no origin.
std::optional<fs::path> originArgument(const AppStateScript& s, const Json& arguments) {
    if (!arguments.contains("origin") || arguments.at("origin").is_null()) return std::nullopt;
    return pathOf(s, arguments.at("origin"));
}

// The step's own work and what follows it (loads, the folder behind a
// viewer, the retrieval's completion) have finished.
void settle(const AppStateScript& s, const StepIntervals& intervals, const QFuture<void>* future = nullptr) {
    // Work the call has only queued gets its start here. Without this the first check could find
    // nothing running and take the step for finished.
    QCoreApplication::processEvents();
    // All three must hold at once: the future, if one was passed, is finished, as many intervals
    // have ended as begun, and no folder is loading. Steps whose call returns no future rest on
    // the last two alone.
    const bool settled = s.waitUntil([&] {
        return (!future || future->isFinished()) && !intervals.anyOpen() && !s.state.browserListing().isLoadingFolder();
    });
    if (!settled) throw CommandError("the step did not finish");
    // Deliveries queued by the last piece of work arrive before the caller builds its report.
    QCoreApplication::processEvents();
}

// The item a path names: the listed one, else the detached one, else a
// placeholder of the file.
FileItem itemAt(const AppStateScript& s, const fs::path& path) {
    // Paths are compared exactly as given, without standardizing. The listing comes first because
    // its item carries what the state already knows of the file, such as its availability and
    // identifier.
    for (const FileItem& item : s.state.browserListing().folderSnapshot().items)
        if (item.url == path) return item;
    if (const auto& detached = s.state.viewers().detachedViewerItem(); detached && detached->url == path)
        return *detached;
    // The kind comes from classifying the path with no further facts given, and nothing here
    // checks that the file exists, so a path that names no file still yields an item.
    const MediaKind kind = classifyMediaKind(path.native(), std::nullopt, false).kind;
    return FileItem::placeholder(path, path.filename().string(), false, kind, false, std::nullopt);
}

test::ScriptedFileAccessBackend& scriptedAccess(const AppStateScript& s) {
    if (!s.access) throw CommandError("advanceAccessClock needs --access-script FILE", 2);
    return *s.access;
}

TOVRIN_APPSTATE_OPERATION("openExternalURLs",
                          "Open files or folders handed in while running {\"urls\": [PATH...], \"origin\": PATH?}",
                          [](AppStateScript& s, const Json& arguments) {
    // The sink must be in place before the call, or an interval begun inside it would be missed
    // and its end would leave the counts unequal.
    StepIntervals intervals;
    const QFuture<void> opened =
        s.state.browserViewing().openExternalURLs(urlsArgument(s, arguments), originArgument(s, arguments));
    // The future is passed by pointer, so it has to stay a local variable of this step until
    // settle returns.
    settle(s, intervals, &opened);
    return report(s, intervals);
});

TOVRIN_APPSTATE_OPERATION("dispatchExternalOpen",
                          "Dispatch files or folders handed in {\"urls\": [PATH...], \"origin\": PATH?}",
                          [](AppStateScript& s, const Json& arguments) {
    // The same course as openExternalURLs, but entered through the dispatch, so the two
    // operations' reports can be compared key by key.
    StepIntervals intervals;
    const QFuture<void> opened =
        s.state.browserViewing().dispatchExternalOpen(urlsArgument(s, arguments), originArgument(s, arguments));
    settle(s, intervals, &opened);
    return report(s, intervals);
});

TOVRIN_APPSTATE_OPERATION("retrieveViewerItemIfNeeded", "Retrieve a file for the viewer {\"path\": PATH}",
                          [](AppStateScript& s, const Json& arguments) {
    StepIntervals intervals;
    if (!arguments.contains("path")) throw CommandError("the step needs \"path\"", 2);
    // This call gives no future to wait on, so settle judges the end by the intervals and the
    // folder load.
    s.state.viewers().retrieveViewerItemIfNeeded(itemAt(s, pathOf(s, arguments.at("path"))));
    settle(s, intervals);
    return report(s, intervals);
});

TOVRIN_APPSTATE_OPERATION("retryViewerRetrieval", "The retrieval overlay's Retry", [](AppStateScript& s, const Json&) {
    StepIntervals intervals;
    s.state.viewers().retryViewerRetrieval();
    settle(s, intervals);
    return report(s, intervals);
});

TOVRIN_APPSTATE_OPERATION("cancelViewerRetrieval", "Stop the running retrieval", [](AppStateScript& s, const Json&) {
    StepIntervals intervals;
    s.state.viewers().cancelViewerRetrieval();
    settle(s, intervals);
    return report(s, intervals);
});

TOVRIN_APPSTATE_OPERATION("advanceAccessClock",
                          "Move the scripted coordinator's clock on {\"milliseconds\": N}; due answers arrive",
                          [](AppStateScript& s, const Json& arguments) {
    StepIntervals intervals;
    // Checked before events are handled or time is moved, so a script without the access file
    // fails with nothing changed.
    test::ScriptedFileAccessBackend& access = scriptedAccess(s);
    // A preparation the coordinator posted starts before the clock moves.
    QCoreApplication::processEvents();
    // Without "milliseconds" the clock moves by 0, and the step still handles events and reports
    // what is pending.
    access.advance(std::chrono::milliseconds(arguments.value("milliseconds", 0)));
    // The answer, then the metadata completion the retrieval waits for; a
    // read still pending waits for a later move of the clock.
    s.waitUntil([&] { return !s.state.viewers().hasViewerAccessTask() || access.pendingReads() > 0; });
    // The outcome of the wait above is not tested; this settle decides whether the step failed.
    settle(s, intervals);
    // The pending count tells the script whether a further advance is needed: above zero, a read
    // still waits for a later time.
    return report(s, intervals, {{"now", access.now().count()}, {"pendingReads", access.pendingReads()}});
});

TOVRIN_APPSTATE_OPERATION("fileTypeFacts", "A file's type facts from the best source {\"path\": PATH}",
                          [](AppStateScript& s, const Json& arguments) {
    if (!arguments.contains("path")) throw CommandError("the step needs \"path\"", 2);
    // This only asks the listing and answers the bare facts, with no settling, intervals or state
    // report around them.
    return factsJson(s.state.browserListing().fileTypeFacts(pathOf(s, arguments.at("path"))));
});

TOVRIN_APPSTATE_OPERATION(
    "inspectSelectedItemType", "Inspect the focused item's content, or {\"path\": PATH}'s; answers the facts recorded",
    [](AppStateScript& s, const Json& arguments) {
        // With a path the item need not be listed or selected, since itemAt falls back to a
        // placeholder. Without one the selection decides, and no selected item gives a null
        // answer.
        const std::optional<FileItem> item = arguments.contains("path")
                                                 ? std::optional<FileItem>(itemAt(s, pathOf(s, arguments.at("path"))))
                                                 : s.state.browserSelection().selectedItem();
        if (!item) return Json();
        const std::string key = standardizedPath(item->url.native());
        // This must be a copy: the wait below compares it with the live map, and a reference would
        // always equal itself.
        const auto before = s.state.browserListing().inspectedTypeFactsByPath();
        // Nothing is recorded when the record is current or the file is cloud-only:
        // then a short period shows it; else the record is waited for as long as any event.
        const auto known = before.find(key);
        // The record counts as current only if the content was inspected and the identifier, size
        // and modification date all still match. A file grown from 10 to 12 bytes since its
        // inspection is therefore expected to be inspected again.
        const bool current =
            known != before.end() && known->second.freshness == FileTypeFreshness::contentInspected &&
            known->second.revision == FileRevision{item->fileIdentifier, item->fileSize, item->modifiedDate};
        const bool expected =
            !item->isDirectory && !current && item->availability.kind != FileAvailabilityState::Kind::cloudOnly;
        s.state.browserListing().inspectSelectedItemType(item);
        // The whole maps are compared, so a record made for another path also ends the wait; the
        // answer is then looked up by this item's own key.
        const auto changed = [&] { return s.state.browserListing().inspectedTypeFactsByPath() != before; };
        if (expected) {
            if (!s.waitUntil(changed)) throw CommandError("the inspection recorded nothing");
        } else {
            // No change is the normal outcome here, so the result of the wait is ignored and
            // running out of time is no error.
            s.waitUntil(changed, 300);
        }
        QCoreApplication::processEvents();
        const auto& recorded = s.state.browserListing().inspectedTypeFactsByPath();
        const auto found = recorded.find(key);
        // An older record still shows when nothing new was made, and null means there is none at
        // all. The item is looked up again so that availability changed during the inspection is
        // seen.
        return Json{{"inspected", found == recorded.end() ? Json() : factsJson(found->second)},
                    {"availability", fileAvailabilityKindName(itemAt(s, item->url).availability.kind)}};
    });

}  // namespace external_open_commands
}  // namespace tovrin::dev

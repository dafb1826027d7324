// tovrin-dev appstate folder-tags|tag-navigate|tag-remove: the tags of a
// folder as the state indexes them (items, summaries, badges, the filter's
// counts and query, the removal eligibility of chosen files), the navigation
// to a tag's files and the removal of files' tags, each through the
// application state over a support folder's stores.
//
//   appstate folder-tags --support DIR FOLDER [--filter TAGID]... [--media-filter KIND]... [--select PATH]...
//   appstate tag-navigate --support DIR --from FOLDER TAGID
//   appstate tag-remove --support DIR [--with-moments] PATH...
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "app_state_value_json.h"
#include "command_registry.h"
#include "core_application.h"
#include "tagged_app_state.h"


namespace tovrin::dev {
namespace folder_tags {

namespace fs = std::filesystem;

// Accepts any range of Uuid, as the tag lists it is given need not share one container type. The
// order is that of the range.
Json idsJson(const auto& ids) {
    Json out = Json::array();
    for (const Uuid& id : ids) out.push_back(id.string());
    return out;
}

Json textsJson(const std::vector<std::string>& texts) {
    Json out = Json::array();
    for (const std::string& text : texts) out.push_back(text);
    return out;
}

// Returns one id per text, in order and with duplicates kept. The first text that does not parse
// fails the whole command; the option name serves only the error message.
std::vector<Uuid> tagIDs(const std::vector<std::string>& texts, const char* option) {
    std::vector<Uuid> ids;
    for (const std::string& text : texts) {
        const auto id = Uuid::parse(text);
        if (!id) throw CommandError(std::string("--") + option + " takes a tag id, not \"" + text + "\"");
        ids.push_back(*id);
    }
    return ids;
}

Json itemTagsJson(const FolderItemTags& tags) {
    return {{"wholeFile", textsJson(tags.wholeFile)},
            {"ranged", textsJson(tags.ranged)},
            {"rangeCount", tags.rangeCount},
            {"tagIDs", idsJson(tags.tagIDs)}};
}

}  // namespace folder_tags

using namespace folder_tags;

TOVRIN_DEV_COMMAND("appstate folder-tags",
                   "The tag index of a folder in the state: --support DIR FOLDER [--filter TAGID]... "
                   "[--media-filter KIND]... [--select PATH]...",
                   {}, [](Arguments& a) {
    const fs::path folder = a.positional(1, "--support DIR FOLDER [--filter TAGID]... [--media-filter KIND]...").front();
    // A set, so a repeated --media-filter counts once. An unknown kind ends the command instead of
    // being ignored.
    std::set<MediaFilter> mediaFilters;
    for (const std::string& kind : a.values("media-filter")) {
        const auto filter = fromRawValue<MediaFilter>(kind);
        if (!filter) throw CommandError("--media-filter: no such filter \"" + kind + "\"");
        mediaFilters.insert(*filter);
    }
    // Parsed before the state is built, so a mistyped tag id fails before any folder is loaded.
    const std::vector<Uuid> filter = tagIDs(a.values("filter"), "filter");
    TaggedAppState tagged(a);
    AppState& state = *tagged.state;
    tagged.load(folder);
    // Both filters are set after the load and before anything is read. The values below are read
    // without a further wait, so they rely on the setters taking effect at once.
    state.browserPresentation().setMediaFilters(mediaFilters);
    state.tags().setBrowserTagFilter(filter);

    Json items = Json::object();
    for (const auto& [path, tags] : state.tags().folderTags()) items[path] = itemTagsJson(tags);
    Json summaries = Json::array();
    for (const FolderTagSummary& s : state.tags().folderTagSummaries())
        summaries.push_back({{"id", s.id.string()}, {"name", s.name}, {"files", s.files}, {"moments", s.moments}});
    Json badges = Json::object();
    std::vector<FileItem> selected;
    const std::vector<std::string> selectPaths = a.values("select");
    // One pass gathers the badges and the selected files. An item without a badge gets no entry.
    for (const FileItem& item : state.browserListing().folderSnapshot().items) {
        if (item.tagBadge)
            badges[item.url.string()] = {{"identity", textsJson(item.tagBadge->identity)},
                                         {"rangeCount", item.tagBadge->rangeCount}};
        // Paths are compared as text with the listed item's path, so a relative spelling of the
        // same file does not match. A path that matches nothing is skipped without an error, and
        // one given twice selects its item once.
        if (std::find(selectPaths.begin(), selectPaths.end(), item.url.string()) != selectPaths.end())
            selected.push_back(item);
    }
    // The query is built from the ids given on the command line and is null when the state has
    // none to offer. The removal eligibility covers only the selected files that were found in the
    // listing.
    printJson({{"items", items},
               {"summaries", summaries},
               {"badges", badges},
               {"filterSummary", state.tags().browserTagFilterSummary()},
               {"hiddenFileCount", state.tags().tagFilterHiddenFileCount()},
               {"canShowTaggedMoments", state.tags().canShowTaggedMoments()},
               {"tagMomentsQuery", optionalText(state.tags().tagMomentsQuery(filter))},
               {"removal", encodeTagRemovalEligibility(state.tags().tagRemovalEligibility(selected))}});
    return 0;
});

TOVRIN_DEV_COMMAND("appstate tag-navigate",
                   "Shows a tag's files through the state: --support DIR --from FOLDER TAGID", {}, [](Arguments& a) {
    const std::string tagText = a.positional(1, "--support DIR --from FOLDER TAGID").front();
    // One text in means one id out or an exception, so front() has an element to return.
    const Uuid tag = tagIDs({tagText}, "tag").front();
    const fs::path from = a.required("from");
    TaggedAppState tagged(a);
    AppState& state = *tagged.state;
    tagged.load(from);
    bool ended = false;
    bool applied = false;
    // Connected before the navigation starts, so a signal sent during the call itself is not lost.
    // The slot writes to the two locals by reference, and the waits below keep them in scope.
    QObject::connect(&state, &AppState::tagNavigationFinished, &state, [&](bool wasApplied) {
        ended = true;
        applied = wasApplied;
    });
    state.tags().filterBrowserByTag(tag);
    if (!awaitCondition([&] { return ended; })) throw CommandError("the navigation did not end within the bound");
    // The end of the navigation is not taken to mean that the folder is ready. Both flags have to
    // be down in the same check, or the report could describe a folder still being listed or
    // indexed.
    if (!awaitCondition(
            [&] { return !state.browserListing().isLoadingFolder() && !state.tags().isRefreshingFolderTags(); }))
        throw CommandError("the folder did not settle within the bound");
    // A navigation that ended without being applied is still a normal result: it prints applied as
    // false and the command returns 0.
    printJson({{"applied", applied},
               {"currentFolder", state.locationsDestination().currentFolder().string()},
               {"browserTagFilter", idsJson(state.tags().browserTagFilter())},
               {"searchText", state.search().searchText()},
               {"viewerMode", encodeViewerMode(state.browserPresentation().viewerMode())}});
    return 0;
});

TOVRIN_DEV_COMMAND("appstate tag-remove",
                   "Removes the whole-file tags (or every tag and Moment) of files through the state: --support DIR "
                   "[--with-moments] PATH...",
                   {"with-moments"}, [](Arguments& a) {
    // Checked before the state is built, so a call without paths opens nothing.
    if (a.positional().empty()) throw CommandError("usage: --support DIR [--with-moments] PATH...");
    BrowserTagRemovalEligibility eligibility;
    // Only the paths are filled in, straight from the command line. The state is not asked for its
    // own eligibility as folder-tags does, so the other fields keep their defaults.
    for (const std::string& path : a.positional()) eligibility.urls.push_back(path);
    TaggedAppState tagged(a);
    AppState& state = *tagged.state;
    // The callback may run during the removal call or later. The flag covers both cases, because
    // the wait tests it rather than counting on a later event.
    bool done = false;
    if (a.has("with-moments"))
        state.tags().removeFileTagsAndMoments(eligibility, [&] { done = true; });
    else
        state.tags().removeFileTags(eligibility, [&] { done = true; });
    if (!awaitCondition([&] { return done; })) throw CommandError("the removal did not end within the bound");
    // The JSON is printed whether or not the removal failed. Only an error message turns the exit
    // status into 1, so a script can test the status and still read the reason.
    const auto& message = state.userTags().errorMessage();
    printJson({{"errorMessage", optionalText(message)}, {"undoActionName", optionalText(state.userTags().undoActionName())}});
    return message ? 1 : 0;
});

}  // namespace tovrin::dev

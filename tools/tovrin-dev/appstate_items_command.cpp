// tovrin-dev appstate items|select|tag-eligible: the state's browser list
// over a real folder listed (and its details read) through the landed
// catalogue, the selection's derived values, and Visual Search's tag
// eligibility over a tag database; plus the list's operations for
// `appstate run` scripts.
//
//   appstate items DIR [--sort K] [--reversed] [--filter KIND]... [--tag-filter ID]... [--tags FILE.json]
//       [--scope S] [--search TEXT] [--threshold N] [--wait] [--enriching] [--unread NAME]...
//   appstate select DIR --ids ID... [--focus ID]
//   appstate tag-eligible --tags-db F --scope DIR --candidates FILE.json --tag ID... --combination any|all
//       [--volume-facts F]
//
// --unread leaves the named items as the listing gives them, before their
// details (size, dates) are read; --enriching says the reading goes on. An ID
// is an item's path or its name in DIR. --tags maps names (or paths) to
// {"wholeFile": [...], "ranged": [...], "rangeCount": N, "tagIDs": [...]};
// --candidates is [{"subject": {ImageVectorSubject}, "path": PATH}, ...].
#include "Tovrin/appstate/browser/browser_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/browser/browser_selection.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "app_state_script.h"
#include "command_registry.h"
#include "core_application.h"
#include "volume_facts_option.h"

#include "tests/support/app_state_services.h"
#include "tests/support/temp_folder.h"

#include "Tovrin/files/file_catalog_service.h"
#include "Tovrin/tags/store/user_tag_store.h"
#include "Tovrin/transcripts/transcript_status.h"

#include <QElapsedTimer>

#include <iostream>

namespace tovrin::dev {
namespace browser_items {

namespace fs = std::filesystem;

// Builds browser lists, selections and tag matches from real folders or files and prints what the
// state derives from them. The items and select commands each make a temporary state, load a
// folder into it, apply their options and read the results back, while the tag command runs its
// search on a worker without making a state. The script operations at the end act on the state the
// script already holds, so their effects carry over from step to step. Asynchronous work is waited
// for by running events until it is done or a time bound passes, and results are read only after
// that.
constexpr int kPublicationBoundMs = 300'000;  // only turns a hang into a failure

// The folder's listing with its items' details read, in listing order; the
// unread ones stay as the listing gave them (no size, no date), as while the
// folder's details are still being read.
FolderSnapshot listedFolder(FileCataloging& catalogue, const fs::path& folder,
                            const std::set<std::string>& unread = {}) {
    // The error_code overload answers false for a missing or unreadable path instead of throwing,
    // so these cases and a plain file all end in the same message.
    std::error_code error;
    if (!fs::is_directory(folder, error)) throw CommandError(folder.string() + " is not a folder");
    FolderSnapshot snapshot;
    try {
        // get() blocks until the listing is complete and rethrows its failure, which is turned
        // into a CommandError naming the folder.
        snapshot = catalogue.listFolder(folder).get();
    } catch (const std::exception& failure) {
        throw CommandError(folder.string() + " could not be listed: " + failure.what());
    }
    // Details are read one item at a time and written back in place, which is what keeps the
    // listing order. Unread items are matched by display name, not by path, and a name that
    // matches nothing is ignored.
    for (FileItem& item : snapshot.items)
        if (!unread.contains(item.displayName)) item = catalogue.enrichMetadata(item).get();
    return snapshot;
}

// A state over the landed services of a scratch folder, with DIR listed as its snapshot.
struct ListedState {
    // Members are destroyed in reverse order: the state goes first, then the services it was made
    // from, and last the scratch folder that holds their files. Reordering these declarations
    // would remove the folder while the services still exist.
    test::TempFolder scratch;
    std::unique_ptr<test::AppStateServices> services;
    std::unique_ptr<AppState> state;

    ListedState() {
        // The Qt application object has to exist before the services and the state, which rely on
        // it for events.
        ensureCoreApplication();
        try {
            // Library, visual search and the lease are switched off, and the support and config
            // paths lie inside the scratch folder, so a run leaves no data behind in the user's
            // own folders.
            services = std::make_unique<test::AppStateServices>(
                scratch / "support", scratch / "config",
                test::AppStateServices::Options{.withLibrary = false, .withVisualSearch = false, .takesLease = false});
            state = services->makeState();
        } catch (const std::exception& error) {
            throw CommandError(std::string("the application state could not be built: ") + error.what());
        }
    }
    // Can be called only after construction has succeeded, as it uses the catalogue of the
    // services and then replaces the state's snapshot.
    void list(const fs::path& folder, const std::set<std::string>& unread = {}) {
        state->browserListing().setFolderSnapshot(listedFolder(*services->fileCatalog, folder, unread));
    }
};

// An item of the folder by its path or its name in the folder.
fs::path itemPath(const fs::path& folder, const std::string& id) {
    // With the folder /media, "a.mov" becomes /media/a.mov and "/other/b.mov" stays as given. The
    // path is neither normalised nor checked for existence.
    const fs::path given(id);
    return given.is_absolute() ? given : folder / given;
}

// The option name is passed without its dashes, which the message adds, so --tag and --tag-filter
// share this parser.
Uuid tagID(const std::string& text, const char* option) {
    const auto id = Uuid::parse(text);
    if (!id) throw CommandError(std::string("--") + option + " takes a tag UUID, not \"" + text + "\"");
    return *id;
}

// Keeps the order of the items, so the output shows sorting as well as membership. An empty list
// gives [] rather than null.
Json names(const std::vector<FileItem>& items) {
    Json out = Json::array();
    for (const FileItem& item : items) out.push_back(item.displayName);
    return out;
}

// An item's id is its full path, which tells apart items that share a display name.
Json ids(const std::vector<FileItem>& items) {
    Json out = Json::array();
    for (const FileItem& item : items) out.push_back(item.id.string());
    return out;
}

Json measurementJson(const FolderSearchMeasurement& m) {
    return {{"evaluations", m.evaluations}, {"candidatesEvaluated", m.candidatesEvaluated},
            {"lastCandidates", m.lastCandidates}, {"lastMatches", m.lastMatches}};
}

// Runs the event loop until the background folder search has nothing pending.
bool awaitFolderSearch(AppState& state, int boundMs = kPublicationBoundMs) {
    // Measures elapsed time from the start of the wait, so the bound covers the whole search and
    // not a single round of events.
    QElapsedTimer timer;
    timer.start();
    // When no search is pending the loop is skipped and the wait succeeds at once. A false return
    // means the bound passed with the key still set; callers turn that into an error.
    while (state.browserListing().backgroundFolderSearch().pendingKey()) {
        if (timer.elapsed() > boundMs) return false;
        awaitEvents();
    }
    // One more pass delivers events that were already queued when the key was cleared, before the
    // caller reads the list.
    QCoreApplication::processEvents();
    return true;
}

// Keys are resolved to full paths, so a file may be named either way. If a bare name and a full
// path lead to the same file, the entry visited later replaces the earlier one. One entry that
// cannot be decoded fails the whole file, with its key in the message.
std::map<std::string, FolderItemTags> folderTagsFrom(const std::string& file, const fs::path& folder) {
    const Json map = readJsonFile(file);
    if (!map.is_object()) throw CommandError("--tags " + file + " must map file names or paths to their tags");
    std::map<std::string, FolderItemTags> tags;
    for (const auto& [key, value] : map.items()) {
        try {
            tags.insert_or_assign(itemPath(folder, key).string(), decodeFolderItemTags(value));
        } catch (const std::exception& error) {
            throw CommandError("--tags " + file + ": " + key + ": " + error.what());
        }
    }
    return tags;
}

TOVRIN_DEV_COMMAND("appstate items",
                   "The state's browser list of a folder: appstate items DIR [--sort name|modifiedDate|dateAdded|"
                   "fileSize|mediaKind|tags] [--reversed] [--filter KIND]... [--tag-filter ID]... [--tags FILE.json] "
                   "[--scope all|folder|tags|transcripts|images] [--search TEXT] [--threshold N] [--wait] "
                   "[--enriching] "
                   "[--unread NAME]...",
                   {"reversed", "wait", "enriching"}, [](Arguments& a) {
    const fs::path folder = a.positional(1, "appstate items DIR [options]").front();
    // Every option is read before the state is made, so a bad one changes nothing.
    BrowserSort sort = BrowserSort::name;
    // Without --sort the default above stands; a raw value that is not known is refused instead of
    // falling back to it.
    if (const auto raw = a.value("sort")) {
        const auto parsed = fromRawValue<BrowserSort>(*raw);
        if (!parsed)
            throw CommandError("--sort takes name, modifiedDate, dateAdded, fileSize, mediaKind or tags, not \"" +
                               *raw + "\"");
        sort = *parsed;
    }
    // A set, so repeating a --filter has no further effect, and giving none leaves it empty.
    std::set<MediaFilter> filters;
    for (const std::string& raw : a.values("filter")) {
        const auto parsed = fromRawValue<MediaFilter>(raw);
        if (!parsed)
            throw CommandError("--filter takes images, videos, audio, folders or documents, not \"" + raw + "\"");
        filters.insert(*parsed);
    }
    SearchScope scope = SearchScope::all;
    if (const auto raw = a.value("scope")) {
        const auto parsed = fromRawValue<SearchScope>(*raw);
        if (!parsed) throw CommandError("--scope takes all, folder, tags, transcripts or images, not \"" + *raw + "\"");
        scope = *parsed;
    }
    // Each id is parsed here, so a malformed UUID ends the command before any state exists.
    std::vector<Uuid> tagFilter;
    for (const std::string& raw : a.values("tag-filter")) tagFilter.push_back(tagID(raw, "tag-filter"));
    // An absent option stays empty and leaves the state's own threshold in force. A given value
    // must be 1 or more.
    const std::optional<std::int64_t> threshold = a.optionalInt("threshold");
    if (threshold && *threshold < 1) throw CommandError("--threshold must be at least 1");
    // The optional separates no --tags at all from a file holding {}: the first leaves the state's
    // tags alone, the second sets an empty map.
    std::optional<std::map<std::string, FolderItemTags>> tags;
    if (const auto file = a.value("tags")) tags = folderTagsFrom(*file, folder);

    ListedState listed;
    AppState& state = *listed.state;
    // Set before the folder and the search text, so the first filtering already decides by this
    // threshold whether to go to the background.
    if (threshold) state.browser().setBackgroundFolderSearchThreshold(*threshold);
    state.browserPresentation().setBrowserSort(sort);
    state.browserPresentation().setSortReversed(a.has("reversed"));
    const std::vector<std::string> unread = a.values("unread");
    listed.list(folder, std::set<std::string>(unread.begin(), unread.end()));
    // Follows the listing, because a listing asks for the folder's tags itself; the given map is
    // put in place on top of that.
    if (tags) state.tags().setFolderTags(std::move(*tags));
    state.tags().setBrowserTagFilter(tagFilter);
    state.browserPresentation().setMediaFilters(filters);
    state.search().setSearchScope(scope);
    // A missing --search is the same as an empty text.
    state.search().setSearchText(a.value("search").value_or(""));
    state.browser().setEnrichingMetadata(a.has("enriching"));

    // A copy, not a reference, because a background result can replace the list during the wait
    // below and the interim names must still be printable. It is read before any events are run
    // here, so it shows the list as it stands before such a result arrives.
    const std::vector<FileItem> interim = state.browserListing().filteredItems();
    const std::uint64_t interimRevision = state.browserListing().browserItemsRevision();
    // Records whether a search was pending at this moment. It is not read again, so the output
    // still says true after the wait has finished the search.
    const bool background = state.browserListing().backgroundFolderSearch().pendingKey().has_value();
    // Stays null unless a background search was pending and --wait was given, so null means that
    // nothing was waited for, while [] means that the finished search matched nothing.
    Json published;
    if (background && a.has("wait")) {
        if (!awaitFolderSearch(state)) throw CommandError("the background folder search did not finish");
        published = names(state.browserListing().filteredItems());
    }
    // Read again after the possible wait, so items and ids show the final list. Without a wait
    // they come from the same state as the interim names.
    const std::vector<FileItem>& items = state.browserListing().filteredItems();
    printJson(Json{{"folder", folder.string()},
                   {"sortedItems", names(state.browserListing().sortedItems())},
                   {"items", names(items)},
                   {"ids", ids(items)},
                   {"background", background},
                   {"interim", names(interim)},
                   {"published", published},
                   {"interimRevision", interimRevision},
                   {"revision", state.browserListing().browserItemsRevision()},
                   {"mediaFilterTitle", state.browserPresentation().mediaFilterTitle()},
                   {"activeMediaFilterList", state.browserPresentation().activeMediaFilterList()},
                   {"sortPreparationStatus", optionalText(state.browserListing().sortPreparationStatus())},
                   {"hasMatchesHiddenByMediaFilters", state.browserListing().hasMatchesHiddenByMediaFilters()},
                   {"measurement", measurementJson(state.browser().folderSearchMeasurement())}});
    return 0;
});

TOVRIN_DEV_COMMAND("appstate select",
                   "The selection's derived values over a folder: appstate select DIR --ids ID... [--focus ID]", {},
                   [](Arguments& a) {
    const fs::path folder = a.positional(1, "appstate select DIR --ids ID... [--focus ID]").front();
    const std::vector<std::string> given = a.values("ids");
    // An empty selection is refused here, before the services are built.
    if (given.empty()) throw CommandError("appstate select needs --ids ID...");
    ListedState listed;
    AppState& state = *listed.state;
    listed.list(folder);
    // Names and paths are resolved before they enter the set, so in /media the ids "a.mov" and
    // "/media/a.mov" select one item.
    std::set<fs::path> selection;
    for (const std::string& id : given) selection.insert(itemPath(folder, id));
    state.browserSelection().setSelectedItemIDs(std::move(selection));
    // Applied after the selection is set. Without --focus the focused item is whatever setting the
    // selection left.
    if (const auto focus = a.value("focus")) state.browserSelection().setSelectedItemID(itemPath(folder, *focus));
    // Both results may be empty and are then printed as null, which keeps an unknown total apart
    // from a total of 0 bytes.
    const auto total = state.browserSelection().selectedItemsTotalSize();
    const auto focused = state.browserSelection().selectedItem();
    Json selectedIDs = Json::array();
    // Read back from the state instead of echoing the arguments, so the output shows what the
    // state holds.
    for (const fs::path& id : state.browserSelection().selectedItemIDs()) selectedIDs.push_back(id.string());
    printJson(Json{{"selectedItemIDs", selectedIDs},
                   {"selectedItemID",
                    state.browserSelection().selectedItemID() ? Json(state.browserSelection().selectedItemID()->string()) : Json()},
                   {"selectedItems", names(state.browserSelection().selectedItems())},
                   {"selectedItem", focused ? Json(focused->displayName) : Json()},
                   {"selectedFileItems", names(state.browserSelection().selectedFileItems())},
                   {"selectedFolderCount", state.browserSelection().selectedFolderCount()},
                   {"selectedItemsTotalSize", total ? Json(*total) : Json()},
                   {"hasMultipleSelection", state.browserSelection().hasMultipleSelection()}});
    return 0;
});

TOVRIN_DEV_COMMAND("appstate tag-eligible",
                   "Visual Search candidates that carry tags: appstate tag-eligible --tags-db F --scope DIR "
                   "--candidates FILE.json --tag ID... --combination any|all [--volume-facts F]",
                   {}, [](Arguments& a) {
    const std::string database = a.required("tags-db");
    const std::string scope = a.required("scope");
    // A missing --combination means any; a given word that is not known yields an empty optional
    // and is refused.
    const auto combination = userTagCombinationFromRaw(a.value("combination").value_or("any"));
    if (!combination) throw CommandError("--combination is any or all");
    std::set<Uuid> tags;
    for (const std::string& raw : a.values("tag")) tags.insert(tagID(raw, "tag"));
    const Json list = readJsonFile(a.required("candidates"));
    if (!list.is_array()) throw CommandError("--candidates must be an array of {\"subject\": {...}, \"path\": PATH}");
    // Two structures for two needs: the map finds the path of a subject and is what the search
    // receives, while the vector remembers the order in the candidates file.
    AppState::VisualTagCandidates candidates;
    std::vector<ImageVectorSubject> order;
    try {
        // A missing subject or path makes at() throw, and that is reported as a --candidates error
        // before the database is touched.
        for (const Json& entry : list) {
            const ImageVectorSubject subject = decodeImageVectorSubject(entry.at("subject"));
            candidates.insert_or_assign(subject, entry.at("path").get<std::string>());
            order.push_back(subject);
        }
    } catch (const std::exception& error) {
        throw CommandError(std::string("--candidates: ") + error.what());
    }
    // Checked ahead of the search, so a wrong path is reported by name and no work is started for
    // it.
    if (!fs::exists(database)) throw CommandError("no tag database at " + database);
    const std::shared_ptr<const VolumeFactsProvider> volumes = volumeFactsOption(a);

    // The wait below runs events, which needs the application object.
    ensureCoreApplication();
    TaskLauncher work(1);
    // The store is not opened here but inside the function handed over, which holds its own copies
    // of the path and the volume facts and so does not depend on these locals.
    auto future = SearchState::visualSearchTagEligibility(
        work, [database, volumes] { return UserTagStore::open(database, volumes); }, candidates, scope, tags,
        *combination);
    QElapsedTimer timer;
    timer.start();
    // Same bound as the folder search. Events are handled between checks, and result() is called
    // only once the future is finished, so it cannot block.
    while (!future.isFinished()) {
        if (timer.elapsed() > kPublicationBoundMs) throw CommandError("the tag eligibility did not finish");
        awaitEvents();
    }
    ImageVectorSubjectSet eligible;
    try {
        // A failure inside the search, such as a database that cannot be opened, is rethrown here
        // and gets the command's own message.
        eligible = future.result();
    } catch (const std::exception& error) {
        throw CommandError(std::string("the tag eligibility failed: ") + error.what());
    }
    Json out = Json::array();
    // Walks the file's order instead of the result set, which makes the output predictable:
    // candidates A, B, C with C and A eligible print A, then C.
    for (const ImageVectorSubject& subject : order)
        if (eligible.contains(subject))
            out.push_back({{"candidateID", subject.candidateID}, {"path", candidates.at(subject)}});
    printJson(Json{{"eligible", out}});
    return 0;
});

// ---- The list's operations for appstate run

TOVRIN_APPSTATE_OPERATION("listFolder", "{\"folder\": DIR}: list the folder with its details into folderSnapshot",
                          [](AppStateScript& s, const Json& arguments) {
                              // A catalogue local to this step is enough, because listedFolder
                              // waits for each of its futures before it returns.
                              FileCatalogService catalogue;
                              s.state.browserListing().setFolderSnapshot(
                                  listedFolder(catalogue, arguments.at("folder").get<std::string>()));
                              // Answers the number of items in the stored snapshot, so a script
                              // can check the listing without printing it.
                              return Json(s.state.browserListing().folderSnapshot().items.size());
                          });
TOVRIN_APPSTATE_OPERATION("sortedItems", "The tag-filtered, sorted items' names", [](AppStateScript& s, const Json&) {
    return names(s.state.browserListing().sortedItems());
});
TOVRIN_APPSTATE_OPERATION("filteredItems", "The browser's items' names", [](AppStateScript& s, const Json&) {
    return names(s.state.browserListing().filteredItems());
});
TOVRIN_APPSTATE_OPERATION("awaitFolderSearch", "Wait for the background folder search; then the browser's items",
                          [](AppStateScript& s, const Json&) {
                              // Uses the default bound. After success the list is read again, so
                              // the answer includes what the search published.
                              if (!awaitFolderSearch(s.state)) throw CommandError("the folder search did not finish");
                              return names(s.state.browserListing().filteredItems());
                          });
TOVRIN_APPSTATE_OPERATION("awaitFolderTags", "Wait for the listing's folder tags to load (a listing asks for them)",
                          [](AppStateScript& s, const Json&) {
                              // Tests the refreshing flag only, so it returns at once when no
                              // refresh is running. It belongs after the step that lists the
                              // folder.
                              if (!s.waitUntil([&] { return !s.state.tags().isRefreshingFolderTags(); }))
                                  throw CommandError("the folder's tags did not load");
                              return Json();
                          });
TOVRIN_APPSTATE_OPERATION("setBackgroundFolderSearchThreshold",
                          "{\"threshold\": N}: where the background search starts",
                          [](AppStateScript& s, const Json& arguments) {
                              s.state.browser().setBackgroundFolderSearchThreshold(
                                  arguments.at("threshold").get<std::int64_t>());
                              return Json();
                          });
TOVRIN_APPSTATE_OPERATION(
    "patchTranscriptStatus",
    "{\"path\": PATH, \"status\": \"transcribed\"|\"partial\"|\"none\"}: a listed file's flags",
    [](AppStateScript& s, const Json& arguments) {
        const std::string status = arguments.value("status", std::string("transcribed"));
        // Starts empty and is filled by at most one of the comparisons below. An unknown word
        // leaves it empty and is refused before the state is changed.
        std::optional<TranscriptStatus> value;
        if (status == "transcribed") value = TranscriptStatus::transcribed({});
        if (status == "partial") value = TranscriptStatus::partial({});
        if (status == "none") value = TranscriptStatus::none();
        if (!value) throw CommandError("status is transcribed, partial or none");
        s.state.browserListing().patchTranscriptStatus(arguments.at("path").get<std::string>(), *value);
        // Answers the generation of the sorted items after the patch, which a script can compare
        // with an earlier answer to see whether it moved.
        return Json(s.state.browser().sortedItemsGeneration());
    });
TOVRIN_APPSTATE_OPERATION("patchFolderIntelligenceFlags", "Mark the listed folders' intelligence flags again",
                          [](AppStateScript& s, const Json&) {
                              s.state.browserListing().patchFolderIntelligenceFlags();
                              Json flags = Json::object();
                              // The flags are read from the snapshot after the patch, and only
                              // directories are reported, so a folder holding nothing but files
                              // answers {}.
                              for (const FileItem& item : s.state.browserListing().folderSnapshot().items)
                                  if (item.isDirectory)
                                      flags[item.displayName] = {
                                          {"transcription", item.isTranscriptionEnabledDirectory},
                                          {"visualSearch", item.isVisualSearchEnabledDirectory}};
                              return flags;
                          });
TOVRIN_APPSTATE_OPERATION("selectSingleItem", "{\"id\": PATH|null}: one item, or nothing, selected",
                          [](AppStateScript& s, const Json& arguments) {
                              std::optional<FileItem> item;
                              // A missing id and an explicit null both leave the item empty, which
                              // clears the selection.
                              if (arguments.contains("id") && !arguments.at("id").is_null()) {
                                  const fs::path id = arguments.at("id").get<std::string>();
                                  // The id is compared with the listed path as it stands. Unlike
                                  // in the select command, a bare name is not resolved against the
                                  // folder.
                                  for (const FileItem& listed : s.state.browserListing().folderSnapshot().items)
                                      if (listed.id == id) item = listed;
                                  // Thrown before the selection is touched, so a wrong id leaves
                                  // the previous one in place.
                                  if (!item) throw CommandError("no listed item " + id.string());
                              }
                              s.state.browserSelection().selectSingleItem(item);
                              return names(s.state.browserSelection().selectedItems());
                          });

}  // namespace browser_items
}  // namespace tovrin::dev

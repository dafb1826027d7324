// tovrin-dev appstate search-plan|visual-enable|reconnect, and `appstate
// search` with --support: the unified search plan of a text, a real search
// over a support folder's stores until every section has settled, the
// Visual Search capability of a folder and the reconnection of a monitored
// folder, each through the application state.
//
//   appstate search-plan --scope SCOPE TEXT
//   appstate search --support DIR --folder FOLDER --scope SCOPE [--media-filter KIND]... [--tag-filter ID]... TEXT
//   appstate visual-enable --support DIR FOLDER [--off] [--scan-now]
//   appstate reconnect --support DIR SAVED_PATH NEW_FOLDER
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/browser/browser_listing.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/locations/locations_navigation.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/tags/tags_state.h"
#include "command_registry.h"
#include "core_application.h"

#include "tests/support/app_state_services.h"

#include "Tovrin/files/standardized_path.h"
#include "Tovrin/library/library.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"
#include "Tovrin/visualsearch/queries/visual_search_controller.h"


namespace tovrin::dev {

// Builds its own state from --support, prints one JSON object and answers the exit code. Bad
// options, stores that do not open and a search that does not settle leave as CommandError.
int runSupportFolderSearch(Arguments& a);
// The folder (--folder) loaded, the filters and scope set and the text
// searched until every section settled; answers the text.
std::string settleSupportFolderSearch(Arguments& a, AppState& state);

namespace unified_search {

namespace fs = std::filesystem;

// There is no default scope: a missing --scope is an error, as is a name outside the five in the
// message.
SearchScope scopeArgument(const Arguments& a) {
    const std::string text = a.required("scope");
    if (const auto scope = fromRawValue<SearchScope>(text)) return *scope;
    throw CommandError("--scope takes all, folder, tags, transcripts or images, not \"" + text + "\"");
}

// The set gives each type once and in the set's own order, so the same plan prints the same way
// whatever the order of words in the text.
Json typesJson(const std::set<SearchMatchType>& types) {
    Json out = Json::array();
    for (SearchMatchType type : types) out.push_back(searchMatchTypeName(type));
    return out;
}

// The state over the stores of a support folder; exit 1 when one cannot be opened.
struct SupportState {
    // Declared before the state, so it is destroyed after it: the state is made from these
    // services and must not outlive them.
    std::unique_ptr<test::AppStateServices> services;
    std::unique_ptr<AppState> state;

    explicit SupportState(const Arguments& a) {
        // Comes first because Qt's event handling needs an application object before services and
        // state are created.
        ensureCoreApplication();
        // Read outside the try block, so a missing --support keeps its own message and is not
        // reported as stores that could not be opened.
        const fs::path support = a.required("support");
        try {
            services = std::make_unique<test::AppStateServices>(
                support, support / "config", test::AppStateServices::Options{.takesLease = false});
            state = services->makeState();
        } catch (const std::exception& error) {
            // Turns whatever the stores throw into the error the command line reports, with the
            // folder's name added.
            throw CommandError(std::string("the stores of ") + support.string() + " could not be opened: " +
                               error.what());
        }
    }
};

// Waits for a future under awaitCondition's bound and hands out its value. By the time result() is
// called the future is finished, so that call does not block.
template <typename T>
T awaited(QFuture<T> future) {
    if (!awaitCondition([&] { return future.isFinished(); })) throw CommandError("no answer within the bound");
    // QFuture<void> has no value to return; the constexpr branch removes the statement for it, so
    // one template serves both kinds.
    if constexpr (!std::is_void_v<T>) return future.result();
}

}  // namespace unified_search

using namespace unified_search;

TOVRIN_DEV_COMMAND("appstate search-plan", "The unified search plan of a text: --scope SCOPE TEXT", {},
                   [](Arguments& a) {
    const SearchScope scope = scopeArgument(a);
    const std::string text = a.positional(1, "--scope SCOPE TEXT").front();
    // A static function of the text and scope: no support folder, stores or state are needed to
    // see the plan.
    const auto plan = SearchState::unifiedSearchPlan(text, scope);
    // visualText is null when the plan has no plain text, so a script can tell that from a text
    // that is there.
    printJson({{"sections", typesJson(plan.types)}, {"visualText", plan.plainText ? Json(*plan.plainText) : Json()}});
    return 0;
});

int runSupportFolderSearch(Arguments& a) {
    // Holds the services and the state for the whole function; the reference below is valid just
    // as long.
    SupportState support(a);
    AppState& state = *support.state;
    // Must come before the entries are read, since until it returns sections may still be
    // searching and their results incomplete.
    const std::string text = settleSupportFolderSearch(a, state);
    Json sections = Json::array();
    for (const auto& section : state.search().unifiedSearchEntries()) {
        Json paths = Json::array();
        for (const auto& file : section.results) paths.push_back(file.filePath);
        // The status is null for a section that has none. A section without results is still
        // listed, with an empty array, and does not change the exit code.
        sections.push_back({{"type", section.id()},
                            {"status", section.status ? Json(*section.status) : Json()},
                            {"results", paths}});
    }
    printJson({{"scope", rawValue(state.search().searchScope())}, {"text", text}, {"sections", sections}});
    return 0;
}

std::string settleSupportFolderSearch(Arguments& a, AppState& state) {
    // Every option is read and checked before the folder is loaded, so a mistyped filter fails at
    // once and not after a long load.
    const SearchScope scope = scopeArgument(a);
    const std::string text = a.positional(1, "--support DIR --folder FOLDER --scope SCOPE TEXT").front();
    const fs::path folder = a.required("folder");
    // A set, so the same --media-filter given twice counts once. With none given, the empty set is
    // passed on.
    std::set<MediaFilter> filters;
    for (const std::string& kind : a.values("media-filter")) {
        const auto filter = fromRawValue<MediaFilter>(kind);
        if (!filter) throw CommandError("--media-filter: no such filter \"" + kind + "\"");
        filters.insert(*filter);
    }
    // Keeps the ids in the order given. Here just their form is checked; whether a tag with that
    // id exists is not.
    std::vector<Uuid> tagFilter;
    for (const std::string& id : a.values("tag-filter")) {
        const auto uuid = Uuid::parse(id);
        if (!uuid) throw CommandError("--tag-filter takes a tag id, not \"" + id + "\"");
        tagFilter.push_back(*uuid);
    }
    // Awaited before the search starts, so the list of folders with Visual Search on is loaded
    // when the search is submitted.
    awaited(state.search().reloadVisualSearchEnabledDirectories());
    const auto loaded = awaited(state.browserListing().loadFolder(folder));
    // Any other outcome stops here; a search over a folder that is not loaded would print results
    // that say nothing about it.
    if (loaded != FolderLoadOutcome::loaded) throw CommandError("the folder could not be loaded: " + folder.string());
    // Filters, scope and text are all in place before submitSearch, so the search that is
    // submitted is the one the options describe.
    state.browserPresentation().setMediaFilters(filters);
    state.tags().setBrowserTagFilter(tagFilter);
    state.search().setSearchScope(scope);
    state.search().setSearchText(text);
    state.search().submitSearch();
    // The file results have a future that can be awaited. The other sections are followed by
    // polling below.
    if (state.search().isUnifiedSearchActive()) awaited(state.search().loadUnifiedFileResults());
    // Several searches run side by side, and one may end before another. The wait is over when no
    // section shows the searching status and the transcript, tag and visual searches are all idle.
    const auto settled = [&] {
        // A section with no status, or with a final message, counts as settled; just the exact
        // searching text holds the wait.
        for (const auto& section : state.search().unifiedSearchSections())
            if (section.status == std::string(SearchState::kSearchingStatus)) return false;
        if (state.transcriptSearch().isSearching() || state.tagSearch().isSearching()) return false;
        // A state may have no visual search at all, so the pointer is tested before it is asked.
        if (state.visualSearch() && state.visualSearch()->hasRunningSearch()) return false;
        return true;
    };
    if (!awaitCondition(settled)) throw CommandError("the sections did not settle within the bound");
    return text;
}

TOVRIN_DEV_COMMAND("appstate visual-enable",
                   "Turns Visual Search on (or --off) for a folder in a support folder's library: --support DIR "
                   "FOLDER [--off] [--scan-now]",
                   {"off", "scan-now"}, [](Arguments& a) {
    // Read before the stores are opened, so a missing folder argument costs nothing.
    const fs::path folder = a.positional(1, "--support DIR FOLDER [--off] [--scan-now]").front();
    SupportState support(a);
    AppState& state = *support.state;
    const bool enabled = !a.has("off");
    const bool result = awaited(state.search().setVisualSearchEnabled(folder, enabled, a.has("scan-now")));
    // "enabled" is read back from the state under the folder's resolved path, so it shows what the
    // state now holds and not what was asked. After a successful --off, "result" is true and
    // "enabled" is false.
    printJson(
        {{"result", result},
         {"enabled", state.search().visualSearchEnabledDirectories().contains(resolvedPath(folder))},
         {"lastErrorMessage", state.desktop().lastErrorMessage() ? Json(*state.desktop().lastErrorMessage()) : Json()}});
    // The JSON is printed in both cases; the exit code lets a shell script test the result without
    // parsing it.
    return result ? 0 : 1;
});

TOVRIN_DEV_COMMAND("appstate reconnect",
                   "Points a moved monitored folder's record to its new place: --support DIR SAVED_PATH NEW_FOLDER", {},
                   [](Arguments& a) {
    const auto& paths = a.positional(2, "--support DIR SAVED_PATH NEW_FOLDER");
    SupportState support(a);
    AppState& state = *support.state;
    // The first path is passed as the text given, because it has to match a saved record whose
    // folder may be gone. The second names the folder to use from now on.
    const bool result = awaited(state.locationsNavigation().reconnectMonitoredDirectory(paths[0], fs::path(paths[1])));
    Json out = {
        {"result", result},
        {"lastErrorMessage", state.desktop().lastErrorMessage() ? Json(*state.desktop().lastErrorMessage()) : Json()}};
    printJson(out);
    return result ? 0 : 1;
});

}  // namespace tovrin::dev

// tovrin-dev appstate search-select|search-ranges|search-navigate|search-evidence:
// a real search over a support folder's stores, settled, then the results'
// selection, clip ranges and merge, navigation or evidence log through the
// application state.
//
//   appstate search-select --support DIR --folder FOLDER --scope SCOPE TEXT --click ID[:ctrl|:shift|:ctrl+shift]... [--select-all]
//   appstate search-ranges --support DIR --folder FOLDER --scope SCOPE TEXT --select ID... [--padding S]
//   appstate search-navigate --support DIR --folder FOLDER --scope SCOPE TEXT --open ID [--step next|previous]...
//   appstate search-evidence --support DIR --folder FOLDER --scope SCOPE TEXT --select ID... --format csv|md [--output-folder DIR]
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/viewers/viewers_state.h"
#include "command_registry.h"
#include "core_application.h"

#include "tests/support/app_state_services.h"
#include "tests/support/recording_viewer_states.h"

#include "Tovrin/core/diagnostic_journal.h"
#include "Tovrin/core/diagnostic_router.h"
#include "Tovrin/outputs/destination/output_destination_service.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"
#include "optional_json.h"

namespace tovrin::dev {

// Declared by hand instead of through a header, so its parameters and its place directly in
// tovrin::dev must match the definition, or the link fails. The string it returns is not used
// here.
std::string settleSupportFolderSearch(Arguments& a, AppState& state);
namespace search_results {

namespace fs = std::filesystem;

// The conditions passed in capture the caller's locals by reference, which holds because they are
// used only until this returns. Running out of time becomes a CommandError with what as its
// subject, so "the export" gives "the export did not finish within the bound".
void settle(const std::function<bool()>& done, const char* what) {
    if (!awaitCondition(done)) throw CommandError(std::string(what) + " did not finish within the bound");
}


// The state over the support folder's stores, its failures in the folder's
// journal, the viewers' calls recorded; the search settled.
struct SearchResultsState {
    std::unique_ptr<test::AppStateServices> services;
    std::shared_ptr<DiagnosticJournal> journal;
    std::unique_ptr<AppState> state;
    // The recorder installed in the constructor appends here while the state runs, and
    // search-navigate reads the list by index as it grows. Declared last, it would be destroyed
    // before state, which is one reason the destructor resets state by hand.
    std::vector<Json> viewerCalls;

    explicit SearchResultsState(Arguments& a) {
        ensureCoreApplication();
        const fs::path support = a.required("support");
        // Only the building of the services, the journal and the state is wrapped, so those
        // failures name the support folder. An error from the search below keeps its own message.
        try {
            services = std::make_unique<test::AppStateServices>(
                support, support / "config", test::AppStateServices::Options{.takesLease = false});
            journal = std::make_shared<DiagnosticJournal>(DiagnosticJournal::fileIn(support));
            // The journal has to be in the inputs before makeState reads them, and attached to the
            // router before the state exists, so that failures during its construction are
            // journalled too.
            services->inputs.diagnosticJournal = journal;
            TovrinDiagnosticRouter::shared().attach(journal);
            state = services->makeState();
        } catch (const std::exception& error) {
            throw CommandError(std::string("the stores of ") + support.string() + " could not be opened: " +
                               error.what());
        }
        // Installed before the search runs, so a viewer call made while the results settle is
        // recorded as well.
        state->viewers().setViewerStateCalls(std::make_shared<test::RecordingViewerStates>(viewerCalls));
        settleSupportFolderSearch(a, *state);
        // The related search ends separately from the main one. The commands read the displayed
        // rows straight after construction, so both have to be over by then.
        settle([&] { return !state->transcriptSearch().isFindingRelated(); }, "the related search");
    }
    // The order matters: the state goes first, so anything it reports while closing still reaches
    // the journal, then the journal is drained, and only then is it detached. The router is shared
    // by the whole process and must not keep this command's journal.
    ~SearchResultsState() {
        state.reset();
        if (journal) journal->drain();
        TovrinDiagnosticRouter::shared().attach(nullptr);
    }

    // The ids come in displayed order, which the selection calls need as well as the ids
    // themselves, since a shift click spans the rows between two others.
    std::vector<std::string> displayedIDs() const {
        std::vector<std::string> ids;
        for (const SearchMatch& row : state->search().displayedSearchMatches()) ids.push_back(row.id());
        return ids;
    }
    // Returns a copy, so the caller's row does not depend on the displayed list staying as it is.
    // An id that is not displayed throws, and select() relies on that to refuse unknown ids.
    SearchMatch row(const std::string& id) const {
        for (const SearchMatch& row : state->search().displayedSearchMatches())
            if (row.id() == id) return row;
        throw CommandError("no displayed row has the id \"" + id + "\"");
    }
    // --select ID...: exactly those rows selected.
    void select(const Arguments& a) {
        std::set<std::string> ids;
        // Each id is looked up before the selection is set, so one unknown id throws and leaves
        // the selection as it was. Repeated ids collapse in the set.
        for (const std::string& id : a.values("select")) ids.insert(row(id).id());
        state->search().setSelectedSearchMatchIDs(std::move(ids));
    }
};

// "ID", "ID:ctrl", "ID:shift" or "ID:ctrl+shift" (the id itself may hold colons).
std::pair<std::string, Qt::KeyboardModifiers> clickArgument(const std::string& text) {
    const std::pair<const char*, Qt::KeyboardModifiers> suffixes[] = {
        {":ctrl+shift", Qt::ControlModifier | Qt::ShiftModifier},
        {":ctrl", Qt::ControlModifier},
        {":shift", Qt::ShiftModifier},
    };
    // One suffix is taken off the end and the rest is the id: "a:b:shift" gives "a:b" with Shift,
    // and "x:shift:ctrl" gives "x:shift" with Ctrl. Text that is nothing but a suffix, such as
    // ":ctrl", would leave an empty id, so the length test lets it through whole as an id without
    // modifiers.
    for (const auto& [suffix, modifiers] : suffixes)
        if (text.size() > std::strlen(suffix) && text.ends_with(suffix))
            return {text.substr(0, text.size() - std::strlen(suffix)), modifiers};
    return {text, Qt::NoModifier};
}

Json selectionJson(const SearchResultsState& s) {
    const AppState& state = *s.state;
    Json selected = Json::array();
    // Walking the displayed ids lists the selection in row order and leaves out a selected id that
    // is not displayed.
    for (const std::string& id : s.displayedIDs())
        if (state.search().selectedSearchMatchIDs().contains(id)) selected.push_back(id);
    return {{"rows", s.displayedIDs()},
            {"selected", selected},
            {"anchor", optionalJson(state.search().searchSelectionAnchorID())},
            {"focus", optionalJson(state.search().selectedSearchMatchID())},
            {"selectedMatchesQuery", optionalJson(state.search().selectedMatchesQuery())}};
}

// One entry per media file, each range as a [start, end] pair: ranges 1 to 3 and 5 to 8 of one
// file give "ranges": [[1, 3], [5, 8]].
Json rangesJson(const std::vector<SourceClipRanges>& planned) {
    Json out = Json::array();
    for (const SourceClipRanges& file : planned) {
        Json ranges = Json::array();
        for (const ClipRange& range : file.ranges) ranges.push_back(Json::array({range.start, range.end}));
        out.push_back({{"media", file.mediaURL}, {"ranges", ranges}});
    }
    return out;
}

}  // namespace search_results

using namespace search_results;

TOVRIN_DEV_COMMAND("appstate search-select",
                   "Clicks on the settled results of a support folder's search: --support DIR --folder FOLDER --scope "
                   "SCOPE TEXT --click ID[:ctrl|:shift|:ctrl+shift]... [--select-all]",
                   {"select-all"}, [](Arguments& a) {
    SearchResultsState s(a);
    // The options are replayed in the order given, because a shift click depends on the anchor
    // left by the clicks before it. --select-all takes its place in the same sequence, so clicks
    // after it act on the full selection.
    for (const auto& [name, value] : a.ordered()) {
        if (name == "select-all") {
            s.state->search().selectAllSearchMatches(s.displayedIDs());
        } else if (name == "click") {
            const auto [id, modifiers] = clickArgument(value);
            s.state->search().updateSearchMatchSelection(id, s.displayedIDs(), modifiers);
        }
    }
    printJson(selectionJson(s));
    return 0;
});

TOVRIN_DEV_COMMAND("appstate search-ranges",
                   "The clip ranges, images and whole files of selected results, or the merge's refusal: --support DIR "
                   "--folder FOLDER --scope SCOPE TEXT --select ID... [--padding S]",
                   {}, [](Arguments& a) {
    SearchResultsState s(a);
    AppState& state = *s.state;
    s.select(a);
    // The same padding goes into the planned windows and into the merge options below, so the
    // printed ranges and the merge agree. Without --padding it is 0.
    const double padding = a.optionalDouble("padding").value_or(0);
    Json out = {{"ranges", rangesJson(state.search().mergeWindowsForSelectedMatches(padding))}};
    Json images = Json::array();
    for (const auto& url : state.search().selectedSearchMatchImageURLs()) images.push_back(url.string());
    out["imageURLs"] = images;
    Json wholeFiles = Json::array();
    // One set is handed to every call in the loop, so what was used for an earlier row is known
    // when a later one is turned into an item. Rows that yield no item are skipped, and an unknown
    // duration is printed as 0.
    std::set<AppState::URL> used;
    for (const SearchMatch& row : state.search().selectedSearchMatches())
        if (const auto item = SearchState::wholeFileItemForSearchMatch(row, used))
            wholeFiles.push_back({{"url", item->url.string()}, {"durationSeconds", item->durationSeconds.value_or(0)}});
    out["wholeFileItems"] = wholeFiles;

    ClipExportOptions options;
    options.paddingSeconds = padding;
    // Cleared just before the merge, so a message found afterwards comes from the merge and not
    // from the search or the selection.
    state.desktop().setLastErrorMessage(std::nullopt);
    state.search().mergeSelectedSearchMatches(options, false);
    // The merge prepares in the background. Reading the message or the review earlier could miss
    // both.
    settle([&] { return !state.merge().isPreparingMerge(); }, "the merge preparation");
    // A refusal replaces the whole report: the ranges, images and whole files gathered above are
    // not printed, and the exit code is 1.
    if (state.desktop().lastErrorMessage()) {
        printJson({{"refusal", *state.desktop().lastErrorMessage()}});
        return 1;
    }
    out["review"] = state.merge().pendingMergeReview() ? Json(state.merge().pendingMergeReview()->title()) : Json();
    printJson(out);
    return 0;
});

TOVRIN_DEV_COMMAND("appstate search-navigate",
                   "Opens a settled result and steps through the results: --support DIR --folder FOLDER --scope SCOPE "
                   "TEXT --open ID [--step next|previous]...",
                   {}, [](Arguments& a) {
    SearchResultsState s(a);
    AppState& state = *s.state;
    // Index of the first viewer call not yet reported. opened() moves it to the end of the list
    // and reached() searches from it, so a call from an earlier step can neither be reported twice
    // nor satisfy a later wait.
    std::size_t seen = 0;
    // What was opened since the last report: the shown file and the time it starts at.
    const auto opened = [&](bool handled) {
        // Stays null when no seek was recorded since the last report. With several, the last one
        // wins: seeks to 4 and then 12.5 report 12.5.
        Json start;
        for (; seen < s.viewerCalls.size(); ++seen) {
            const Json& call = s.viewerCalls[seen];
            if (call.value("call", "").ends_with(".setPendingSeek") && call.contains("seconds")) start = call["seconds"];
        }
        const auto& navigation = state.search().searchNavigation();
        const auto& item = state.viewers().detachedViewerItem();
        return Json{{"handled", handled},
                    {"index", navigation ? Json(navigation->index) : Json()},
                    {"opened", item ? Json(item->url.string()) : Json()},
                    {"startSeconds", start},
                    {"selectedSearchMatchID", optionalJson(state.search().selectedSearchMatchID())},
                    {"lastErrorMessage", optionalJson(state.desktop().lastErrorMessage())}};
    };
    // The step's opening runs later: done once a viewer call names the file.
    const auto reached = [&](const std::string& path) {
        // The path is copied because the parameter refers to a navigation entry, which may change
        // while the wait runs. The call list and the cursor are captured by reference, so new
        // calls are seen.
        return [&s, &seen, path] {
            for (std::size_t i = seen; i < s.viewerCalls.size(); ++i)
                if (s.viewerCalls[i].value("url", Json()) == Json(path)) return true;
            return false;
        };
    };
    const SearchMatch row = s.row(a.required("open"));
    // The entry is built from the row itself. A row without a hit has neither segment index nor
    // start time.
    const SearchNavigationEntry entry{row.file.filePath,
                                      row.hit ? std::optional(row.hit->segmentIndex) : std::nullopt,
                                      row.hit ? std::optional(row.hit->startSeconds) : std::nullopt,
                                      std::nullopt, std::nullopt, {}};
    QFuture<void> opening = state.search().openTranscriptSearchResult(entry, row.id());
    settle([&] { return opening.isFinished(); }, "the opening");
    // Opening gives no answer of its own, so the first report states handled as true; the steps
    // below report what stepSearchNavigation returned.
    Json steps = Json::array({opened(true)});
    for (const std::string& step : a.values("step")) {
        if (step != "next" && step != "previous") throw CommandError("--step takes next or previous, not \"" + step + "\"");
        // This must be a copy, since the step changes the navigation in place and the old index is
        // compared with the new one.
        const auto before = state.search().searchNavigation();
        const bool handled = state.search().stepSearchNavigation(step == "next" ? 1 : -1);
        const auto& after = state.search().searchNavigation();
        // Only a changed index means that another file is being opened. A step that leaves the
        // index where it was, as at the last result, is not waited for, because no viewer call
        // would come and the wait would run out.
        if (after && before && after->index != before->index)
            settle(reached(after->entries[std::size_t(after->index)].filePath), "the step's opening");
        steps.push_back(opened(handled));
    }
    printJson(steps);
    return 0;
});

TOVRIN_DEV_COMMAND("appstate search-evidence",
                   "Writes the evidence log of selected results: --support DIR --folder FOLDER --scope SCOPE TEXT "
                   "--select ID... --format csv|md [--output-folder DIR]",
                   {}, [](Arguments& a) {
    const std::string format = a.required("format");
    // Checked before the search is set up, so a wrong format is refused without opening the
    // stores.
    if (format != "csv" && format != "md") throw CommandError("--format takes csv or md, not \"" + format + "\"", 2);
    SearchResultsState s(a);
    AppState& state = *s.state;
    // The fixed folder rule has to be in place before the export starts. Without the option the
    // existing destination rules decide.
    if (const auto folder = a.value("output-folder"))
        state.outputDestinations().setAppRules({{OutputType::transcriptExport, {OutputRuleMode::fixedFolder, *folder}}});
    s.select(a);
    auto written =
        state.search().exportSearchEvidence(searchEvidenceEntries(state.search().selectedSearchMatches()),
                                   format == "md" ? SearchEvidenceLogFormat::markdown : SearchEvidenceLogFormat::csv);
    settle([&] { return written.isFinished(); }, "the export");
    const std::optional<fs::path> path = written.result();
    printJson({{"path", path ? Json(path->string()) : Json()},
               {"lastErrorMessage", optionalJson(state.desktop().lastErrorMessage())}});
    // The report is printed either way; a missing path shows as null, with any last error message
    // beside it, and gives exit code 1.
    return path ? 0 : 1;
});

}  // namespace tovrin::dev

// tovrin-dev appstate search|pane-tier|capabilities: where one typed text or
// scope change goes (the controllers replaced by recorders), the pane tier
// and overlays of one layout, and the inspector's capability rows of a
// folder in a real library database; plus the operations of search routing,
// panes and capabilities for `appstate run` scripts.
//
//   appstate search --scope S --text T [--folder DIR] [--previous-scope P] [--no-visual-search]
//   appstate pane-tier --center-width W [--layout-tier T] [--library-overlay] [--inspector-overlay]
//       [--sidebar hidden] [--inspector hidden] [--focused library|inspector]
//   appstate capabilities DIR --library DB [--toggle ID] [--no-visual-search] [--mode M]
//
// Without --previous-scope the text is typed in scope S; with it, the text is
// typed in P first and then the scope changes to S: the printed calls are
// those of that one change.
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/appstate/locations/locations_destination.h"
#include "Tovrin/appstate/locations/locations_navigation.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/values/app_runtime_mode.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/core/future_continuation.h"
#include "app_state_script.h"
#include "command_registry.h"
#include "core_application.h"

#include "tests/support/app_state_services.h"
#include "tests/support/temp_folder.h"

#include "Tovrin/library/library.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"
#include "Tovrin/visualsearch/queries/visual_search_controller.h"

#include <QElapsedTimer>
#include <QObject>

#include <cmath>
#include <iostream>

namespace tovrin::dev {

// A std::set iterates in enum order, so the same kinds give the same array however the caller
// inserted them. An empty set prints as [], and a kind other than stillImage prints as
// videoThumbnail.
Json visualKindsJson(const std::set<VisualEmbeddingCandidateKind>& kinds) {
    Json out = Json::array();
    for (VisualEmbeddingCandidateKind kind : kinds)
        out.push_back(kind == VisualEmbeddingCandidateKind::stillImage ? "stillImage" : "videoThumbnail");
    return out;
}

// The controllers as a script sees them: every call recorded, none run.
class RecordingSearchControllers final : public SearchControllerCalls {
public:
    // Keeps a reference, not a copy: entries land directly in the caller's vector, so the caller
    // can empty it between a set-up step and the change it wants to measure. The vector has to
    // exist for as long as calls can arrive.
    explicit RecordingSearchControllers(std::vector<Json>& calls) : m_calls(calls) {}
    // One method serves more than one controller, so the service name comes from the argument. In
    // the output, that name is what tells a transcript query from a tag query with the same text.
    void searchTranscripts(SearchController controller, const std::string& text, const std::string& folder,
                           bool refresh) override {
        m_calls.push_back({{"service", searchControllerName(controller)},
                           {"call", "search"},
                           {"text", text},
                           {"folder", folder},
                           {"refresh", refresh}});
    }
    void searchVisualText(const std::string& text, const std::filesystem::path& folder,
                          const std::set<VisualEmbeddingCandidateKind>& kinds, bool usesTags,
                          bool preservesPresentation) override {
        m_calls.push_back({{"service", searchControllerName(SearchController::visualSearch)},
                           {"call", "searchText"},
                           {"text", text},
                           {"folder", folder.string()},
                           {"kinds", visualKindsJson(kinds)},
                           {"usesTags", usesTags},
                           {"preservesPresentation", preservesPresentation}});
    }
    // The two optional values are written as null when absent, so an entry has the same keys
    // whether the reference is a still image or a moment in a video.
    void searchVisualReference(const std::filesystem::path& reference, MediaKind kind, std::optional<double> videoTime,
                               std::optional<std::string> excludedAssetID, const std::filesystem::path& folder,
                               const std::set<VisualEmbeddingCandidateKind>& kinds, bool usesTags,
                               bool preservesPresentation) override {
        m_calls.push_back({{"service", searchControllerName(SearchController::visualSearch)},
                           {"call", "searchReference"},
                           {"reference", reference.string()},
                           {"kind", mediaKindName(kind)},
                           {"videoTime", videoTime ? Json(*videoTime) : Json()},
                           {"excludedAssetID", excludedAssetID ? Json(*excludedAssetID) : Json()},
                           {"folder", folder.string()},
                           {"kinds", visualKindsJson(kinds)},
                           {"usesTags", usesTags},
                           {"preservesPresentation", preservesPresentation}});
    }
    void clear(SearchController controller) override {
        m_calls.push_back({{"service", searchControllerName(controller)}, {"call", "clear"}});
    }
    // Records the phase alone; the reason and the affected scope of the change do not reach the
    // output. A phase other than settled is written as rebuilding.
    void handleCorpusChange(const TranscriptCorpusChange& change) override {
        m_calls.push_back({{"service", searchControllerName(SearchController::momentWatches)},
                           {"call", "handleCorpusChange"},
                           {"phase", change.phase == TranscriptCorpusChangePhase::settled ? "settled" : "rebuilding"}});
    }
    void refreshTagDependentWatches() override {
        m_calls.push_back(
            {{"service", searchControllerName(SearchController::momentWatches)}, {"call", "refreshTagDependentWatches"}});
    }

private:
    std::vector<Json>& m_calls;
};

// The operations of later parts of the state, as service calls of "appState".
void recordStateCalls(AppState& state, std::vector<Json>& calls, QObject& context) {
    // The context object bounds the connection: it ends when either the state or the context is
    // destroyed. The lambda writes through a reference to the vector, so a caller with a
    // short-lived vector passes a context that goes before it.
    QObject::connect(&state, &AppState::callRecorded, &context, [&calls](const QString& operation, const QString& argument) {
        calls.push_back({{"service", "appState"}, {"call", operation.toStdString()}, {"argument", argument.toStdString()}});
    });
}

// Swaps the recorder in for the state's search controllers and also subscribes to the state's own
// recorded calls, so both kinds end up in one vector in the order they were made. Changes made
// before this call leave no entry, which is why it comes before the text is typed.
void recordControllerCalls(AppState& state, std::vector<Json>& calls) {
    state.search().setSearchControllerCalls(std::make_shared<RecordingSearchControllers>(calls));
    // Lives as long as the state: the connection ends with it.
    recordStateCalls(state, calls, state);
}

// Takes over `appstate search` entirely when --support is given; its return value becomes the exit
// value of the command.
int runSupportFolderSearch(Arguments& a);

namespace search_routing {

namespace fs = std::filesystem;

constexpr int kAnswerBoundMs = 30'000;  // only turns a hang into a failure

// The name serves both as the option to read and as the wording of the error, so --scope and
// --previous-scope share this parser. It goes through required(), so a caller with an optional
// option has to test for its presence first.
SearchScope scopeOption(const Arguments& a, const char* name) {
    const std::string text = a.required(name);
    if (const auto scope = fromRawValue<SearchScope>(text)) return *scope;
    throw CommandError(std::string("--") + name + " takes all, folder, tags, transcripts or images, not \"" + text + "\"");
}

// A missing key gives the fallback, but a key with an unknown value is an error and never falls
// back quietly: a misspelt tier in a script stops it instead of running with the default.
template <typename E>
E enumArgument(const Json& arguments, const char* key, E fallback) {
    if (!arguments.contains(key)) return fallback;
    const std::string text = arguments.at(key).get<std::string>();
    if (const auto value = fromRawValue<E>(text)) return *value;
    throw CommandError(std::string(key) + ": no such value \"" + text + "\"");
}

// Changes by property name, counted, while the body runs (events included).
Json changesDuring(AppState& state, const std::function<void()>& body) {
    // Declared before the context, so it is destroyed after it: the observer is disconnected while
    // the object it writes to still exists.
    Json changes = Json::object();
    QObject context;
    // The first notification of a property finds no entry, reads 0 and stores 1; a second reads 1
    // and stores 2. A property that never notified is absent from the object, not listed with 0.
    observeAppStateProperties(state, &context, [&](const char* name) { changes[name] = changes.value(name, 0) + 1; });
    body();
    // Runs the events already queued by the body while the observer is still connected, so
    // notifications delivered through the event loop are counted too. Without it they would arrive
    // after the context is gone and be missed.
    QCoreApplication::processEvents();
    return changes;
}

Json overlaysJson(const std::set<AppPane>& panes) {
    Json out = Json::array();
    for (AppPane pane : panes) out.push_back(rawValue(pane));
    return out;
}

// No pane becomes JSON null, which a script can tell apart from either pane name.
Json optionalPane(const std::optional<AppPane>& pane) { return pane ? Json(rawValue(*pane)) : Json(); }

const char* actionName(InspectorCapabilityAction action) {
    switch (action) {
    case InspectorCapabilityAction::transcription: return "transcription";
    case InspectorCapabilityAction::visualSearch: return "visualSearch";
    case InspectorCapabilityAction::manageOnly: return "manageOnly";
    }
    // Reached by a value that matches no case above. The switch has no default on purpose of the
    // language's checks: compilers can then warn when an enumerator is added without a name here.
    return "manageOnly";
}

// Every field of every row, in display order.
Json rowsJson(const AppState& state) {
    // The row order is taken over from the state unchanged. The command and the script operations
    // that return rows share this function, so their output has the same shape.
    Json rows = Json::array();
    for (const InspectorFolderIntelligenceCapability& row :
         state.intelligence().inspectorFolderIntelligenceCapabilities())
        rows.push_back({{"id", row.id},
                        {"title", row.title},
                        {"symbolName", row.symbolName},
                        {"enabled", row.enabled},
                        {"availability", std::string(rawValue(row.availability))},
                        {"action", actionName(row.action)},
                        {"canToggle", row.canToggle}});
    return rows;
}

// Tests the condition before anything else, so a result that is already there returns true without
// a turn of the event loop. The time limit is checked between turns: at exactly 30000 ms it still
// waits once more, and a long turn can overrun the limit. A false return means the limit passed
// with the condition unmet.
bool await(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > kAnswerBoundMs) return false;
        awaitEvents();
    }
    return true;
}

// A state over the landed services of a scratch folder.
struct ScratchState {
    // The order of these members matters: they are destroyed in reverse, so the state goes first,
    // then the services it was made from, and last the folder that holds their support and config
    // paths.
    test::TempFolder scratch;
    std::unique_ptr<test::AppStateServices> services;
    std::unique_ptr<AppState> state;

    // Makes the services but not the state. Callers can still change services->inputs before
    // build(), as the mode below and the library of `appstate capabilities` do.
    explicit ScratchState(const Arguments& a, bool withLibrary = false) {
        // Has to come before the services and the state: Qt's event processing, on which the
        // waiting and the counting here rely, needs an application object.
        ensureCoreApplication();
        try {
            // Visual search brings a library with it, so the library is left out only when the
            // caller did not ask for one and --no-visual-search is given. With withLibrary true
            // and --no-visual-search, the library is made and visual search is not.
            services = std::make_unique<test::AppStateServices>(
                scratch / "support", scratch / "config",
                test::AppStateServices::Options{.withLibrary = withLibrary || !a.has("no-visual-search"),
                                                .withVisualSearch = !a.has("no-visual-search"),
                                                .takesLease = false});
        } catch (const std::exception& error) {
            // Turned into a CommandError so that a failed set-up is reported like a bad option,
            // with the cause kept in the text.
            throw CommandError(std::string("the services of the application state could not be made: ") + error.what());
        }
        if (const auto mode = a.value("mode")) {
            const auto parsed = appRuntimeModeFromArgument(*mode);
            if (!parsed) throw CommandError("--mode takes production, ui-testing or demo-studio, not \"" + *mode + "\"");
            // Stored in the inputs, so it has to be set before build() makes the state.
            services->inputs.runtimeMode = *parsed;
        }
    }
    // Must be called once the inputs are final and before state is used; until then the pointer is
    // null.
    void build() {
        try {
            state = services->makeState();
        } catch (const std::exception& error) {
            throw CommandError(std::string("the application state could not be built: ") + error.what());
        }
    }
};

TOVRIN_DEV_COMMAND("appstate search",
                   "Where one search change goes: --scope S --text T [--folder DIR] [--previous-scope P] "
                   "[--no-visual-search]; with --support DIR --folder FOLDER --scope S [--media-filter KIND]... "
                   "[--tag-filter ID]... TEXT the search itself over DIR's stores, each section once settled",
                   {"no-visual-search"}, [](Arguments& a) {
    // Tested before --scope and --text are required, because this form takes its text as a plain
    // argument and would otherwise fail for want of --text.
    if (a.has("support")) return runSupportFolderSearch(a);
    // The options are parsed before the scratch services are made, so a wrong scope is reported
    // without building anything.
    const SearchScope scope = scopeOption(a, "scope");
    const std::string text = a.required("text");
    // Presence is tested first because scopeOption() throws on a missing option, while here its
    // absence selects the other kind of change.
    const std::optional<SearchScope> previous =
        a.value("previous-scope") ? std::optional(scopeOption(a, "previous-scope")) : std::nullopt;
    ScratchState scratch(a);
    scratch.build();
    AppState& state = *scratch.state;
    // Set before the recorder is installed, so moving to the folder does not show among the
    // printed calls. Without --folder the state keeps the folder it starts with.
    if (const auto folder = a.value("folder")) state.locationsDestination().setCurrentFolder(fs::path(*folder));
    std::vector<Json> calls;
    recordControllerCalls(state, calls);
    // Brings the state to the point just before the measured change. For --previous-scope all
    // --scope tags --text cat, the scope becomes all and cat is typed here, and the measured step
    // is the change to tags. Without --previous-scope the scope is already S here, and typing cat
    // is the measured step.
    state.search().setSearchScope(previous.value_or(scope));
    if (previous) state.search().setSearchText(text);
    // Drops what the set-up recorded. The recorder refers to this same vector, so later calls are
    // still added to it.
    calls.clear();
    const Json changes = changesDuring(state, [&] {
        if (previous)
            state.search().setSearchScope(scope);
        else
            state.search().setSearchText(text);
    });
    // The folder is read back from the state, not echoed from the option, and the three query
    // properties show the state after the change and its queued events.
    printJson({{"change", previous ? "scope" : "text"},
               {"scope", rawValue(scope)},
               {"text", text},
               {"folder", state.locationsDestination().currentFolder().string()},
               {"isTagQuerySearch", state.search().isTagQuerySearch()},
               {"transcriptQueryText", state.search().transcriptQueryText()},
               {"isShowingFolderListing", state.search().isShowingFolderListing()},
               {"calls", calls},
               {"changes", changes}});
    return 0;
});

TOVRIN_DEV_COMMAND("appstate pane-tier",
                   "The centre's tier and the overlays of one layout: --center-width W [--layout-tier T] "
                   "[--library-overlay] [--inspector-overlay] [--sidebar shown|hidden] [--inspector shown|hidden] "
                   "[--focused library|inspector]",
                   {"library-overlay", "inspector-overlay"}, [](Arguments& a) {
    const std::string widthText = a.required("center-width");
    double width = 0;
    try {
        // stod stops at the first character it cannot use, so the count it consumed is compared
        // with the whole length: for "800px" it returns 800 with used at 3, against a length of 5,
        // and the text is refused. Without the check the px would be dropped silently.
        std::size_t used = 0;
        width = std::stod(widthText, &used);
        if (used != widthText.size()) throw std::invalid_argument("trailing text");
    } catch (const std::exception&) {
        // Covers text that is no number, trailing text and numbers too large for a double, such as
        // 1e999, with one message. The invalid_argument thrown above is caught here as well.
        throw CommandError("--center-width takes a number, not \"" + widthText + "\"");
    }
    AppPaneLayout layout;
    layout.centerLayoutWidth = width;
    if (const auto tier = a.value("layout-tier")) {
        const auto parsed = fromRawValue<AppPaneLayoutTier>(*tier);
        if (!parsed) throw CommandError("--layout-tier takes wide, compact or minimum, not \"" + *tier + "\"");
        layout.tier = *parsed;
    }
    // The placement depends on the flag alone, not on the tier, so combinations such as a wide
    // tier with an overlay can be tried.
    layout.libraryPlacement = a.has("library-overlay") ? AppPanePlacement::overlay : AppPanePlacement::inline_;
    layout.inspectorPlacement = a.has("inspector-overlay") ? AppPanePlacement::overlay : AppPanePlacement::inline_;
    // An absent option counts as shown, so a bare command describes a layout with both panes
    // visible. Text other than shown or hidden is an error.
    const auto visibility = [&](const char* name) {
        const auto text = a.value(name);
        if (!text || *text == "shown") return true;
        if (*text == "hidden") return false;
        throw CommandError(std::string("--") + name + " takes shown or hidden, not \"" + *text + "\"");
    };
    const bool sidebarShown = visibility("sidebar");
    const bool inspectorShown = visibility("inspector");
    std::optional<AppPane> focused;
    if (const auto text = a.value("focused")) {
        focused = fromRawValue<AppPane>(*text);
        if (!focused) throw CommandError("--focused takes library or inspector, not \"" + *text + "\"");
    }

    ScratchState scratch(a);
    scratch.build();
    AppState& state = *scratch.state;
    // Visibility and focus are put in place before the counted calls, so the changes printed
    // belong to the layout update alone.
    state.window().setSidebarVisibility(sidebarShown ? SidebarVisibility::shown : SidebarVisibility::hidden);
    state.window().setInspectorVisibility(inspectorShown ? InspectorVisibility::shown : InspectorVisibility::hidden);
    if (focused) state.window().setMostRecentlyFocusedPane(*focused);
    const Json first = changesDuring(state, [&] { state.window().updatePaneLayoutTier(layout); });
    // Applies the identical layout a second time. The result shows which properties still notify
    // when nothing in the layout differs; an empty object means that the repeat notified nothing.
    const Json again = changesDuring(state, [&] { state.window().updatePaneLayoutTier(layout); });
    // stod accepts inf and nan, which JSON has no number for, so such a width is printed as the
    // text that was typed. Next to it, layoutTier is the tier passed in and paneLayoutTier the one
    // the state holds afterwards, so the two can be compared.
    printJson({{"centerLayoutWidth", std::isfinite(width) ? Json(width) : Json(widthText)},
               {"layoutTier", rawValue(layout.tier)},
               {"paneLayoutTier", rawValue(state.window().paneLayoutTier())},
               {"effectivePaneOverlays", overlaysJson(state.window().effectivePaneOverlays())},
               {"dismissiblePaneOverlay", optionalPane(state.window().dismissiblePaneOverlay())},
               {"changes", first},
               {"changesWhenRepeated", again}});
    return 0;
});

TOVRIN_DEV_COMMAND("appstate capabilities",
                   "The inspector's capability rows of a folder: DIR --library DB [--toggle ID] [--no-visual-search] "
                   "[--mode production|ui-testing|demo-studio]",
                   {"no-visual-search"}, [](Arguments& a) {
    const std::string folder = a.positional(1, "appstate capabilities DIR --library DB [--toggle ID]")[0];
    const std::string database = a.required("library");
    // The overload with an error code returns false for a path that is missing or cannot be
    // examined, where the other overload could throw. All of these cases then end in the same
    // message.
    std::error_code error;
    if (!fs::is_regular_file(database, error))
        throw CommandError("--library " + database + " is not a library database file");
    // Asks for the library in any case: the rows are read from one, even when --no-visual-search
    // is given.
    ScratchState scratch(a, true);
    try {
        // Replaces the store in the inputs before build(), so the state is made over the given
        // database and not the scratch one. No copy of the file is taken first.
        scratch.services->inputs.libraryStore = std::make_shared<LibraryStore>(LibraryStore::open(database));
    } catch (const std::exception& failure) {
        throw CommandError("--library " + database + " could not be opened: " + failure.what());
    }
    scratch.build();
    AppState& state = *scratch.state;
    // The refresh answers through a future, so the rows are read only after its continuation has
    // set this flag. Reading them straight after the call could show the rows from before the
    // refresh.
    bool refreshed = false;
    thenOn(state.intelligence().refreshInspectorCapabilities(fs::path(folder)), &state,
           [&](QFuture<void>) { refreshed = true; });
    if (!await([&] { return refreshed; })) throw CommandError("the capability rows did not arrive");
    // Built before the toggle below, so rows shows the folder as it was before the action. The
    // folder is the one the state reports for its rows, or null when it has none.
    Json out = {{"folder", state.intelligence().inspectorCapabilitiesDirectory()
                               ? Json(state.intelligence().inspectorCapabilitiesDirectory()->string())
                               : Json()},
                {"rows", rowsJson(state)}};
    if (const auto id = a.value("toggle")) {
        const auto& rows = state.intelligence().inspectorFolderIntelligenceCapabilities();
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.id == *id; });
        // The output is printed at the very end, so an unknown ID gives the error alone and no
        // rows.
        if (row == rows.end()) throw CommandError("the folder has no capability row \"" + *id + "\"");
        std::vector<Json> calls;
        // Declared after the vector and so destroyed before it: the recording stops at the end of
        // this block. Unlike in `appstate search`, the search controllers are not replaced here.
        QObject context;
        recordStateCalls(state, calls, context);
        // A copy, so the argument stays valid even if the action replaces the list of rows while
        // it is still using it.
        const InspectorFolderIntelligenceCapability chosen = *row;
        const Json changes =
            changesDuring(state, [&] { state.intelligence().performInspectorCapabilityAction(chosen, folder); });
        // The settings request and panel are read after the action, which shows whether a row led
        // to the settings window instead of, or besides, a recorded call.
        out["toggle"] = {{"id", *id},
                         {"calls", calls},
                         {"changes", changes},
                         {"settingsPresentationRequest", state.window().settingsPresentationRequest()},
                         {"selectedSettingsPanel", rawValue(state.window().selectedSettingsPanel())}};
    }
    printJson(out);
    return 0;
});

// ---- The operations a script calls

TOVRIN_APPSTATE_OPERATION("searchQuery", "The current text's kind: isTagQuerySearch, transcriptQueryText, "
                                         "isShowingFolderListing",
                          [](AppStateScript& s, const Json&) {
                              return Json{{"isTagQuerySearch", s.state.search().isTagQuerySearch()},
                                          {"transcriptQueryText", s.state.search().transcriptQueryText()},
                                          {"isShowingFolderListing", s.state.search().isShowingFolderListing()}};
                          });
TOVRIN_APPSTATE_OPERATION("searchControllers", "What the transcript and visual controllers were last asked",
                          [](AppStateScript& s, const Json&) {
                              // Shared by the transcript and the tag search, which are both
                              // controllers of this type. A requested query that differs from the
                              // last completed one means that the newest request has not
                              // completed.
                              const auto transcript = [](const TranscriptSearchController& c) {
                                  return Json{{"requestedQuery", c.requestedQuery()},
                                              {"lastCompletedQuery", c.lastCompletedQuery()}};
                              };
                              Json out = {{"transcriptSearch", transcript(s.state.transcriptSearch())},
                                          {"tagSearch", transcript(s.state.tagSearch())}};
                              // The pointer is null in a state without visual search. The key is
                              // then left out altogether, so a script should test for its presence
                              // and not for null.
                              if (const auto& visual = s.state.visualSearch())
                                  out["visualSearch"] = {{"requestedTextQuery", visual->requestedTextQuery()},
                                                         {"scopeDirectoryPath", optionalText(visual->scopeDirectoryPath())}};
                              return out;
                          });
TOVRIN_APPSTATE_OPERATION("corpusDidChange", "{\"phase\": \"settled\"|\"rebuilding\"}: the coordinator publishes a "
                                             "corpus change",
                          [](AppStateScript& s, const Json& arguments) {
                              const std::string phase = arguments.value("phase", std::string("settled"));
                              // Checked before publishing, so a misspelt phase stops the script
                              // without a change reaching any listener. A missing phase counts as
                              // settled.
                              if (phase != "settled" && phase != "rebuilding")
                                  throw CommandError("phase is settled or rebuilding");
                              // The change goes out through the coordinator, so the state's search
                              // hears of it along the same path as a real one. The reason and the
                              // scope are fixed; a script can vary the phase alone.
                              s.state.transcription().publishCorpusChange(
                                  TranscriptCorpusChangeReason::transcriptUpserted,
                                  TranscriptCorpusAffectedScope::allDirectories(),
                                  phase == "settled" ? TranscriptCorpusChangePhase::settled
                                                     : TranscriptCorpusChangePhase::rebuilding);
                              return Json();
                          });
TOVRIN_APPSTATE_OPERATION("embeddingBackfillDidSettle", "The embedding back-fill settled",
                          [](AppStateScript& s, const Json&) {
                              s.state.search().embeddingBackfillDidSettle();
                              return Json();
                          });
TOVRIN_APPSTATE_OPERATION("tagsDidChange", "The tags changed", [](AppStateScript& s, const Json&) {
    s.state.search().tagsDidChange();
    return Json();
});
TOVRIN_APPSTATE_OPERATION("requestBrowserSearchFocus", "Ask the search field for focus", [](AppStateScript& s, const Json&) {
    s.state.search().requestBrowserSearchFocus();
    // The value returned is the one a script hands to acknowledgeBrowserSearchFocusRequest as
    // "request".
    return Json(s.state.search().browserSearchFocusRequest());
});
TOVRIN_APPSTATE_OPERATION("acknowledgeBrowserSearchFocusRequest", "{\"request\": N}: the field took focus for it",
                          [](AppStateScript& s, const Json& arguments) {
                              s.state.search().acknowledgeBrowserSearchFocusRequest(
                                  arguments.at("request").get<std::int64_t>());
                              // Read back from the state and not echoed from the argument, so a
                              // script sees which request the state now counts as acknowledged.
                              return Json(s.state.search().acknowledgedBrowserSearchFocusRequest());
                          });
TOVRIN_APPSTATE_OPERATION(
    "updatePaneLayoutTier",
    "{\"centerLayoutWidth\": W, \"tier\": T, \"libraryPlacement\": P, \"inspectorPlacement\": P}: a pane layout",
    [](AppStateScript& s, const Json& arguments) {
        // Each call describes a whole layout: a field left out takes its default, not its present
        // value. {"tier": "compact"} alone therefore also makes both placements inline and the
        // width 0.
        AppPaneLayout layout;
        layout.tier = enumArgument(arguments, "tier", AppPaneLayoutTier::wide);
        layout.libraryPlacement = enumArgument(arguments, "libraryPlacement", AppPanePlacement::inline_);
        layout.inspectorPlacement = enumArgument(arguments, "inspectorPlacement", AppPanePlacement::inline_);
        layout.centerLayoutWidth = arguments.value("centerLayoutWidth", 0.0);
        s.state.window().updatePaneLayoutTier(layout);
        // The tier as the state holds it after the update, which need not be read as an echo of
        // the argument.
        return Json(rawValue(s.state.window().paneLayoutTier()));
    });
TOVRIN_APPSTATE_OPERATION("toggleSidebar", "Show or hide the library sidebar", [](AppStateScript& s, const Json&) {
    s.state.window().toggleSidebar();
    return Json(rawValue(s.state.window().sidebarVisibility()));
});
TOVRIN_APPSTATE_OPERATION("toggleInspector", "Show or hide the inspector", [](AppStateScript& s, const Json&) {
    s.state.window().toggleInspector();
    return Json(rawValue(s.state.window().inspectorVisibility()));
});
TOVRIN_APPSTATE_OPERATION("dismissiblePaneOverlay", "The overlay Escape closes first", [](AppStateScript& s, const Json&) {
    return optionalPane(s.state.window().dismissiblePaneOverlay());
});
TOVRIN_APPSTATE_OPERATION("hidePane", "{\"pane\": \"library\"|\"inspector\"}: hide a pane",
                          [](AppStateScript& s, const Json& arguments) {
                              // Without "pane" the inspector is hidden; an unknown pane name is an
                              // error.
                              s.state.window().hidePane(enumArgument(arguments, "pane", AppPane::inspector));
                              return Json();
                          });
TOVRIN_APPSTATE_OPERATION("requestSettingsPresentation", "{\"panel\": P}: show the settings window on a panel",
                          [](AppStateScript& s, const Json& arguments) {
                              s.state.window().requestSettingsPresentation(
                                  enumArgument(arguments, "panel", SettingsPanel::transcription));
                              return Json(s.state.window().settingsPresentationRequest());
                          });
TOVRIN_APPSTATE_OPERATION("openMonitoredDirectory", "{\"path\": P, \"availability\": A}: a monitored folder activated",
                          [](AppStateScript& s, const Json& arguments) {
                              // Fields other than the path and the availability keep the defaults
                              // of the type. The availability is parsed before the folder is
                              // opened, so a wrong value leaves the state where it was.
                              MonitoredDirectoryLocation location;
                              location.url = arguments.at("path").get<std::string>();
                              const std::string text = arguments.value("availability", std::string("available"));
                              const auto availability = libraryDirectoryAvailabilityFromRaw(text);
                              if (!availability) throw CommandError("availability: no such value \"" + text + "\"");
                              location.availability = *availability;
                              bool done = false;
                              thenOn(s.state.locationsNavigation().openMonitoredDirectory(location), &s.state,
                                     [&](QFuture<void>) { done = true; });
                              // Waits for the opening to finish, so the next operation of the
                              // script starts in the opened folder and not halfway through.
                              if (!s.waitUntil([&] { return done; })) throw CommandError("the folder did not open");
                              return Json();
                          });
TOVRIN_APPSTATE_OPERATION("refreshInspectorCapabilities", "{\"folder\": P} (or none): the inspector's rows, read again",
                          [](AppStateScript& s, const Json& arguments) {
                              // Leaving out "folder" passes an empty optional on, which is a
                              // request without a folder and not one for the current folder.
                              std::optional<fs::path> folder;
                              if (arguments.contains("folder")) folder = arguments.at("folder").get<std::string>();
                              bool done = false;
                              thenOn(s.state.intelligence().refreshInspectorCapabilities(folder), &s.state,
                                     [&](QFuture<void>) { done = true; });
                              if (!s.waitUntil([&] { return done; })) throw CommandError("the rows did not arrive");
                              return rowsJson(s.state);
                          });
TOVRIN_APPSTATE_OPERATION("performInspectorCapabilityAction", "{\"id\": ID, \"folder\": P}: a row's control",
                          [](AppStateScript& s, const Json& arguments) {
                              const std::string id = arguments.at("id").get<std::string>();
                              // Looks among the rows the state holds at this moment and does not
                              // read them again, so a script has to refresh the capabilities
                              // first; in a state without rows every id is unknown.
                              const auto& rows = s.state.intelligence().inspectorFolderIntelligenceCapabilities();
                              const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.id == id; });
                              if (row == rows.end()) throw CommandError("no capability row \"" + id + "\"");
                              // Copied for the same reason as in `appstate capabilities`: the
                              // action must not depend on a list it could replace.
                              const InspectorFolderIntelligenceCapability chosen = *row;
                              s.state.intelligence().performInspectorCapabilityAction(
                                  chosen, arguments.at("folder").get<std::string>());
                              return Json();
                          });
TOVRIN_APPSTATE_OPERATION("seedUITestFolderIntelligence",
                          "{\"folders\": [P...], \"transcription\": B}: the UI-testing folders' capabilities",
                          [](AppStateScript& s, const Json& arguments) {
                              // A missing "folders" gives an empty list, and the seeding is still
                              // called with it. "transcription" is false unless given.
                              std::vector<fs::path> folders;
                              for (const Json& path : arguments.value("folders", Json::array()))
                                  folders.emplace_back(path.get<std::string>());
                              bool done = false;
                              thenOn(s.state.intelligence().seedUITestFolderIntelligence(folders,
                                                                          arguments.value("transcription", false)),
                                     &s.state, [&](QFuture<void>) { done = true; });
                              if (!s.waitUntil([&] { return done; })) throw CommandError("the fixture did not finish");
                              // Returns nothing, unlike the future capability below, which returns
                              // the rows; a script that wants them after this step calls
                              // refreshInspectorCapabilities.
                              return Json();
                          });
TOVRIN_APPSTATE_OPERATION("seedUITestFutureCapability", "{\"folder\": P}: the UI-testing future capability",
                          [](AppStateScript& s, const Json& arguments) {
                              bool done = false;
                              thenOn(s.state.intelligence().seedUITestFutureCapability(
                                         arguments.at("folder").get<std::string>()),
                                     &s.state, [&](QFuture<void>) { done = true; });
                              if (!s.waitUntil([&] { return done; })) throw CommandError("the fixture did not finish");
                              // The rows the state holds once the seeding has finished, with no
                              // separate refresh in between.
                              return rowsJson(s.state);
                          });

}  // namespace search_routing
}  // namespace tovrin::dev

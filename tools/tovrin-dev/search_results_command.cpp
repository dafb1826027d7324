// The search results area from outside: its shots in the ui gallery
// (progress, the unavailable state, the idle prompt, the transcript and tag
// "No Matches" states, the file-type and tag-filter empty states, the
// selection header), and the tag-name suggestions it asks for.
#include "command_registry.h"
#include "core_application.h"
#include "tag_lemmas_option.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/mediaviewers/viewer_host_position.h"
#include "Tovrin/searchresults/search_result_panes.h"
#include "Tovrin/tags/tag_suggestions.h"
#include "Tovrin/transcriptsearch/transcript_search_controller.h"
#include "Tovrin/uikit/view_gallery.h"

#include "tests/support/app_state_services.h"
#include "tests/support/wait_deadline.h"

#include <QElapsedTimer>
#include <QKeySequence>

#include <filesystem>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

namespace search_results_shots {

// The snapshot stays at its defaults apart from the text and navigationApplies, so displayed and
// selectedIDs are empty. A shot sets just the fields that set its state apart; whatever it leaves
// alone has to keep meaning "nothing found, nothing wrong".
SearchResultsSnapshot base(const std::string& text) {
    SearchResultsSnapshot s;
    s.searchText = text;
    s.navigationApplies = true;
    return s;
}

// The temporary state is made through the fixture instead of as a local, because the returned view
// is built over it and a local would be destroyed on return. The view gets a finished snapshot
// through presentFixture, so no search has to run for a shot.
std::unique_ptr<QWidget> shown(ViewFixture& fixture, SearchResultsSnapshot s, std::vector<UserTagSummary> suggestions = {}) {
    auto& temporary = fixture.make<test::TemporaryAppState>();
    auto view = std::make_unique<TranscriptSearchResultsView>(*temporary.state);
    view->presentFixture(std::move(s), std::move(suggestions));
    return view;
}

// Keep this above the entries that use it: objects in one file are initialised in the order of
// their definitions.
const QSize kSize(640, 420);

const ViewGalleryEntry kSearching("search.results.searching", "A transcript search running with nothing to show yet",
                                  kSize, [](ViewFixture& f) {
                                      // displayed stays empty on purpose: the state shown is a
                                      // running search without rows, so adding matches here would
                                      // show another state.
                                      auto s = base("harbour");
                                      s.isSearching = true;
                                      return shown(f, s);
                                  });

const ViewGalleryEntry kUnavailable("search.results.unavailable", "The controller's error verbatim, with Try Again",
                                    kSize, [](ViewFixture& f) {
                                        auto s = base("harbour");
                                        s.errorMessage = "The transcript index could not be read.";
                                        return shown(f, s);
                                    });

// Two spaces instead of an empty text, so the shot also covers blank input counting as nothing
// typed.
const ViewGalleryEntry kIdle("search.results.idle", "Nothing typed yet: the prompt", kSize,
                             [](ViewFixture& f) { return shown(f, base("  ")); });

// This differs from the idle shot in its text alone: no flag, filter or error is set, so a text
// that isn't blank and an empty displayed list are what lead to the plain empty state.
const ViewGalleryEntry kNoMatches("search.results.no-matches", "A transcript query without matches", kSize,
                                  [](ViewFixture& f) { return shown(f, base("harbour lights")); });

const ViewGalleryEntry kFilterNote("search.results.no-matches.filter-note",
                                   "No matches while the Images filter is on: the note ends the description", kSize,
                                   [](ViewFixture& f) {
                                       // The flag and the list are both set by hand, since nothing
                                       // here derives one from the other. Without
                                       // fileHiddenOnlyByType this stays an ordinary "no matches"
                                       // with a note added.
                                       auto s = base("harbour");
                                       s.hasMediaFilters = true;
                                       s.activeMediaFilterList = "Images";
                                       return shown(f, s);
                                   });

const ViewGalleryEntry kTagNoMatches("search.results.tag-no-matches",
                                     "A tag query without matches: \"Did you mean\" and See Tags", kSize,
                                     [](ViewFixture& f) {
                                         UserTagSummary dogs;
                                         dogs.id = Uuid::random();
                                         dogs.name = "dogs";
                                         dogs.files = 4;
                                         // Copying dogs brings its id along, so the copy needs a
                                         // fresh one; otherwise two different tags would share an
                                         // identity.
                                         UserTagSummary dog = dogs;
                                         dog.id = Uuid::random();
                                         dog.name = "doghouse";
                                         dog.files = 1;
                                         // The "tag:" prefix is what makes this a tag query. The
                                         // two suggestions are handed in ready made, so the shot
                                         // doesn't depend on how names are ranked.
                                         return shown(f, base("tag:dogz"), {dogs, dog});
                                     });

const ViewGalleryEntry kFileTypeEmpty("search.results.file-type-empty",
                                      "Matches exist only in the file types the filter hides", kSize, [](ViewFixture& f) {
                                          // The filter fields are set as in the filter-note shot;
                                          // fileHiddenOnlyByType is what turns the result into the
                                          // file-type state.
                                          auto s = base("harbour");
                                          s.hasMediaFilters = true;
                                          s.activeMediaFilterList = "Images and Audio";
                                          s.fileHiddenOnlyByType = true;
                                          return shown(f, s);
                                      });

const ViewGalleryEntry kTagFilterEmpty("search.results.tag-filter-empty",
                                       "The tag filter and the search together match nothing", kSize, [](ViewFixture& f) {
                                           // The spaces around the word are deliberate: the shot
                                           // shows what the view makes of text that hasn't been
                                           // trimmed. The summary below arrives fully worded, with
                                           // its curly quotes and the "and" already in place.
                                           auto s = base(" harbour ");
                                           s.hasTagFilter = true;
                                           s.tagFilterSummary = "\u201Cdogs\u201D and \u201Ccats\u201D";
                                           return shown(f, s);
                                       });

const ViewGalleryEntry kHeader("search.results.header", "Matches displayed: the header counts and selects", kSize,
                               [](ViewFixture& f) {
                                   auto s = base("harbour");
                                   // Twelve matches with distinct paths, clip0.mov to clip11.mov,
                                   // so that the rows can be told apart.
                                   for (int i = 0; i < 12; ++i) {
                                       SearchMatch m;
                                       m.file.filePath = "/Media/clip" + std::to_string(i) + ".mov";
                                       s.displayed.push_back(m);
                                   }
                                   // Ids are read back through id() so they follow whatever form
                                   // it gives them. Rows 0, 3 and 4 give a selection with a gap
                                   // and a neighbouring pair, 3 of 12 for the header, and the
                                   // focused row 0 is one of the selected.
                                   s.selectedIDs = {s.displayed[0].id(), s.displayed[3].id(), s.displayed[4].id()};
                                   s.focusedID = s.displayed[0].id();
                                   return shown(f, s);
                               });

}  // namespace search_results_shots

}  // namespace

// Everything is read and checked before the ranking starts, so bad input ends in a CommandError
// with nothing on stdout. The order of the printed names is the order tagSuggestions returns.
TOVRIN_DEV_COMMAND("tags suggest",
                   "Names close to TYPED among the summaries ([{\"name\": \"dogs\", \"files\": 4}, ...]), best first",
                   {}, [](Arguments& a) {
    const std::string typed =
        a.positional(1, "tags suggest TYPED --summaries F.json [--limit N] [--lemmas F.json]").front();
    const std::optional<std::string> file = a.value("summaries");
    if (!file) throw CommandError("--summaries F.json is required");
    // Used when --limit is absent. A given 0 is accepted and passed on as it is.
    std::size_t limit = 3;
    if (const auto text = a.value("limit")) {
        try {
            // Parsed as a signed number so that "-1" shows up as negative and can be refused; an
            // unsigned parse would wrap it to a huge limit.
            const long long parsed = std::stoll(*text);
            // Thrown inside the try on purpose: a negative number, a text such as "abc" and a
            // value too large for long long all reach the same catch and give one message.
            if (parsed < 0) throw std::invalid_argument("negative");
            limit = std::size_t(parsed);
        } catch (const std::exception&) {
            throw CommandError("--limit needs a whole number, 0 or more: " + *text);
        }
    }
    const Json rows = readJsonFile(*file);
    if (!rows.is_array()) throw CommandError(*file + ": expected an array of summaries");
    std::vector<UserTagSummary> summaries;
    for (const Json& row : rows) {
        // The order of the tests matters. Evaluation stops at the first failure, so row["name"] is
        // looked up only in an object known to have that key; row is const, and a missing key
        // could not be added to it.
        if (!row.is_object() || !row.contains("name") || !row["name"].is_string())
            throw CommandError(*file + ": every summary needs a \"name\" text");
        UserTagSummary summary;
        // The input has no ids, so each summary gets a random one. Two rows with the same name
        // therefore remain two separate tags.
        summary.id = Uuid::random();
        summary.name = row["name"].get<std::string>();
        // The count may be left out and then keeps the default of UserTagSummary. When it is there
        // it must be an integer: 4 passes, 4.5 and "4" are refused.
        if (row.contains("files")) {
            if (!row["files"].is_number_integer()) throw CommandError(*file + ": \"files\" must be a whole number");
            summary.files = row["files"].get<std::int64_t>();
        }
        summaries.push_back(std::move(summary));
    }
    // Starting from an array rather than a null value makes an empty result print as [].
    Json out = Json::array();
    // lemmas has to stay a named local: tagSuggestions is given the bare pointer from get(), which
    // must remain valid for the whole call.
    const auto lemmas = tagLemmasOption(a);
    for (const UserTagSummary& s : tagSuggestions(typed, summaries, limit, lemmas.get())) out.push_back(s.name);
    printJson(out);
    return 0;
});

namespace {

namespace search_results_replay {

// A missing key and a wrong type are kept apart: a missing key gives the fallback, while a key
// that is present with null or a number throws.
std::string textOf(const Json& json, const char* key, const std::string& fallback = "") {
    if (!json.contains(key)) return fallback;
    if (!json[key].is_string()) throw CommandError(std::string("\"") + key + "\" must be a text");
    return json[key].get<std::string>();
}

// An empty text counts as absent, so {"scope": ""} gives the fallback just as {} does. A text that
// fromRawValue doesn't know throws and doesn't fall back, so a misspelt fixture can't pass as the
// default.
template <typename E>
E choiceOf(const Json& json, const char* key, E fallback) {
    const std::string raw = textOf(json, key);
    if (raw.empty()) return fallback;
    const auto value = fromRawValue<E>(raw);
    if (!value) throw CommandError(std::string("unknown ") + key + " " + raw);
    return *value;
}

Json optionalID(const std::optional<std::string>& id) { return id ? Json(*id) : Json(nullptr); }

Json buttonsJson(const std::vector<SearchEmptyButton>& buttons) {
    Json out = Json::array();
    for (const SearchEmptyButton& b : buttons) out.push_back({{"title", b.title}, {"identifier", b.identifier}});
    return out;
}

// The fixture's controller flags stand in for the controller's own.
struct Fixture {
    // These flags live beside the app state and are merged in again for every presentation, so
    // they hold through the whole replay, whatever the events do.
    bool isSearching = false;
    bool isFindingRelated = false;
    std::optional<std::string> errorMessage;
    // Read by the "suggest" event alone; they don't become part of the snapshot.
    std::vector<UserTagSummary> summaries;
};

// The fixture can switch a flag on but not off: controller true and fixture false still gives
// true. The error text replaces the state's own only when the fixture has one.
SearchResultsSnapshot snapshotOf(const AppStateAreas& state, const Fixture& fixture) {
    SearchResultsSnapshot s = searchResultsSnapshot(state);
    s.isSearching = s.isSearching || fixture.isSearching;
    s.isFindingRelated = s.isFindingRelated || fixture.isFindingRelated;
    if (fixture.errorMessage) s.errorMessage = fixture.errorMessage;
    return s;
}

// Turns one snapshot into the JSON used for both "initial" and every step's "view", so the two can
// be compared key by key.
Json presentation(const SearchResultsSnapshot& s, const std::vector<UserTagSummary>& suggestions) {
    Json out = Json::object();
    const SearchResultsContent content = searchResultsContent(s);
    out["content"] = rawValue(content);
    // Tied to the rows themselves and not to content; null marks that there is no header, as
    // opposed to a header with some text.
    out["header"] = s.displayed.empty() ? Json(nullptr)
                                        : Json(searchSelectionHeaderText(std::int64_t(s.displayed.size()),
                                                                         std::int64_t(s.selectedIDs.size())));
    // For any other content the "emptyState" key is left out altogether. In the unavailable case
    // the title, symbol and buttons come from the error view, while context, filterNote and
    // tagQuery are still worked out from the snapshot.
    if (content == SearchResultsContent::empty || content == SearchResultsContent::unavailable) {
        const SearchEmptyContext context = searchEmptyContext(s);
        const SearchEmptyStateView view = content == SearchResultsContent::unavailable
                                              ? searchUnavailableView(s.errorMessage.value_or(""))
                                              : searchResultsEmptyState(s, suggestions);
        out["emptyState"] = {{"context", rawValue(context.kind)}, {"filterNote", optionalText(context.filterNote)},
                             {"tagQuery", context.tagQuery}, {"identifier", view.identifier}, {"title", view.title},
                             {"symbol", view.symbol}, {"description", view.description},
                             {"suggestions", buttonsJson(view.suggestions)}, {"buttons", buttonsJson(view.buttons)}};
    }
    out["navigableIDs"] = s.navigableIDsInOrder();
    return out;
}

}  // namespace search_results_replay

}  // namespace

// Builds a temporary app state from the fixture, lets it settle, then plays the events on that one
// state, so a step shows the sum of all events up to it. The JSON is printed once at the end: an
// error in the fifth event means that the first four aren't printed either.
TOVRIN_DEV_COMMAND(
    "search-ui results",
    "The results area over a fixture state (--state FILE.json: scope, text, browserMode, viewerMode, files of the "
    "unified file results, mediaFilters, selected, focused, isSearching, isFindingRelated, errorMessage, summaries); "
    "--events FILE.json replays key, click, select-all, results, appear and suggest",
    {}, [](Arguments& a) {
        using namespace search_results_replay;
        if (!a.positional().empty()) throw CommandError("usage: search-ui results --state FILE.json [--events EVENTS.json]");
        const std::optional<std::string> stateFile = a.value("state");
        if (!stateFile) throw CommandError("--state FILE.json is required");
        const Json fixtureJson = readJsonFile(*stateFile);
        if (!fixtureJson.is_object()) throw CommandError(*stateFile + ": expected an object");
        // Has to come before the wait below, which pumps events through QCoreApplication.
        ensureCoreApplication();
        test::TemporaryAppState temporary;
        AppStateAreas& state = *temporary.state;
        // Shared by the fixture's "files", the second setting after the wait, and the "results"
        // event. The name shown is the last part of the path: "/Media/a.mov" gives "a.mov".
        const auto filesOf = [](const Json& list) {
            if (!list.is_array()) throw CommandError("\"files\" must be an array of paths");
            std::vector<SearchResultFile> files;
            for (const Json& path : list) {
                if (!path.is_string()) throw CommandError("\"files\" must be an array of paths");
                SearchResultFile file;
                file.filePath = path.get<std::string>();
                file.displayName = std::filesystem::path(file.filePath).filename().string();
                files.push_back(std::move(file));
            }
            return files;
        };
        state.search().setSearchScope(choiceOf(fixtureJson, "scope", SearchScope::all));
        state.search().setSearchText(textOf(fixtureJson, "text"));
        state.browserPresentation().setBrowserMode(choiceOf(fixtureJson, "browserMode", BrowserMode::table));
        // Unlike scope and browserMode, which are set to a default when absent, a missing or empty
        // viewerMode leaves the state's own mode untouched.
        if (const std::string viewer = textOf(fixtureJson, "viewerMode"); !viewer.empty()) {
            const auto mode = viewerModeFromName(viewer);
            if (!mode) throw CommandError("unknown viewerMode " + viewer);
            state.browserPresentation().setViewerMode(*mode);
        }
        if (fixtureJson.contains("mediaFilters")) {
            std::set<MediaFilter> filters;
            for (const Json& raw : fixtureJson["mediaFilters"]) {
                // A value that isn't a text becomes nullopt and meets the same error as an unknown
                // name; dump() lets the message show any JSON, such as 7.
                const auto filter = raw.is_string() ? fromRawValue<MediaFilter>(raw.get<std::string>()) : std::nullopt;
                if (!filter) throw CommandError("unknown media filter " + raw.dump());
                filters.insert(*filter);
            }
            state.browserPresentation().setMediaFilters(filters);
        }
        if (fixtureJson.contains("files")) state.search().setUnifiedFileResults(filesOf(fixtureJson["files"]));
        if (fixtureJson.contains("selected")) {
            std::set<std::string> selected;
            for (const Json& id : fixtureJson["selected"]) selected.insert(id.get<std::string>());
            state.search().setSelectedSearchMatchIDs(selected);
        }
        // The two setters differ by one letter at the end: the plural one above takes the set of
        // selected rows, this one the single focused row, which the steps print as "focused".
        if (fixtureJson.contains("focused")) state.search().setSelectedSearchMatchID(textOf(fixtureJson, "focused"));
        Fixture fixture;
        fixture.isSearching = fixtureJson.value("isSearching", false);
        fixture.isFindingRelated = fixtureJson.value("isFindingRelated", false);
        if (fixtureJson.contains("errorMessage")) fixture.errorMessage = textOf(fixtureJson, "errorMessage");
        // More lenient than "tags suggest": a missing name becomes an empty text and a missing
        // count 0.
        for (const Json& row : fixtureJson.value("summaries", Json::array())) {
            UserTagSummary summary;
            summary.id = Uuid::random();
            summary.name = textOf(row, "name");
            summary.files = row.value("files", std::int64_t(0));
            fixture.summaries.push_back(summary);
        }
        // The state's own searches for the text settle first (bounded). Its
        // file ranking runs only when a host asks for it, which none does
        // here: waiting for it would only run out the bound.
        QElapsedTimer settling;
        settling.start();
        // Asks the controller itself and not the fixture's flags, so a fixture with "isSearching":
        // true doesn't hold up the wait.
        const auto busy = [&] {
            return state.services().transcriptSearch().isSearching() || state.services().transcriptSearch().isFindingRelated();
        };
        while (busy() && settling.elapsed() < test::eventWaitMs()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Set a second time because the searches that just settled may have touched the results;
        // the replay has to start from the fixture's files.
        if (fixtureJson.contains("files")) state.search().setUnifiedFileResults(filesOf(fixtureJson["files"]));
        // Created after the results are final, and observed once so that "initial" already
        // includes what observe() does with them. The same call follows every event.
        SearchResultsInteraction interaction(state);
        interaction.observe();
        // Empty until a "suggest" event fills it, then kept for all later steps until the next
        // one.
        std::vector<UserTagSummary> suggestions;
        Json out = Json::object();
        out["initial"] = presentation(snapshotOf(state, fixture), suggestions);

        if (const auto eventsFile = a.value("events")) {
            Json steps = Json::array();
            for (const EventText& event : readEventTexts(*eventsFile)) {
                const std::string& text = event.text;
                const std::string& verb = event.verb;
                const std::string& arg = event.argument;
                // Noted before the event so that a longer list afterwards shows that this event
                // opened something.
                const std::size_t openedBefore = interaction.openedMatchIDs().size();
                Json step = {{"event", text}};
                if (verb == "key") {
                    // A key sequence can hold several chords; just the first is sent. "Ctrl+A"
                    // arrives as key A with the control modifier. The isEmpty test must come
                    // first, as an empty sequence has no first chord to look at.
                    const QKeySequence sequence(QString::fromStdString(arg));
                    if (sequence.isEmpty() || sequence[0].key() == Qt::Key_unknown)
                        throw CommandError("unknown key " + arg);
                    step["consumed"] = interaction.handleKey(sequence[0].key(), sequence[0].keyboardModifiers());
                } else if (verb == "click") {
                    // The last colon is used, and only an exact ":ctrl" or ":shift" is cut off, so
                    // ids may hold colons themselves. "/Media/a.mov:ctrl" clicks "/Media/a.mov"
                    // with control held; "x:3" is taken whole, without a modifier.
                    const std::size_t colon = arg.rfind(':');
                    std::string id = arg;
                    Qt::KeyboardModifiers modifiers;
                    if (colon != std::string::npos && (arg.substr(colon) == ":ctrl" || arg.substr(colon) == ":shift")) {
                        modifiers = arg.substr(colon) == ":ctrl" ? Qt::ControlModifier : Qt::ShiftModifier;
                        id = arg.substr(0, colon);
                    }
                    interaction.selectMatch(id, modifiers);
                } else if (verb == "select-all") {
                    interaction.selectAllMatches();
                } else if (verb == "results") {
                    // The argument names a file whose top level is the array of paths itself,
                    // without a "files" key around it.
                    state.search().setUnifiedFileResults(filesOf(readJsonFile(arg)));
                } else if (verb == "appear") {
                    interaction.appeared();
                } else if (verb == "suggest") {
                    suggestions = tagSuggestionCandidates(state.search().searchText(), fixture.summaries);
                } else {
                    throw CommandError("unknown event " + text + " (key, click, select-all, results, appear, suggest)");
                }
                // Runs before the state is read back, so anything it changes is reported with the
                // event that caused it and not one step later.
                interaction.observe();
                std::vector<std::string> selected(state.search().selectedSearchMatchIDs().begin(),
                                                  state.search().selectedSearchMatchIDs().end());
                step["selected"] = selected;
                step["focused"] = optionalID(state.search().selectedSearchMatchID());
                step["anchor"] = optionalID(state.search().searchSelectionAnchorID());
                step["claim"] = interaction.responderClaim();
                // "open" appears only in steps that opened a match, and "navigation" inside it
                // only when the state holds a search navigation at that moment.
                if (interaction.openedMatchIDs().size() > openedBefore) {
                    Json open = {{"matchID", interaction.openedMatchIDs().back()}};
                    if (const auto& nav = state.search().searchNavigation()) {
                        Json entries = Json::array();
                        for (const SearchNavigationEntry& e : nav->entries)
                            entries.push_back({{"filePath", e.filePath},
                                               {"occurrenceID", optionalID(e.occurrenceID)},
                                               {"startSeconds", e.startSeconds ? Json(*e.startSeconds) : Json(nullptr)}});
                        open["navigation"] = {{"index", nav->index}, {"entries", entries}};
                    }
                    step["open"] = open;
                }
                step["view"] = presentation(snapshotOf(state, fixture), suggestions);
                steps.push_back(step);
            }
            out["steps"] = steps;
        }
        printJson(out);
        return 0;
    });

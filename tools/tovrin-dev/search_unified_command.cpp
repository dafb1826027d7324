// The unified results and the results gallery from outside: what a fixture
// of groups shows (search-ui unified, with replayed chips, toggles, focus,
// mode and section changes), and their shots in the ui gallery.
#include "Tovrin/appstate/search/search_state.h"
#include "command_registry.h"
#include "core_application.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/searchresults/model/match_row_text.h"
#include "Tovrin/searchresults/model/search_results_model.h"
#include "Tovrin/searchresults/model/unified_results.h"
#include "Tovrin/searchresults/search_result_panes.h"
#include "Tovrin/uikit/view_gallery.h"

#include "tests/support/app_state_services.h"

#include <cmath>
#include <filesystem>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

namespace unified_fixture {

// A missing key and a value of the wrong type give the same error. The contains check has to come
// first, because indexing a const Json with an absent key is undefined. The where argument is put
// in front of the message and is the path of the file being read.
std::string textOf(const Json& json, const char* key, const std::string& where) {
    if (!json.contains(key) || !json[key].is_string()) throw CommandError(where + ": \"" + key + "\" must be a text");
    return json[key].get<std::string>();
}

SearchMatchType kindOf(const std::string& raw, const std::string& where) {
    const auto kind = searchMatchTypeFromRaw(raw);
    if (!kind) throw CommandError(where + ": unknown kind " + raw);
    return *kind;
}

// Only an absent key gives the fallback. A null, a string or a number that isn't finite is an
// error, so a slip in a fixture doesn't pass as 0.
double secondsOf(const Json& json, const char* key, double fallback, const std::string& where) {
    if (!json.contains(key)) return fallback;
    if (!json[key].is_number() || !std::isfinite(json[key].get<double>()))
        throw CommandError(where + ": \"" + key + "\" must be a finite number");
    return json[key].get<double>();
}

// The fixture gives just the path, and the other names are cut from it: "/Media/Ferry.mov" yields
// the display name "Ferry.mov" and the directory "/Media". A file without hits is valid and has a
// match count of 0.
SearchResultFile fileOf(const Json& json, const std::string& where) {
    if (!json.is_object()) throw CommandError(where + ": every file is an object with a \"path\"");
    SearchResultFile file;
    file.filePath = textOf(json, "path", where);
    const std::filesystem::path path(file.filePath);
    file.displayName = path.filename().string();
    file.directoryPath = path.parent_path().string();
    const Json hits = json.value("hits", Json::array());
    if (!hits.is_array()) throw CommandError(where + ": \"hits\" must be an array");
    std::int64_t index = 0;
    for (const Json& h : hits) {
        if (!h.is_object()) throw CommandError(where + ": every hit is an object");
        SearchResultSegment hit;
        // The index is the hit's place in the array, counted from 0, so reordering hits in a
        // fixture renumbers them.
        hit.segmentIndex = index++;
        hit.startSeconds = secondsOf(h, "start", 0, where);
        // Without an end the hit has zero length: "start": 12 alone gives 12 to 12.
        hit.endSeconds = secondsOf(h, "end", hit.startSeconds, where);
        // The bytes \x01 and \x02 enclose the matched word within a snippet, so a fixture that
        // writes its own snippet has to include them to mark a match.
        hit.snippet = h.value("snippet", std::string("\x01") + "match" + "\x02");
        hit.isWholeFileTag = h.value("wholeFileTag", false);
        for (const Json& tag : h.value("tags", Json::array())) {
            if (!tag.is_string()) throw CommandError(where + ": \"tags\" must be texts");
            hit.matchedTags.push_back(tag.get<std::string>());
        }
        file.segmentHits.push_back(std::move(hit));
    }
    // Taken from the list and not from the fixture, so the count can't disagree with the hits.
    file.matchCount = std::int64_t(file.segmentHits.size());
    return file;
}

// Turns the "sections" array into groups in the order given. The match rows aren't read from the
// fixture but derived from the files by SearchState, so their identifiers, which "focused" and
// "selected" refer to, come from there.
std::vector<UnifiedGroup> groupsOf(const Json& json, const std::string& where) {
    if (!json.is_array()) throw CommandError(where + ": \"sections\" must be an array of groups");
    std::vector<UnifiedGroup> groups;
    for (const Json& g : json) {
        if (!g.is_object()) throw CommandError(where + ": every group is an object with a \"kind\"");
        UnifiedGroup group;
        group.section.type = kindOf(textOf(g, "kind", where), where);
        // A null status counts as none, the same as leaving the key out.
        if (g.contains("status") && !g["status"].is_null()) group.section.status = textOf(g, "status", where);
        for (const Json& f : g.value("files", Json::array())) group.section.results.push_back(fileOf(f, where));
        // Has to follow the loop over the files and the setting of the type, since the rows are
        // made from both. The predicate accepts each file, so it holds none back.
        group.matches =
            SearchState::searchMatchRows(group.section.results, SearchMatch::Channel::exact, group.section.type, {},
                                         [](const SearchResultFile&) { return true; });
        groups.push_back(std::move(group));
    }
    return groups;
}

BrowserMode modeOf(const std::string& raw) {
    const auto mode = fromRawValue<BrowserMode>(raw);
    if (!mode) throw CommandError("unknown mode " + raw + " (table, grid or gallery)");
    return *mode;
}

// Joins the rows of the displayed groups into one list, group after group. The matches are copied,
// so the result stays valid when the inputs change later.
std::vector<SearchMatch> displayedOf(const UnifiedResultsInputs& in) {
    std::vector<SearchMatch> out;
    for (const UnifiedGroup* group : unifiedDisplayedGroups(in))
        out.insert(out.end(), group->matches.begin(), group->matches.end());
    return out;
}

// displayedEmpty is derived from the other inputs and nothing updates it by itself. Call this
// after changing groups, filter or collapsed kinds, and before presentation reads the inputs.
void refreshDisplayed(UnifiedResultsInputs& in) { in.displayedEmpty = displayedOf(in).empty(); }

// Builds the whole report from the inputs without changing them, so two calls with equal inputs
// can be compared key by key. The "gallery" key appears only when the content is the gallery.
Json presentation(const UnifiedResultsInputs& in, bool playerReady) {
    Json out = Json::object();
    Json chips = Json::array();
    for (const UnifiedKindChip& chip : unifiedKindChips(in))
        chips.push_back({{"title", chip.text()}, {"count", chip.count ? Json(*chip.count) : Json(nullptr)},
                         {"selected", chip.selected}});
    out["chips"] = chips;
    const UnifiedNote note = unifiedMediaFilterNote(in);
    out["note"] = {{"kind", rawValue(note.kind)}, {"text", note.text}};
    const UnifiedContent content = unifiedContent(in);
    out["content"] = rawValue(content);
    Json rows = Json::array();
    for (const UnifiedRow& row : unifiedRows(in)) rows.push_back(row.id());
    out["rows"] = rows;
    Json headers = Json::array();
    for (const UnifiedGroup* group : unifiedDisplayedGroups(in)) {
        const UnifiedGroupHeader h = unifiedGroupHeader(in, *group);
        headers.push_back({{"id", unifiedHeaderRowID(h.type)}, {"title", h.title}, {"subtitle", optionalText(h.subtitle)},
                           {"count", h.count}, {"toggle", h.toggle.text}, {"value", h.toggle.value},
                           {"symbol", h.toggle.symbol}, {"identifier", h.identifier},
                           {"suggestions", h.showsSuggestions}});
    }
    out["headers"] = headers;
    // Tests the resolved content and not the browser mode, because gallery mode may resolve to
    // other content, and then there is nothing to preview.
    if (content == UnifiedContent::gallery) {
        const std::vector<SearchMatch> displayed = displayedOf(in);
        Json gallery = Json::object();
        // The result is null when there is nothing to preview. Otherwise it may point into
        // displayed, which is why that list is copied, not moved, into the snapshot below and
        // stays alive to the end of the block.
        const SearchMatch* previewed = galleryPreviewedMatch(displayed, in.focusedID);
        if (previewed) {
            // The preview target is worked out from a results snapshot, so the unified inputs are
            // carried over into one. Mode, rows and focus are set; the rest keeps its defaults.
            SearchResultsSnapshot s;
            s.browserMode = BrowserMode::gallery;
            s.displayed = displayed;
            s.focusedID = in.focusedID;
            const auto target = galleryPreviewTarget(s);
            // A ready player isn't enough: without a target there is nothing for it to play, so
            // the media is asked for as if no player were ready.
            const SearchGalleryMedia media = galleryPreviewMedia(*previewed, playerReady && target.has_value());
            const GalleryPlayLabel label = galleryPlayOrOpenLabel(*previewed);
            gallery["previewed"] = previewed->id();
            gallery["media"] = rawValue(media);
            // Three cases: a target with a position gives that position, a target without one
            // gives 0, and no target gives null. So 0 means playing from the start and null means
            // not playing at all.
            gallery["seekMs"] = target && target->positionMs ? Json(*target->positionMs) : Json(target ? Json(0) : Json(nullptr));
            gallery["button"] = {{"title", label.title}, {"symbol", label.symbol}};
        } else {
            // Here the media, seekMs and button keys are left out, but the filmstrip below is
            // still reported.
            gallery["previewed"] = nullptr;
        }
        Json strip = Json::array();
        for (const FilmstripEntry& e : galleryFilmstrip(in)) {
            Json entry = {{"kind", rawValue(e.kind)}, {"id", e.id}};
            if (e.kind == FilmstripEntry::Kind::item) entry["caption"] = galleryFilmstripCaption(e.match);
            if (e.kind == FilmstripEntry::Kind::sectionTitle) entry["title"] = e.title;
            if (e.kind == FilmstripEntry::Kind::groupToggle) {
                // The group pointer is followed only for toggle entries; the other kinds are
                // reported without touching it.
                const UnifiedGroupToggle t = unifiedGroupToggle(*e.group, e.collapsed);
                entry["count"] = e.count;
                entry["toggle"] = t.text;
                entry["value"] = t.value;
                entry["symbol"] = t.symbol;
                entry["identifier"] = t.identifier;
            }
            strip.push_back(entry);
        }
        gallery["filmstrip"] = strip;
        out["gallery"] = gallery;
    }
    return out;
}

// Player readiness isn't part of the unified inputs, so it goes back through the reference and is
// true unless the fixture says otherwise. Other optional keys that are absent leave a default.
UnifiedResultsInputs inputsOf(const Json& json, const std::string& where, bool& playerReady) {
    if (!json.is_object()) throw CommandError(where + ": expected an object");
    UnifiedResultsInputs in;
    in.groups = groupsOf(json.value("sections", Json::array()), where);
    // Null or absent means no filter, which the "chip all" event also brings about.
    if (json.contains("filter") && !json["filter"].is_null()) in.filter = kindOf(textOf(json, "filter", where), where);
    for (const Json& k : json.value("collapsed", Json::array())) {
        if (!k.is_string()) throw CommandError(where + ": \"collapsed\" must be kinds");
        in.collapsed.insert(kindOf(k.get<std::string>(), where));
    }
    if (json.contains("mode")) in.browserMode = modeOf(textOf(json, "mode", where));
    if (json.contains("text")) in.searchText = textOf(json, "text", where);
    in.hasMediaFilters = json.value("mediaFilters", false);
    if (json.contains("mediaFilterList")) in.activeMediaFilterList = textOf(json, "mediaFilterList", where);
    in.hiddenByMediaFilterAlone = json.value("hiddenByMediaFilterAlone", false);
    in.tagEmptyStateApplies = json.value("tagEmptyStateApplies", false);
    for (const Json& id : json.value("selected", Json::array())) {
        if (!id.is_string()) throw CommandError(where + ": \"selected\" must be match identifiers");
        in.selectedIDs.insert(id.get<std::string>());
    }
    // The identifier isn't looked up among the matches, so a fixture can focus one that doesn't
    // exist.
    if (json.contains("focused") && !json["focused"].is_null()) in.focusedID = textOf(json, "focused", where);
    playerReady = json.value("playerReady", true);
    // Comes last, because it needs the groups, the filter and the collapsed kinds in place.
    refreshDisplayed(in);
    return in;
}

}  // namespace unified_fixture

}  // namespace

TOVRIN_DEV_COMMAND(
    "search-ui unified",
    "The unified results over a fixture (--state FILE.json: sections [{kind, status, files [{path, hits [{start, end, "
    "wholeFileTag, tags}]}]}], filter, collapsed, mode, text, mediaFilters, mediaFilterList, hiddenByMediaFilterAlone, "
    "tagEmptyStateApplies, selected, focused, playerReady); --events FILE.json replays chip KIND|all, toggle KIND, "
    "focus ID, mode table|grid|gallery and sections FILE",
    {}, [](Arguments& a) {
        using namespace unified_fixture;
        if (!a.positional().empty()) throw CommandError("usage: search-ui unified --state FILE.json [--events EVENTS.json]");
        const std::optional<std::string> stateFile = a.value("state");
        if (!stateFile) throw CommandError("--state FILE.json is required");
        bool playerReady = true;
        UnifiedResultsInputs in = inputsOf(readJsonFile(*stateFile), *stateFile, playerReady);
        Json out = Json::object();
        // Taken before any event runs, as the state to compare the steps with. The "steps" key is
        // present only when --events is given.
        out["initial"] = presentation(in, playerReady);
        if (const auto eventsFile = a.value("events")) {
            Json steps = Json::array();
            // Events build on each other: they change the same inputs, and each step reports the
            // state after its own event.
            for (const EventText& event : readEventTexts(*eventsFile)) {
                const std::string& text = event.text;
                const std::string& verb = event.verb;
                const std::string& arg = event.argument;
                if (verb == "chip") {
                    // Only the filter goes. Groups that were collapsed stay so.
                    if (arg == "all") in.filter.reset();
                    else {
                        // Choosing a kind always shows its matches.
                        in.filter = kindOf(arg, *eventsFile);
                        in.collapsed.erase(*in.filter);
                    }
                } else if (verb == "toggle") {
                    const SearchMatchType kind = kindOf(arg, *eventsFile);
                    // erase returns how many entries it removed. A collapsed kind gives 1 and is
                    // now open; an open one gives 0 and is inserted. Two toggles of the same kind
                    // therefore restore the starting state.
                    if (!in.collapsed.erase(kind)) in.collapsed.insert(kind);
                } else if (verb == "focus") {
                    if (arg.empty()) throw CommandError(*eventsFile + ": focus needs a match identifier");
                    // Moves the focus alone; the selected identifiers stay as they were.
                    in.focusedID = arg;
                } else if (verb == "mode") {
                    in.browserMode = modeOf(arg);
                } else if (verb == "sections") {
                    if (arg.empty()) throw CommandError(*eventsFile + ": sections needs a file");
                    // Replaces the groups and nothing else. Filter, collapsed kinds, focus and
                    // selection carry over, so the focused identifier may name a match the new
                    // groups don't have.
                    in.groups = groupsOf(readJsonFile(arg), arg);
                } else {
                    throw CommandError(*eventsFile + ": unknown event " + text);
                }
                // Runs after each event, whichever it was, so that no branch has to remember it.
                refreshDisplayed(in);
                Json step = presentation(in, playerReady);
                step["event"] = text;
                steps.push_back(step);
            }
            out["steps"] = steps;
        }
        printJson(out);
        return 0;
    });

namespace {

namespace unified_shots {

// Makes one hit per start time, each 6 seconds long and with the same snippet and tags: starts
// {75, 125} give hits 0 and 1, at 75 to 81 and 125 to 131. Without starts the file has no hits, as
// for a match by file name.
SearchResultFile shotFile(const std::string& path, std::vector<double> starts, std::vector<std::string> tags = {}) {
    SearchResultFile file;
    file.filePath = path;
    file.displayName = std::filesystem::path(path).filename().string();
    file.directoryPath = std::filesystem::path(path).parent_path().string();
    std::int64_t index = 0;
    for (const double start : starts) {
        SearchResultSegment hit;
        hit.segmentIndex = index++;
        hit.startSeconds = start;
        hit.endSeconds = start + 6;
        // A hex escape takes in as many hex digits as follow it, so a marked word that begins with
        // a to f or a digit would be swallowed by \x01. Such a word needs the literal split after
        // the escape.
        hit.snippet = "we walked down to the \x01harbour\x02 before the ferry left";
        hit.matchedTags = tags;
        file.segmentHits.push_back(std::move(hit));
    }
    file.matchCount = std::int64_t(file.segmentHits.size());
    return file;
}

UnifiedGroup shotGroup(SearchMatchType type, std::vector<SearchResultFile> files,
                       std::optional<std::string> status = std::nullopt) {
    UnifiedGroup group;
    // The values go in by position, so they must follow the order of the section's members: type,
    // results, status.
    group.section = {type, std::move(files), std::move(status)};
    // Reads the results from the section, because files has been moved from by now and can't be
    // relied on.
    group.matches = SearchState::searchMatchRows(group.section.results, SearchMatch::Channel::exact, type, {},
                                                 [](const SearchResultFile&) { return true; });
    return group;
}

// The common starting point of the table, grid, collapsed and gallery shots, which differ from it
// only in mode and collapsed kinds. Changing a file or time here changes each of those shots.
UnifiedResultsInputs threeGroups(BrowserMode mode) {
    UnifiedResultsInputs in;
    in.searchText = "harbour";
    in.browserMode = mode;
    in.groups = {shotGroup(SearchMatchType::files, {shotFile("/Media/Harbour walk.mov", {}), shotFile("/Media/harbour.jpg", {})}),
                 shotGroup(SearchMatchType::tags, {shotFile("/Media/Ferry.mov", {12, 64}, {"Harbour"})}),
                 shotGroup(SearchMatchType::transcripts,
                           {shotFile("/Media/Interview.mov", {75, 125}), shotFile("/Media/Voice memo.m4a", {125})})};
    // Set by hand instead of through refreshDisplayed, so a shot that leaves no group displayed
    // has to set it itself.
    in.displayedEmpty = false;
    // Relies on the transcripts group being third and having at least one row. Focus and selection
    // name the same match, so the shot shows one highlighted result.
    in.focusedID = in.groups[2].matches[0].id();
    in.selectedIDs = {in.groups[2].matches[0].id()};
    return in;
}

// The app state is made through the fixture because the returned view is built on it: a local
// would be destroyed at the return, while the view is still to be shown.
std::unique_ptr<QWidget> shownUnified(ViewFixture& fixture, UnifiedResultsInputs in,
                                      std::vector<UserTagSummary> suggestions = {}) {
    auto& temporary = fixture.make<test::TemporaryAppState>();
    auto view = std::make_unique<TranscriptSearchResultsView>(*temporary.state);
    view->presentUnifiedFixture(std::move(in), std::move(suggestions));
    return view;
}

// Must stay above the entries. Objects at namespace scope in one source file are initialised in
// the order they are defined, and the entries read this size while they are being built.
const QSize kUnifiedSize(720, 520);

const ViewGalleryEntry kTable("search.unified.table", "Three groups in table mode: chips, headers and rows", kUnifiedSize,
                              [](ViewFixture& f) { return shownUnified(f, threeGroups(BrowserMode::table)); });

const ViewGalleryEntry kGrid("search.unified.grid", "Three groups in grid mode: headers over cards", kUnifiedSize,
                             [](ViewFixture& f) { return shownUnified(f, threeGroups(BrowserMode::grid)); });

const ViewGalleryEntry kTagsCollapsed("search.unified.tags-collapsed", "The Tags group collapsed to its header",
                                      kUnifiedSize, [](ViewFixture& f) {
                                          auto in = threeGroups(BrowserMode::table);
                                          // The only difference from the table shot. The focused
                                          // match is a transcript, so collapsing Tags doesn't hide
                                          // it.
                                          in.collapsed = {SearchMatchType::tags};
                                          return shownUnified(f, in);
                                      });

const ViewGalleryEntry kNoMatches("search.unified.no-matches", "Every group finished without results", kUnifiedSize,
                                  [](ViewFixture& f) {
                                      UnifiedResultsInputs in;
                                      in.searchText = "lighthouse";
                                      // Each kind gets a group with no files and no status, which
                                      // stands for a search that finished and found nothing; with
                                      // no groups at all, that couldn't be told.
                                      for (const SearchMatchType kind : kSearchMatchTypes) in.groups.push_back(shotGroup(kind, {}));
                                      return shownUnified(f, in);
                                  });

const ViewGalleryEntry kFilterNote("search.unified.filter-note", "A media filter leaves nothing: the note", kUnifiedSize,
                                   [](ViewFixture& f) {
                                       UnifiedResultsInputs in;
                                       in.searchText = "harbour";
                                       in.hasMediaFilters = true;
                                       in.activeMediaFilterList = "Images";
                                       // Two empty groups of different sorts: files finished
                                       // without results, while transcripts carries a status. The
                                       // text is SearchState's own constant, so the shot follows
                                       // its wording.
                                       in.groups = {
                                           shotGroup(SearchMatchType::files, {}),
                                           shotGroup(SearchMatchType::transcripts, {},
                                                     std::string(SearchState::kVisualSearchUnavailableStatus))};
                                       return shownUnified(f, in);
                                   });

const ViewGalleryEntry kTagsSuggestions("search.unified.tags-suggestions",
                                        "A tag query without tag matches: Did you mean in the Tags header", kUnifiedSize,
                                        [](ViewFixture& f) {
                                            UnifiedResultsInputs in;
                                            in.searchText = "tag:dogz";
                                            // The Tags group has to be present though empty, since
                                            // its header is where the suggestions go. They are
                                            // handed to the view separately and aren't part of the
                                            // inputs.
                                            in.groups = {shotGroup(SearchMatchType::tags, {})};
                                            UserTagSummary dogs;
                                            dogs.id = Uuid::random();
                                            dogs.name = "dogs";
                                            dogs.files = 4;
                                            return shownUnified(f, in, {dogs});
                                        });

// The counterpart of shownUnified for a plain results snapshot, with the app state kept in the
// fixture for the same reason.
std::unique_ptr<QWidget> shownGallery(ViewFixture& fixture, SearchResultsSnapshot s) {
    auto& temporary = fixture.make<test::TemporaryAppState>();
    auto view = std::make_unique<TranscriptSearchResultsView>(*temporary.state);
    view->presentFixture(std::move(s));
    return view;
}

// The focused index must be below the number of matches and isn't checked, so an empty list can't
// be used here.
SearchResultsSnapshot galleryOf(std::vector<SearchMatch> matches, std::size_t focused) {
    SearchResultsSnapshot s;
    s.searchText = "harbour";
    s.navigationApplies = true;
    s.browserMode = BrowserMode::gallery;
    s.displayed = std::move(matches);
    // Goes through s.displayed, since the parameter has been moved from. Marking each match
    // navigable lets the gallery step to any of them.
    for (const SearchMatch& m : s.displayed) s.navigableIDs.insert(m.id());
    s.focusedID = s.displayed[focused].id();
    // Copied from the focus, so the selection is exactly the previewed match.
    s.selectedIDs = {*s.focusedID};
    return s;
}

// Passes no match type, unlike shotGroup: these rows belong to a plain search and not to a group
// of one kind. The channel is what separates exact rows from related ones.
std::vector<SearchMatch> matchesOf(const SearchResultFile& file, SearchMatch::Channel channel) {
    return SearchState::searchMatchRows({file}, channel, std::nullopt, {},
                                        [](const SearchResultFile&) { return true; });
}

const ViewGalleryEntry kGalleryVideo("search.gallery.video", "The gallery previewing a video match", kUnifiedSize,
                                     [](ViewFixture& f) {
                                         return shownGallery(f, galleryOf(matchesOf(shotFile("/Media/Interview.mov", {75, 125}),
                                                                                    SearchMatch::Channel::exact), 0));
                                     });

const ViewGalleryEntry kGalleryAudio("search.gallery.audio", "An audio match: its picture and Play from 02:05",
                                     kUnifiedSize, [](ViewFixture& f) {
                                         // The hit at 125 seconds is the second, so index 1 below
                                         // previews it: 125 is 2 times 60 plus 5, the 02:05 of the
                                         // entry's title. Changing the times or the index means
                                         // changing the title too.
                                         auto m = matchesOf(shotFile("/Media/Voice memo.m4a", {30, 125}), SearchMatch::Channel::exact);
                                         return shownGallery(f, galleryOf(m, 1));
                                     });

const ViewGalleryEntry kGalleryExactRelated("search.gallery.exact-related",
                                            "Plain transcript search: Exact, a divider, Related", kUnifiedSize,
                                            [](ViewFixture& f) {
                                                auto m = matchesOf(shotFile("/Media/Interview.mov", {75, 125}), SearchMatch::Channel::exact);
                                                auto r = matchesOf(shotFile("/Media/Ferry.mov", {12}), SearchMatch::Channel::related);
                                                // The related rows go after the exact ones, so that
                                                // the channel changes once along the list and a
                                                // single divider parts them. Index 0 then stays an
                                                // exact match.
                                                m.insert(m.end(), r.begin(), r.end());
                                                return shownGallery(f, galleryOf(m, 0));
                                            });

const ViewGalleryEntry kGalleryUnified("search.gallery.unified", "Unified gallery with the Tags group collapsed",
                                       kUnifiedSize, [](ViewFixture& f) {
                                           // Starts from the same groups as the table shot, so the
                                           // collapsed Tags group can be compared between the two
                                           // layouts. The focused transcript match stays on
                                           // display and gives the gallery something to preview.
                                           auto in = threeGroups(BrowserMode::gallery);
                                           in.collapsed = {SearchMatchType::tags};
                                           return shownUnified(f, in);
                                       });

}  // namespace unified_shots

}  // namespace

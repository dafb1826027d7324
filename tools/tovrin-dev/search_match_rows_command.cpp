// The search match rows from outside: the texts of each match with the
// table's and grid's sections (search-ui rows), a drag replayed over fixture
// row rectangles with the current anchor and re-anchoring (search-ui drag),
// and the shots of the match table, grid and card.
#include "command_registry.h"
#include "core_application.h"

#include "Tovrin/searchresults/match_list_model.h"
#include "Tovrin/searchresults/model/match_frames.h"
#include "Tovrin/searchresults/model/match_row_frames.h"
#include "Tovrin/searchresults/model/match_row_text.h"
#include "Tovrin/searchresults/search_result_panes.h"
#include "Tovrin/uikit/view_gallery.h"

#include "tests/support/app_state_services.h"

#include <cmath>
#include <filesystem>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

namespace match_rows_json {

// An absent key and an explicit null both give the fallback, while an empty text is returned as it
// is. The contains test has to come first: reading a missing key of a const Json with [] is
// undefined. The where text opens the error message, so the user can find the entry.
std::string textAt(const Json& json, const char* key, const std::string& fallback, const std::string& where) {
    if (!json.contains(key) || json[key].is_null()) return fallback;
    if (!json[key].is_string()) throw CommandError(where + ": \"" + key + "\" must be a text");
    return json[key].get<std::string>();
}

// Stricter than textAt: only an absent key gives the fallback, and an explicit null is an error.
double numberAt(const Json& json, const char* key, double fallback, const std::string& where) {
    if (!json.contains(key)) return fallback;
    if (!json[key].is_number()) throw CommandError(where + ": \"" + key + "\" must be a number");
    const double value = json[key].get<double>();
    if (!std::isfinite(value)) throw CommandError(where + ": \"" + key + "\" must be finite");
    return value;
}

// {path, displayName?, directory?, channel?: exact|related, type? (with
// --unified), segment?: {index, start, end, snippet, tags, wholeFileTag}}
SearchMatch matchOf(const Json& json, bool unified, const std::string& where) {
    if (!json.is_object()) throw CommandError(where + ": every match is an object");
    SearchMatch match;
    // With an empty fallback, a missing, null or empty path all end in the same error below.
    match.file.filePath = textAt(json, "path", "", where);
    if (match.file.filePath.empty()) throw CommandError(where + ": \"path\" is required");
    // Read before the name and directory because it supplies their defaults: "/media/a/clip.mov"
    // alone gives "clip.mov" and "/media/a".
    const std::filesystem::path path(match.file.filePath);
    match.file.displayName = textAt(json, "displayName", path.filename().string(), where);
    match.file.directoryPath = textAt(json, "directory", path.parent_path().string(), where);
    const std::string channel = textAt(json, "channel", "exact", where);
    if (channel != "exact" && channel != "related")
        throw CommandError(where + ": \"channel\" is exact or related, not " + channel);
    // Only two names get past the check above, so whatever is not related is exact.
    match.channel = channel == "related" ? SearchMatch::Channel::related : SearchMatch::Channel::exact;
    // Without a segment, match.hit stays empty, which also changes the default type further down.
    if (json.contains("segment") && !json["segment"].is_null()) {
        const Json& s = json["segment"];
        if (!s.is_object()) throw CommandError(where + ": \"segment\" must be an object");
        SearchResultSegment hit;
        // Checked before reading because the JSON library would convert a number such as 2.5 to 2
        // without complaint.
        if (s.contains("index") && !s["index"].is_number_integer())
            throw CommandError(where + ": \"segment.index\" must be a whole number");
        hit.segmentIndex = s.value("index", std::int64_t(0));
        hit.startSeconds = numberAt(s, "start", 0, where);
        // A missing end takes the start just read, giving a span of zero length: start 75 alone
        // becomes 75 to 75.
        hit.endSeconds = numberAt(s, "end", hit.startSeconds, where);
        hit.snippet = textAt(s, "snippet", "", where);
        if (s.contains("tags")) {
            if (!s["tags"].is_array()) throw CommandError(where + ": \"segment.tags\" must be an array of texts");
            for (const Json& tag : s["tags"]) {
                if (!tag.is_string()) throw CommandError(where + ": \"segment.tags\" must be an array of texts");
                hit.matchedTags.push_back(tag.get<std::string>());
            }
        }
        // Without this test, value() would throw the library's own type error, which does not name
        // the file and match.
        if (s.contains("wholeFileTag") && !s["wholeFileTag"].is_boolean())
            throw CommandError(where + ": \"segment.wholeFileTag\" must be true or false");
        hit.isWholeFileTag = s.value("wholeFileTag", false);
        match.hit = std::move(hit);
    }
    if (unified) {
        // Depends on the segment having been read: a match with a hit defaults to transcripts, one
        // without to files.
        const std::string fallback = match.hit ? "transcripts" : "files";
        const std::string raw = textAt(json, "type", fallback, where);
        const auto type = searchMatchTypeFromRaw(raw);
        if (!type) throw CommandError(where + ": unknown type " + raw + " (files, tags, transcripts, visual)");
        // Set for unified search only. Otherwise the type stays unset, and a "type" in the input
        // is not even looked at.
        match.type = type;
    }
    return match;
}

// Matches are numbered from 0 in error messages, so the second entry is "FILE match 1". The first
// bad entry stops the whole read.
std::vector<SearchMatch> matchesOf(const Json& json, bool unified, const std::string& file) {
    if (!json.is_array()) throw CommandError(file + ": expected an array of matches");
    std::vector<SearchMatch> matches;
    for (std::size_t i = 0; i < json.size(); ++i)
        matches.push_back(matchOf(json[i], unified, file + " match " + std::to_string(i)));
    return matches;
}

// Flattens the rows in display order, each becoming an object with one key. sectionTitle is
// dereferenced only for rows that say they are sections.
Json layoutJson(const std::vector<MatchListRow>& rows) {
    Json out = Json::array();
    for (const MatchListRow& row : rows)
        out.push_back(row.isSection() ? Json{{"section", *row.sectionTitle}} : Json{{"match", row.match.id()}});
    return out;
}

// Takes exactly four finite numbers. x and y may be negative and a size may be zero, but a
// negative width or height is refused.
QRectF frameOf(const Json& json, const std::string& where) {
    if (!json.is_array() || json.size() != 4)
        throw CommandError(where + ": a frame is [x, y, width, height]");
    double v[4];
    for (int i = 0; i < 4; ++i) {
        if (!json[i].is_number()) throw CommandError(where + ": a frame is [x, y, width, height]");
        v[i] = json[i].get<double>();
        if (!std::isfinite(v[i])) throw CommandError(where + ": frame values must be finite");
    }
    if (v[2] < 0 || v[3] < 0) throw CommandError(where + ": a frame's width and height are not negative");
    return QRectF(v[0], v[1], v[2], v[3]);
}

// [{id, frame: [x, y, w, h] | null}] in order: the ids, and the frames of
// the rows that have one.
void rowsOf(const Json& json, const std::string& where, std::vector<std::string>& ids, ResultRowFrames& frames) {
    if (!json.is_array()) throw CommandError(where + ": \"rows\" must be an array of {id, frame}");
    for (const Json& row : json) {
        if (!row.is_object()) throw CommandError(where + ": every row is an object {id, frame}");
        const std::string id = textAt(row, "id", "", where);
        if (id.empty()) throw CommandError(where + ": every row needs an \"id\"");
        // Adds to whatever the caller passes, so both containers should start empty. The order of
        // ids is the order of the rows, and a row without a frame is still listed. An id that
        // occurs twice stays twice in ids but has one entry in frames, the last one given.
        ids.push_back(id);
        if (row.contains("frame") && !row["frame"].is_null()) frames[id] = frameOf(row["frame"], where + " row " + id);
    }
}

Json anchorJson(const std::optional<RowAnchor>& anchor) {
    if (!anchor) return nullptr;
    return {{"id", anchor->id}, {"x", anchor->point.x()}, {"y", anchor->point.y()}};
}

// A missing key means an empty set, but an explicit null is an error. Repeated ids collapse into
// one.
std::set<std::string> idSet(const Json& json, const char* key, const std::string& where) {
    std::set<std::string> out;
    if (!json.contains(key)) return out;
    if (!json[key].is_array()) throw CommandError(where + ": \"" + key + "\" must be an array of ids");
    for (const Json& id : json[key]) {
        if (!id.is_string()) throw CommandError(where + ": \"" + key + "\" must be an array of ids");
        out.insert(id.get<std::string>());
    }
    return out;
}

}  // namespace match_rows_json

}  // namespace

TOVRIN_DEV_COMMAND(
    "search-ui rows",
    "Each match's time label, title with its highlighted runs (UTF-16 start, length), subtitle, help, related "
    "marker, picture time and identifier, and the table's and grid's sections: --matches FILE.json [--unified]",
    {"unified"}, [](Arguments& a) {
        using namespace match_rows_json;
        if (!a.positional().empty()) throw CommandError("usage: search-ui rows --matches FILE.json [--unified]");
        const std::string file = a.required("matches");
        const bool unified = a.has("unified");
        // The whole file is checked before anything is printed, so a bad match gives an error and
        // no partial output.
        const std::vector<SearchMatch> matches = matchesOf(readJsonFile(file), unified, file);
        Json rows = Json::array();
        for (const SearchMatch& match : matches) {
            const AttributedText title = matchTitle(match);
            // An array from the start, so a title without highlights prints [] and not null.
            Json runs = Json::array();
            for (const AttributedText::Run& run : title.highlights) runs.push_back({{"start", run.start}, {"length", run.length}});
            rows.push_back({{"id", match.id()},
                            {"timeLabel", optionalText(matchTimeLabel(match))},
                            {"title", {{"text", title.text.toStdString()}, {"highlights", runs}}},
                            {"subtitle", matchSubtitle(match)},
                            {"help", matchActionHelp(match)},
                            {"related", matchShowsRelatedMarker(match)},
                            {"pictureSeconds", matchPictureSeconds(match)},
                            {"identifier", matchAccessibilityIdentifier(match)},
                            {"tags", matchTags(match)},
                            {"accessibleText", matchAccessibleText(match)}});
        }
        // Unified search has no related list of its own: every match is exact there.
        const std::vector<MatchListRow> layout =
            unified ? matchListRows(matches, {}) : matchListRows(matches);
        // Table and grid are printed from the same layout, so the two keys hold equal lists.
        printJson({{"matches", rows}, {"table", layoutJson(layout)}, {"grid", layoutJson(layout)}});
        return 0;
    });

// Runs in one of two modes over the same rows file. With --anchor it prints the current anchor,
// plus the re-anchoring if the file has a "next", and returns before the events are asked for.
// Otherwise it replays the events in order and prints one step for each.
TOVRIN_DEV_COMMAND(
    "search-ui drag",
    "Replay press/move/release over fixture rows (--rows FILE.json: {rows: [{id, frame}], selected?}) in a viewport "
    "--viewport H [--ctrl] --events FILE.json ([{type, x, y}]): selection, anchor, focus, scroll and claim after "
    "each; --anchor: {rows, focused?, layout, disclosureAnchor?, next: {rows, layout}} gives the current anchor and "
    "the re-anchoring",
    {"ctrl", "anchor"}, [](Arguments& a) {
        using namespace match_rows_json;
        if (!a.positional().empty())
            throw CommandError("usage: search-ui drag --rows FILE.json --viewport H [--ctrl] --events EVENTS.json | --anchor");
        const std::string file = a.required("rows");
        const std::optional<double> viewport = a.optionalDouble("viewport");
        // Needed in both modes. Infinity and NaN are refused along with negative heights; zero is
        // accepted.
        if (!viewport || !std::isfinite(*viewport) || *viewport < 0)
            throw CommandError("--viewport H is required: the visible height, 0 or more");
        Json fixture = readJsonFile(file);
        // Wraps a bare array so that the code below deals with one shape. Such a file has no place
        // for a selection, a focus or a next layout.
        if (fixture.is_array()) fixture = Json{{"rows", fixture}};
        if (!fixture.is_object()) throw CommandError(file + ": expected {rows: [...]} or an array of rows");
        std::vector<std::string> ids;
        ResultRowFrames frames;
        // A missing "rows" counts as an empty list and is not an error.
        rowsOf(fixture.value("rows", Json::array()), file, ids, frames);

        if (a.has("anchor")) {
            const std::optional<std::string> focused =
                fixture.contains("focused") ? std::optional(textAt(fixture, "focused", "", file)) : std::nullopt;
            // Treats all listed rows as navigable, including those without a frame.
            const std::set<std::string> navigable(ids.begin(), ids.end());
            Json out = {{"currentAnchor", anchorJson(currentRowAnchor(frames, navigable, focused, *viewport))}};
            if (fixture.contains("next")) {
                const Json& next = fixture["next"];
                if (!next.is_object()) throw CommandError(file + ": \"next\" must be {rows, layout}");
                // Holds the state before the layout change: the frames, the ids in order and the
                // layout's name. The disclosure anchor stays empty unless the file gives one, and
                // "next" describes the state after the change.
                ResultsLayoutMemory memory{frames, ids, textAt(fixture, "layout", "", file), std::nullopt};
                if (fixture.contains("disclosureAnchor") && !fixture["disclosureAnchor"].is_null()) {
                    const Json& d = fixture["disclosureAnchor"];
                    if (!d.is_object()) throw CommandError(file + ": \"disclosureAnchor\" must be {id, y}");
                    // Only id and y are read; x is fixed at 0.
                    memory.disclosureAnchor = RowAnchor{textAt(d, "id", "", file), QPointF(0, numberAt(d, "y", 0, file))};
                }
                std::vector<std::string> nextIDs;
                ResultRowFrames nextFrames;
                rowsOf(next.value("rows", Json::array()), file + " next", nextIDs, nextFrames);
                // Focus and viewport height are those of the first layout, so only the rows, their
                // frames and the layout name differ between before and after.
                const auto restored = reanchorAfterLayout(memory, nextFrames, nextIDs, textAt(next, "layout", "", file),
                                                          focused, *viewport);
                // Prints null when no anchor results.
                out["reanchor"] = anchorJson(restored);
            }
            printJson(out);
            return 0;
        }

        const std::string eventsFile = a.required("events");
        const Json events = readJsonFile(eventsFile);
        if (!events.is_array()) throw CommandError(eventsFile + ": expected an array of {type, x, y}");
        const bool ctrl = a.has("ctrl");
        // The fixture's selection is the starting point. Anchor and focus start empty and stay so
        // until a drag step delivers a selection.
        std::set<std::string> selected = idSet(fixture, "selected", file);
        std::optional<std::string> anchor, focus;
        // Set from a press until its release. Moves while it is empty change nothing but are still
        // recorded as steps.
        std::optional<QPointF> press;
        bool dragging = false;
        // Counts the releases for which drag.end() returned true. It never goes back, so a step
        // whose claim is higher than the one before marks the end of a drag.
        std::int64_t claim = 0;
        MatchDragState drag;
        Json steps = Json::array();
        for (const Json& event : events) {
            if (!event.is_object()) throw CommandError(eventsFile + ": every event is {type, x, y}");
            const std::string type = textAt(event, "type", "", eventsFile);
            const QPointF at(numberAt(event, "x", 0, eventsFile), numberAt(event, "y", 0, eventsFile));
            // Declared inside the loop so that each step reports only the scroll its own event
            // asked for.
            std::optional<std::string> scroll;
            if (type == "press") {
                // Ends a drag left open by a press without a release. The result is ignored, so
                // this does not raise the claim.
                drag.end();
                press = at;
                dragging = false;
            } else if (type == "move") {
                if (press) {
                    const QPointF moved = at - *press;
                    // Straight-line distance from the press point: a move by (3, 2) is about 3.6
                    // and does nothing, (3, 3) is about 4.2 and starts the drag. Once set, the
                    // flag stays on until the next press, so moving back near the start continues
                    // the drag.
                    if (std::hypot(moved.x(), moved.y()) >= 4) dragging = true;
                    if (dragging) {
                        // The press point stays the same through the whole drag, while the
                        // selection passed in is the one earlier steps left behind. The row
                        // records are rebuilt from frames that do not change, so a requested
                        // scroll is reported but never moves the rows.
                        const MatchDragStep step =
                            drag.change(matchRowRecords(ids, frames), ids, *press, at, ctrl, selected, *viewport);
                        scroll = step.scrollTo;
                        // A step without a selection leaves all three values as they were; one
                        // with a selection replaces them together.
                        if (step.selection) {
                            selected = step.selection->selected;
                            anchor = step.selection->anchor;
                            focus = step.selection->focus;
                        }
                    }
                }
            } else if (type == "release") {
                // Later moves are ignored until the next press, which also clears the dragging
                // flag.
                press.reset();
                if (drag.end()) ++claim;
            } else {
                throw CommandError(eventsFile + ": unknown event type " + type + " (press, move, release)");
            }
            // Written for each event, including moves that had no effect, so steps and events line
            // up one to one. The selection comes from a std::set and is therefore listed in sorted
            // order, not row order.
            steps.push_back({{"event", type}, {"x", at.x()}, {"y", at.y()},
                             {"selected", std::vector<std::string>(selected.begin(), selected.end())},
                             {"anchor", optionalText(anchor)}, {"focus", optionalText(focus)},
                             {"scroll", optionalText(scroll)}, {"claim", claim}});
        }
        // Printed after the loop, so an unknown event type produces an error and no steps.
        printJson(steps);
        return 0;
    });

namespace {

namespace match_rows_shots {

// Builds a match with a hit in each case, which the card entry at the end relies on. Spans last 6
// seconds, so a start of 75 ends at 81.
SearchMatch videoMatch(const std::string& name, std::int64_t index, double start, const std::string& snippet,
                       SearchMatch::Channel channel = SearchMatch::Channel::exact, std::vector<std::string> tags = {}) {
    SearchMatch match;
    match.file.filePath = "/home/me/Videos/" + name;
    match.file.displayName = name;
    match.file.directoryPath = "/home/me/Videos";
    SearchResultSegment hit;
    hit.segmentIndex = index;
    hit.startSeconds = start;
    hit.endSeconds = start + 6;
    hit.snippet = snippet;
    hit.matchedTags = std::move(tags);
    match.hit = hit;
    match.channel = channel;
    return match;
}

std::vector<SearchMatch> exactMatches() {
    // Other entries pick from this list by position, so its order and its length of four matter.
    // The first two are different segments of one file, and the start times cover under a minute
    // (12), minutes (75 is 01:15) and over an hour (3723 is 1 hour, 2 minutes, 3 seconds).
    return {videoMatch("interview.mov", 3, 75, "we walked down to the \x01harbour\x02 at dawn", SearchMatch::Channel::exact,
                       {"Interview", "Berlin"}),
            videoMatch("interview.mov", 9, 412, "the \x01harbour\x02 master kept a log of every boat"),
            videoMatch("ferry crossing.mp4", 1, 3723, "fog over the \x01harbour\x02 again"),
            videoMatch("notes.m4a", 0, 12, "call about the \x01harbour\x02 permit")};
}

std::vector<SearchMatch> relatedMatches() {
    // These snippets contain no \x01 and \x02 marks, unlike the exact ones, so there is no marked
    // word in them.
    return {videoMatch("docks at night.mov", 4, 96, "boats tied up along the quay", SearchMatch::Channel::related),
            videoMatch("market.mov", 2, 30, "fishermen selling the morning catch", SearchMatch::Channel::related,
                       {"Market"})};
}

std::unique_ptr<QWidget> shown(ViewFixture& fixture, std::vector<SearchMatch> displayed, BrowserMode mode,
                               std::set<std::string> selected = {}, std::optional<std::string> focused = {}) {
    // Made through the fixture because the view is built on this state and is returned from here,
    // so a local would be gone before the view is shown.
    auto& temporary = fixture.make<test::TemporaryAppState>();
    auto view = std::make_unique<TranscriptSearchResultsView>(*temporary.state);
    SearchResultsSnapshot s;
    s.searchText = "harbour";
    s.navigationApplies = true;
    s.browserMode = mode;
    // Must run before displayed is moved into the snapshot on the next line; after that the vector
    // can no longer be relied on to hold the matches.
    for (const SearchMatch& match : displayed) s.navigableIDs.insert(match.id());
    s.displayed = std::move(displayed);
    s.selectedIDs = std::move(selected);
    s.focusedID = std::move(focused);
    // The snapshot is handed over complete, so no search has to run to fill the view.
    view->presentFixture(std::move(s));
    return view;
}

// Keeps a's matches at their positions and puts b's after them, so callers can work out an index
// from the length of a.
std::vector<SearchMatch> joined(std::vector<SearchMatch> a, const std::vector<SearchMatch>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const QSize kTableSize(720, 480);
const QSize kGridSize(760, 560);

const ViewGalleryEntry kTableExact("search.table.exact", "Exact transcript matches only: rows without section titles",
                                   kTableSize, [](ViewFixture& f) { return shown(f, exactMatches(), BrowserMode::table); });

const ViewGalleryEntry kTableExactRelated("search.table.exact-related",
                                          "Related matches after the exact ones: the Exact and Related titles",
                                          kTableSize, [](ViewFixture& f) {
                                              return shown(f, joined(exactMatches(), relatedMatches()), BrowserMode::table);
                                          });

const ViewGalleryEntry kTableRelatedOnly("search.table.related-only", "Only related matches: the Related title alone",
                                         kTableSize, [](ViewFixture& f) { return shown(f, relatedMatches(), BrowserMode::table); });

const ViewGalleryEntry kTableSelectedFocused(
    "search.table.selected-focused", "Two selected rows with their checkmarks, the second focused (outlined)",
    kTableSize, [](ViewFixture& f) {
        const std::vector<SearchMatch> matches = exactMatches();
        // matches is const and copied into the call on purpose: arguments are evaluated in no
        // fixed order, so moving it here could empty it before the ids are read.
        return shown(f, matches, BrowserMode::table, {matches[0].id(), matches[1].id()}, matches[1].id());
    });

const ViewGalleryEntry kGridExact("search.grid.exact", "The match grid with exact matches only: cards, no titles",
                                  kGridSize, [](ViewFixture& f) { return shown(f, exactMatches(), BrowserMode::grid); });

// Snippets whose match comes late: the card's two lines and the row's one
// begin shortly before it rather than cutting it off.
std::vector<SearchMatch> lateMatches() {
    // The marked word stands at the very end of each snippet, beyond what the start of the title
    // can show. The second marks "windmill" although the snapshot's search text is "harbour".
    return {videoMatch("walk.mov", 5, 140,
                       "we walked down past the old customs house and the fish market and the ferry landing to "
                       "the \x01harbour\x02 at dawn"),
            videoMatch("walk.mov", 8, 260,
                       "after the market we stopped by the bakery on the corner and talked about the weather and the "
                       "\x01windmill\x02")};
}

const ViewGalleryEntry kGridLate("search.grid.late-match",
                                 "Cards whose match lies past their two lines: each title starts shortly before it",
                                 kGridSize, [](ViewFixture& f) {
                                     // The exact matches come first with their marks near the
                                     // start, so ordinary titles and shifted ones appear in the
                                     // same shot.
                                     return shown(f, joined(exactMatches(), lateMatches()), BrowserMode::grid);
                                 });
const ViewGalleryEntry kTableLate("search.table.late-match",
                                  "Rows whose match lies past their one line: each title starts shortly before it",
                                  kTableSize, [](ViewFixture& f) {
                                      return shown(f, joined(exactMatches(), lateMatches()), BrowserMode::table);
                                  });

const ViewGalleryEntry kGridSections("search.grid.sections",
                                     "The grid with exact and related matches: an Exact and a Related section",
                                     kGridSize, [](ViewFixture& f) {
                                         // Index 4 is the first related match, since the exact
                                         // ones take 0 to 3. Adding an exact match would move the
                                         // selection and the focus to an exact card.
                                         const auto matches = joined(exactMatches(), relatedMatches());
                                         return shown(f, matches, BrowserMode::grid, {matches[4].id()}, matches[4].id());
                                     });

const ViewGalleryEntry kCardTimeBadge("search.card.time-badge",
                                      "Cards with the time badge over the picture (01:15, 06:52) and one without "
                                      "(a document match)",
                                      QSize(720, 340), [](ViewFixture& f) {
                                          std::vector<SearchMatch> matches = exactMatches();
                                          // Keeps the starts 75 and 412, shown as 01:15 and 06:52.
                                          // The third element is only a slot that the document
                                          // replaces below.
                                          matches.resize(3);
                                          // A copy of the first match, so it keeps that hit with
                                          // its start of 75; a card without a badge is thus not
                                          // due to a missing time.
                                          SearchMatch document = matches[0];
                                          document.file.filePath = "/home/me/Documents/harbour plan.pdf";
                                          document.file.displayName = "harbour plan.pdf";
                                          document.file.directoryPath = "/home/me/Documents";
                                          // Drops the copied "Interview" and "Berlin" tags, which
                                          // would otherwise show on the document's card too. The
                                          // hit can be dereferenced because videoMatch sets it
                                          // each time.
                                          document.hit->matchedTags.clear();
                                          matches[2] = document;
                                          return shown(f, matches, BrowserMode::grid, {matches[0].id()});
                                      });

}  // namespace match_rows_shots

}  // namespace

// The search selection bar from outside: the evidence log's exact bytes for
// given entries, the bar's values over a fixture selection (summary,
// destination identity, controls, menus, copies, tag selections, a row's
// context menu), and the shots of the bar in its styles and states.
#include "Tovrin/appstate/search/search_state.h"
#include "command_registry.h"
#include "core_application.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/design/design.h"
#include "Tovrin/files/document_kind.h"
#include "Tovrin/searchevidence/search_evidence.h"
#include "Tovrin/searchresults/search_result_panes.h"
#include "Tovrin/searchresults/search_selection_bar.h"
#include "Tovrin/searchresults/selection_action_bar.h"
#include "Tovrin/searchresults/selectionmodel/search_selection_actions.h"
#include "Tovrin/uikit/view_gallery.h"

#include "tests/support/app_state_services.h"
#include "tests/support/recording_search_selection_exports.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>
#include <iostream>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

namespace search_selection_dev {

// Only a missing key gives the fallback. A key that is present must hold a text, so null is an
// error and an empty text is returned as it is.
std::string text(const Json& json, const char* key, const std::string& fallback = "") {
    if (!json.contains(key)) return fallback;
    if (!json[key].is_string()) throw CommandError(std::string("\"") + key + "\" must be a text");
    return json[key].get<std::string>();
}

// Takes whole and fractional numbers alike and returns a double, so callers that need an integer
// convert it themselves.
double number(const Json& json, const char* key, double fallback = 0) {
    if (!json.contains(key)) return fallback;
    if (!json[key].is_number()) throw CommandError(std::string("\"") + key + "\" must be a number");
    return json[key].get<double>();
}

// A row without a channel counts as Exact. An empty text isn't treated as missing: it goes through
// the lookup like any other name.
SearchEvidenceEntry::Channel channelOf(const Json& json) {
    const std::string raw = text(json, "channel", "Exact");
    const auto channel = searchEvidenceChannelFromRaw(raw);
    if (!channel) throw CommandError("unknown channel " + raw + " (Exact, Related)");
    return *channel;
}

// The file name is passed in for the error messages alone. A row's missing fields become empty
// texts and 0 seconds, so {} is a valid entry on the Exact channel.
std::vector<SearchEvidenceEntry> entriesOf(const Json& rows, const std::string& file) {
    if (!rows.is_array()) throw CommandError(file + ": expected an array of entries");
    std::vector<SearchEvidenceEntry> entries;
    for (const Json& row : rows) {
        if (!row.is_object()) throw CommandError(file + ": every entry is an object");
        // The values are matched to the members of SearchEvidenceEntry by position, so their order
        // here must follow the order of that type.
        entries.push_back({channelOf(row), text(row, "fileName"), text(row, "folderPath"), number(row, "startSeconds"),
                           number(row, "endSeconds"), text(row, "text")});
    }
    return entries;
}

// {"path", "duration", "segment", "start", "end", "snippet", "text", "channel", "type"}:
// a hit when "start" is given.
SearchMatch matchOf(const Json& row) {
    if (!row.is_object()) throw CommandError("every match is an object");
    SearchMatch match;
    match.file.filePath = text(row, "path");
    // One test covers both a missing "path" and an empty one, since text() gives "" for the first.
    if (match.file.filePath.empty()) throw CommandError("every match needs a \"path\"");
    // "/Media/a.mov" gives the name "a.mov" and the folder "/Media", so a fixture needs to state
    // the path alone.
    const std::filesystem::path path(match.file.filePath);
    match.file.displayName = path.filename().string();
    match.file.directoryPath = path.parent_path().string();
    match.file.durationSeconds = number(row, "duration");
    // The presence of the key decides, not its value: "start": 0 is a hit at the very beginning,
    // and a row without "start" is a match for the file as a whole. Segment, end, snippet and text
    // are ignored in that case.
    if (row.contains("start")) {
        SearchResultSegment hit;
        // Read as a double and cut to a whole number: 3 stays 3, and 3.7 would become 3.
        hit.segmentIndex = std::int64_t(number(row, "segment"));
        hit.startSeconds = number(row, "start");
        // Without "end" the hit ends where it starts, which makes its length zero.
        hit.endSeconds = number(row, "end", hit.startSeconds);
        hit.snippet = text(row, "snippet");
        // Assigned only when given, whereas snippet falls back to an empty text, so a hit without
        // "text" keeps the member's default.
        if (row.contains("text")) hit.text = text(row, "text");
        hit.hasTranscriptContext = true;
        match.hit = hit;
    }
    // Evidence entries and matches each have a channel enum of their own, so the value read by
    // channelOf has to be translated.
    match.channel = channelOf(row) == SearchEvidenceEntry::Channel::related ? SearchMatch::Channel::related
                                                                            : SearchMatch::Channel::exact;
    // Without a "type", or with an empty one, the match keeps its default type; an unknown name
    // throws.
    if (const std::string type = text(row, "type"); !type.empty()) {
        const auto parsed = searchMatchTypeFromRaw(type);
        if (!parsed) throw CommandError("unknown type " + type);
        match.type = *parsed;
    }
    return match;
}

// Dividers become the text "---" and other items objects, so the grouping of a menu shows in the
// output. An item without an identifier prints null, which sets it apart from one with a name.
Json menuJson(const std::vector<SearchMenuItem>& items) {
    Json out = Json::array();
    for (const SearchMenuItem& item : items)
        out.push_back(item.action == SearchMenuAction::divider
                          ? Json("---")
                          : Json({{"title", item.title},
                                  {"identifier", item.identifier.empty() ? Json(nullptr) : Json(item.identifier)}}));
    return out;
}

// Empty title, label, symbol and identifier print as null, which shows for instance that a control
// has a symbol but no title. The help text is printed as it is, even when empty.
Json controlsJson(const std::vector<SearchSelectionControl>& controls) {
    Json out = Json::array();
    for (const SearchSelectionControl& c : controls)
        out.push_back({{"title", c.title.empty() ? Json(nullptr) : Json(c.title)},
                       {"label", c.accessibleName.empty() ? Json(nullptr) : Json(c.accessibleName)},
                       {"symbol", c.symbol.empty() ? Json(nullptr) : Json(c.symbol)},
                       {"identifier", c.identifier.empty() ? Json(nullptr) : Json(c.identifier)},
                       {"enabled", c.enabled},
                       {"help", c.help}});
    return out;
}

}  // namespace search_selection_dev

}  // namespace

// Prints the log itself and not JSON, so that the output can be compared byte for byte with an
// expected file. Errors are thrown before the first byte is written.
TOVRIN_DEV_COMMAND(
    "search-ui evidence",
    "The evidence log's exact bytes on stdout for --entries FILE.json (channel \"Exact\"/\"Related\", fileName, "
    "folderPath, startSeconds, endSeconds, text) in --format csv|md; the report's --query, --folder and --time "
    "(ISO 8601, now when absent)",
    {}, [](Arguments& a) {
        using namespace search_selection_dev;
        if (!a.positional().empty()) throw CommandError("usage: search-ui evidence --entries FILE.json --format csv|md");
        const std::string file = a.required("entries");
        const std::string format = a.required("format");
        // Checked before the entries are read, so a wrong format is reported even when the file is
        // bad as well.
        if (format != "csv" && format != "md") throw CommandError("unknown format " + format + " (csv, md)");
        const std::vector<SearchEvidenceEntry> entries = entriesOf(readJsonFile(file), file);
        std::string bytes;
        if (format == "csv") {
            bytes = searchEvidenceCSV(entries);
        } else {
            // The clock is read only for the Markdown report, and --time replaces it, which a
            // repeatable output needs. The CSV branch doesn't look at --time, --query or --folder,
            // so an invalid time goes unnoticed there.
            QDateTime time = QDateTime::currentDateTimeUtc();
            if (const auto given = a.value("time")) {
                // A text that doesn't parse gives an invalid QDateTime instead of an exception,
                // hence the test that follows.
                time = QDateTime::fromString(QString::fromStdString(*given), Qt::ISODate);
                if (!time.isValid()) throw CommandError("--time needs an ISO 8601 date and time: " + *given);
            }
            bytes = searchEvidenceMarkdown(entries, a.value("query").value_or(""), a.value("folder").value_or(""), time);
        }
        // Unformatted output of exactly size() bytes; no newline is added at the end, as that
        // would no longer be the log's own content.
        std::cout.write(bytes.data(), std::streamsize(bytes.size()));
        std::cout.flush();
        return 0;
    });

// Works out the bar's values by calling the same kind of plain functions one by one, without
// making a widget. All of them start from the fixture's rows, the selected ids and the padding.
TOVRIN_DEV_COMMAND(
    "search-ui selection",
    "The search selection bar over --state FILE.json ({\"matches\": [{path, duration, segment, start, end, snippet, "
    "text, channel, type}], \"selected\": [ids], \"unified\": false, \"visualSearch\": false}): title, detail, "
    "destination identity, controls, More Actions, Copy Text, Copy Quote, Tags… and with --context ID that row's menu; "
    "--padding S (0.5 when absent)",
    {}, [](Arguments& a) {
        using namespace search_selection_dev;
        if (!a.positional().empty()) throw CommandError("usage: search-ui selection --state FILE.json [--padding S] [--context ID]");
        const std::string file = a.required("state");
        const Json fixture = readJsonFile(file);
        if (!fixture.is_object()) throw CommandError(file + ": expected an object");
        const double padding = a.optionalDouble("padding").value_or(0.5);
        // The test for finite values is needed because NaN < 0 is false, so NaN would otherwise
        // get through.
        if (!std::isfinite(padding) || padding < 0) throw CommandError("--padding needs seconds, 0 or more");
        std::vector<SearchMatch> displayed;
        for (const Json& row : fixture.value("matches", Json::array())) displayed.push_back(matchOf(row));
        // A set, so an id listed twice counts once. Ids that match no row are kept here.
        std::set<std::string> ids;
        for (const Json& id : fixture.value("selected", Json::array())) {
            if (!id.is_string()) throw CommandError(file + ": \"selected\" holds match ids");
            ids.insert(id.get<std::string>());
        }
        // Filled by walking the rows, so the selection follows the display order and not the
        // sorted order of the ids. It can be shorter than ids: with three ids of which one has no
        // row, it holds two matches while ids.size() is 3.
        std::vector<SearchMatch> selected;
        for (const SearchMatch& match : displayed)
            if (ids.contains(match.id())) selected.push_back(match);

        ensureCoreApplication();
        test::TemporaryAppState temporary;
        AppStateAreas& state = *temporary.state;
        // The padding goes into these windows; the summary below gets the windows and not the
        // padding itself.
        const std::vector<SourceClipRanges> windows = state.search().searchMatchClipRanges(selected, padding);
        // Takes the number of ids, not of matches found, so selected ids without a row are still
        // part of the count.
        const SearchSelectionSummary summary = searchSelectionSummary(std::int64_t(ids.size()), selected, windows);
        Json out = Json::object();
        out["title"] = summary.title;
        out["detail"] = summary.detail;
        out["counts"] = {{"moments", summary.momentCount}, {"files", summary.fileCount},
                         {"untimed", summary.untimedCount}, {"durationSeconds", summary.totalDuration}};
        // Given the number of ids and the padding but not the ids themselves.
        out["destinationIdentity"] = searchSelectionDestinationKey(std::int64_t(ids.size()), padding);
        // The two lists differ in the flag alone: false for the full controls, true for the
        // compact ones.
        out["controls"] = controlsJson(searchSelectionControls(summary.momentCount, false, selected));
        out["compactControls"] = controlsJson(searchSelectionControls(summary.momentCount, true, selected));
        out["moreActions"] = menuJson(searchMoreActionsMenu());
        out["copyText"] = optionalText(searchCopyText(selected));
        out["copyQuote"] = optionalText(searchCopyQuote(selected));
        Json tags = Json::array();
        for (const UserTagSelection& s : searchTagSelections(selected)) {
            Json row = {{"path", s.url.string()}};
            // Only a selection with an interval gets start and end; without one the row holds just
            // the path.
            if (const auto& interval = s.extent.interval()) {
                row["startSeconds"] = interval->startSeconds();
                row["endSeconds"] = interval->endSeconds();
            }
            tags.push_back(row);
        }
        out["tags"] = tags;
        if (const auto context = a.value("context")) {
            // Searched among all displayed rows and not just the selected ones, so the menu of a
            // row outside the selection can be printed too; matchSelected tells the two cases
            // apart.
            const auto it = std::find_if(displayed.begin(), displayed.end(),
                                         [&](const SearchMatch& m) { return m.id() == *context; });
            if (it == displayed.end()) throw CommandError("no displayed match " + *context);
            out["contextMenu"] = menuJson(matchContextMenu(
                *it, MatchMenuContext{.unifiedActive = fixture.value("unified", false),
                                      .selectionSize = ids.size(),
                                      .matchSelected = ids.contains(*context),
                                      .canFindVisuallySimilar = fixture.value("visualSearch", false) &&
                                                                [&] {
                                                                    // This lambda is called on the spot, and only when
                                                                    // "visualSearch" is true, since && stops at a false
                                                                    // left side. Both conditions must hold: with visual
                                                                    // search on, an image or video gives true and an
                                                                    // audio file false.
                                                                    const MediaKind kind =
                                                                        classifyMediaKind(it->file.filePath,
                                                                                          std::nullopt, false)
                                                                            .kind;
                                                                    return kind == MediaKind::image ||
                                                                           kind == MediaKind::video;
                                                                }()}));
        }
        printJson(out);
        return 0;
    });

namespace {

namespace search_selection_shots {

// The row has no parent yet; the bar it is handed to takes it from there. The buttons become
// children of the row through its layout.
QWidget* actionRow(std::initializer_list<const char*> titles) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (const char* title : titles) layout->addWidget(new QPushButton(QString::fromUtf8(title)));
    // The stretch takes up the spare width, so the buttons stay together on the left.
    layout->addStretch(1);
    return row;
}

// The bar at the bottom of a content-coloured page, as its callers place it.
std::unique_ptr<QWidget> page(QWidget* bar, bool reduceTransparency = false, int sides = 20) {
    // The bar comes in as a bare pointer without a parent. Adding it to the column below makes it
    // a child of holder, so the returned pointer owns the whole page.
    auto holder = std::make_unique<QWidget>();
    // Apart from reduceTransparency these are default settings, fixed for the page, so a shot
    // doesn't change with the appearance chosen on the machine.
    TovrinAppearanceSettings appearance;
    appearance.reduceTransparency = reduceTransparency;
    new TovrinDesignRootModifier(holder.get(), new TovrinFixedAppearanceSource(appearance, holder.get()));
    tovrinBackground(holder.get(), TovrinColorRole::content);
    auto* column = new QVBoxLayout(holder.get());
    column->setContentsMargins(sides, 16, sides, 16);
    // Takes all the spare height above the bar and so pushes it down to the bottom margin.
    column->addStretch(1);
    column->addWidget(bar);
    return holder;
}

// A new bar on each call, since every page takes its bar over. The empty lambda means that the
// clear button does nothing in a shot.
SelectionActionBar* browserBar() {
    return new SelectionActionBar(QStringLiteral("3 items selected"), QStringLiteral("2 files, 1 folder \u00B7 14.2 MB"),
                                  std::nullopt, SelectionActionBarStyle::floating, [] {}, false,
                                  actionRow({"Open", "Transcribe", "Merge\u2026"}));
}

// The page's side margins of 20 turn the 1040 px into the 1000 px offered; a card of 740 px then
// leaves 130 px free on each side.
const ViewGalleryEntry kFloating("selection-bar.floating",
                                 "The browser's floating bar offered 1000 px: a 740 px card, centred", QSize(1040, 200),
                                 [](ViewFixture&) { return page(browserBar()); });

const ViewGalleryEntry kFloatingCompact(
    "selection-bar.floating.compact", "A narrow floating bar: the title and clear button, the detail below",
    QSize(360, 200), [](ViewFixture&) {
        // Starts from the common bar and changes it through the setters, with a long title and
        // path that have to fit into 360 - 2 * 20 = 320 px.
        auto* bar = browserBar();
        bar->setTitle(QStringLiteral("1,204 items selected in Archive"));
        bar->setDestination(QStringLiteral("/home/user/Videos/Exports/2026/December"));
        return page(bar);
    });

const ViewGalleryEntry kInline("selection-bar.inline",
                               "The transcript panel's inline strip: titled Clear, detail and destination",
                               QSize(640, 160), [](ViewFixture&) {
                                   // Side margins of 0 let the strip run across the full 640 px,
                                   // where the floating bars keep 20 px on each side.
                                   return page(new SelectionActionBar(
                                                   QStringLiteral("4 transcript segments selected"),
                                                   QStringLiteral("3 Moments \u00B7 00:42"), QStringLiteral("Exports"),
                                                   SelectionActionBarStyle::inline_, [] {}, true,
                                                   actionRow({"Play", "Export 3 Moments", "Merge\u2026"})),
                                               false, 0);
                               });

// The same bar as in the floating shot; only the page's second argument differs. 820 - 40 leaves
// 780 px, still more than the 740 px card.
const ViewGalleryEntry kReduceTransparency("selection-bar.reduce-transparency",
                                           "The floating bar with reduce transparency: an opaque card", QSize(820, 200),
                                           [](ViewFixture&) { return page(browserBar(), true); });

// Makes a match with a time range; a match for a whole file has to be built without this helper.
// The snippet also serves as the full text, marks included.
SearchMatch match(const std::string& path, std::int64_t segment, double start, double end, const char* snippet) {
    SearchMatch m;
    m.file.filePath = path;
    m.file.displayName = std::filesystem::path(path).filename().string();
    m.file.directoryPath = std::filesystem::path(path).parent_path().string();
    m.file.durationSeconds = 600;
    SearchResultSegment hit;
    hit.segmentIndex = segment;
    hit.startSeconds = start;
    hit.endSeconds = end;
    hit.snippet = snippet;
    hit.text = std::string(snippet);
    m.hit = hit;
    return m;
}

// Three timed matches in two files and one document without a time, all selected. The ranges last
// 7.5, 4 and 8 seconds, 19.5 in all before any padding.
SearchResultsSnapshot selection() {
    SearchResultsSnapshot s;
    s.searchText = "budget";
    s.navigationApplies = true;
    // \x01 and \x02 enclose the matched word. The literal is split after \x01 because a hex escape
    // takes in every hex digit that follows: in "\x01budget" the b would be read as part of the
    // escape. \x02 needs no split, as a space or the end of the literal follows it.
    s.displayed = {match("/Media/Council meeting.mov", 3, 61, 68.5, "the \x01" "budget\x02 for next year"),
                   match("/Media/Council meeting.mov", 9, 300, 304, "a smaller \x01" "budget\x02"),
                   match("/Media/Interview.m4a", 1, 12, 20, "\x01" "budget\x02 cuts"),
                   SearchMatch{}};
    // Fills the empty match at the end of the list. It gets no hit, which is what makes it the
    // untimed one.
    s.displayed.back().file.filePath = "/Media/Budget.pdf";
    s.displayed.back().file.displayName = "Budget.pdf";
    s.displayed.back().file.directoryPath = "/Media";
    // Runs after the last match has its path, so that id() is taken from finished matches.
    for (const SearchMatch& m : s.displayed) s.selectedIDs.insert(m.id());
    s.focusedID = s.displayed.front().id();
    return s;
}

// The order of the members matters. settings is initialised from temporary.folder, so temporary
// has to be declared first; members are destroyed in reverse, so QSettings can still write its
// file while temporary exists. The ini file there keeps the shots away from the user's own
// settings.
struct BarFixture {
    BarFixture() : settings(QString::fromStdString((temporary.folder / "defaults.ini").string()), QSettings::IniFormat) {}
    test::TemporaryAppState temporary;
    QSettings settings;
    // Shared because the view's bar is given the same object that results() sets the status on.
    std::shared_ptr<test::RecordingSearchSelectionExports> exports =
        std::make_shared<test::RecordingSearchSelectionExports>();
};

// The fixture keeps the state, settings and exports, as the returned view goes on using them. The
// status, the bar and the result flag are all in place before the selection is presented, so the
// first layout already shows the wanted state.
std::unique_ptr<QWidget> results(ViewFixture& fixture, SearchExportStatus status, bool showsResult = false) {
    auto& f = fixture.make<BarFixture>();
    f.exports->setStatus(std::move(status));
    auto view = std::make_unique<TranscriptSearchResultsView>(*f.temporary.state);
    view->replaceSelectionBar(f.exports, &f.settings);
    view->interaction().setShowsExportResult(showsResult);
    view->presentFixture(selection());
    return view;
}

const QSize kResults(720, 420);

// An empty status means no export, no merge and no result, which leaves the plain actions.
const ViewGalleryEntry kActions("search.selection-bar.actions",
                                "Four matches selected, one a document: summary, untimed note and the five controls",
                                kResults, [](ViewFixture& f) { return results(f, {}); });

// Same selection and status as the shot before; the width of 420 instead of 720 is all that brings
// out the compact form.
const ViewGalleryEntry kActionsCompact("search.selection-bar.actions.compact",
                                       "The same in a narrow window: the compact summary and the short Export",
                                       QSize(420, 420), [](ViewFixture& f) { return results(f, {}); });

const ViewGalleryEntry kExporting("search.selection-bar.exporting",
                                  "An export running: progress and Cancel Export instead of the actions", kResults,
                                  [](ViewFixture& f) {
                                      // The progress text is written out here; no export runs. Its
                                      // 3 clips fit the three timed matches of the selection.
                                      SearchExportStatus status;
                                      status.exporting = true;
                                      status.progressText = "Exporting 2 of 3 clips\u2026";
                                      return results(f, status);
                                  });

const ViewGalleryEntry kMergePreparing("search.selection-bar.merge-preparing",
                                       "A merge being prepared: its message and Cancel", kResults, [](ViewFixture& f) {
                                           // exporting is left at its default: the preparation
                                           // message alone stands for this state.
                                           SearchExportStatus status;
                                           status.mergePreparation = "Preparing 2 files for the merge\u2026";
                                           return results(f, status);
                                       });

const ViewGalleryEntry kResult("search.selection-bar.result",
                               "After an export from the bar: the saved files' link and the service's note", kResults,
                               [](ViewFixture& f) {
                                   // The one shot that passes true for showsResult, so that the
                                   // finished export's outputs and note are asked for explicitly.
                                   // The three outputs and the failed clip in the note are sample
                                   // values, independent of the selection.
                                   SearchExportStatus status;
                                   status.outputs = {"/Media/Exports/a.mp4", "/Media/Exports/b.mp4",
                                                     "/Media/Exports/c.m4a"};
                                   status.note = "1 clip failed: Interview.m4a has no audio to merge.";
                                   return results(f, status, true);
                               });

const ViewGalleryEntry kExportOptions("search.export-options", "The export options form of the popover",
                                      QSize(320, 520), [](ViewFixture&) -> std::unique_ptr<QWidget> {
                                          // The three options are set outright, so the form looks
                                          // the same if their defaults change. With nullptr as
                                          // parent, the returned pointer is the form's sole owner.
                                          ClipExportOptions options;
                                          options.paddingSeconds = 0.5;
                                          options.writesSidecar = true;
                                          options.stripsIdentifyingMetadata = true;
                                          return std::make_unique<ExportOptionsPopover>(options, nullptr);
                                      });

}  // namespace search_selection_shots

}  // namespace

// tovrin-dev commands of the Moment Watch results without widgets, over a
// live-state fixture (moment_match_json.h). A Moment is named by its position
// in the fixture's "matches", from 0; repeated Moments share the first one's.
//
//   watch results present --state FILE [--sort KEY] [--reversed] [--search TEXT] [--collapsed PATH]...
//                         [--mode table|grid|gallery] [--selected N]... [--focused N]
//   watch results moment --state FILE --id N [--selected N]... [--focused N] [--visual-search]
//   watch results keys --state FILE --keys Down,Shift+Down,Return [--selected N]... [--focused N]
//                      [--anchor N] [--sort KEY] [--reversed] [--search TEXT] [--collapsed PATH]... [--mode M]
//                      [--viewer] [--folder]
//   watch results drag --rows FILE --events FILE [--ctrl]
//   watch results view --state FILE [--mode table] [--click ID[:ctrl|:shift|:alt]]... [--drag FROM:TO[:ctrl]]...
//                      [--keys Down,Shift+Down,Ctrl+A] [--menu N|PATH|actions[:ITEM]]... [--scroll-end]
//
// view drives the results view offscreen over a real application state whose
// Moment Watch controller runs on scripted operations answering the fixture's
// Moments (the next page, when a cursor is given, empty); its steps run in the
// order given. ID is a Moment's position N, or an automation identifier to
// click ("moment-watch.source.<name>:action" for a header's export button).
// --menu opens a Moment's menu (N), a source's More Actions (its media path)
// or the watch's actions menu and lists it; with :ITEM it runs the item named
// by its object name. Prints the selection, focus, anchor, the visible texts by
// identifier, the menus, the controller's calls and the state's calls.
//
// A fixture that does not decode prints {"kind", "codingPath", "description"} and exits 1.
#include "composition_arguments.h"
#include "moment_match_json.h"

#include "Tovrin/composition/merge_selection.h"
#include "Tovrin/appstate/browser/browser_presentation.h"
#include "Tovrin/momentwatch/results/momentwatch_results.h"

#include "TovrinInteractionTypes/tovrin_accessibility_state.h"

#include "command_registry.h"
#include "core_application.h"
#include "fixed_look_application.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/merge/merge_state.h"
#include "Tovrin/appstate/momentwatches/moment_watches_state.h"
#include "Tovrin/appstate/search/search_state.h"
#include "Tovrin/appstate/window/window_state.h"
#include "Tovrin/momentwatch/controller/moment_watch_controller.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_table_view.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_results_view.h"
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/uikit/automation.h"

#include "tests/Tovrin/momentwatch/momentwatch_ui/shown_watch_state.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

using namespace tovrin;
using namespace tovrin::dev;

// A namespace of its own: the commands are compiled in batches with others.
namespace watch_results_command {

// Holds the decoded live state with a lookup from each Moment's identity to its position, so the
// commands can take and print small numbers in place of identities. idAt turns a number from the
// command line into an identity, while name, names and namesOf turn identities back into numbers.
// The lookup is built once from state.matches, so the matches must not be changed afterwards or
// the printed positions would no longer fit.
struct ResultsFixture {
    MomentWatchLiveState state;
    std::unordered_map<MomentMatchID, std::size_t> index;  // first position of each identity

    // The index reads state.matches and not live, which has been moved from by then. try_emplace
    // leaves an existing entry alone, so a repeated identity keeps its first position: for matches
    // A, B, A the index holds A at 0 and B at 1.
    explicit ResultsFixture(MomentWatchLiveState live) : state(std::move(live)) {
        for (std::size_t i = 0; i < state.matches.size(); ++i) index.try_emplace(state.matches[i].id(), i);
    }
    // An identity that is not in the fixture prints as null instead of failing, so output can
    // still show that something unexpected was named.
    Json name(const MomentMatchID& id) const {
        const auto found = index.find(id);
        return found == index.end() ? Json(nullptr) : Json(found->second);
    }
    // Keeps the given order and length, with null for an unknown identity; use it where order is
    // part of the result. namesOf is the one for sets, which have no order of their own.
    Json names(const std::vector<MomentMatchID>& ids) const {
        Json out = Json::array();
        for (const auto& id : ids) out.push_back(name(id));
        return out;
    }
    Json names(const std::vector<MomentMatch>& matches) const {
        Json out = Json::array();
        for (const auto& m : matches) out.push_back(name(m.id()));
        return out;
    }
    // The fixture's ids in fixture order, for stable output of a set.
    template <typename Set>
    Json namesOf(const Set& ids) const {
        // Sets iterate in an unspecified order, so positions are collected and sorted before
        // printing; the same selection then gives the same text on every run. Unlike name, this
        // drops identities the fixture does not hold, so the list can be shorter than the set.
        std::vector<std::size_t> positions;
        for (const auto& id : ids)
            if (const auto found = index.find(id); found != index.end()) positions.push_back(found->second);
        std::sort(positions.begin(), positions.end());
        return Json(positions);
    }
    // The option name serves the error messages alone. Because repeated Moments share an identity,
    // the answer may print as another number than the one typed: with matches A, B, A, position 2
    // gives A, which name prints as 0.
    MomentMatchID idAt(const std::string& text, const char* option) const {
        const std::int64_t n = parseInt(text, std::string("--") + option);
        // The sign is tested before the cast, since a negative number turned into std::size_t
        // would become a huge position. The upper test also refuses every position of a fixture
        // without matches.
        if (n < 0 || std::size_t(n) >= state.matches.size())
            throw CommandError(std::string("--") + option + " names no Moment of the fixture: " + text);
        return state.matches[std::size_t(n)].id();
    }
};

// Prints the failure as ordinary output and returns the exit status, which withState hands
// straight on, so a caller can compare a failed decode like a successful result.
int decodingFailure(const json::DecodingError& error) {
    printJson(Json{{"kind", json::decodingErrorKindName(error.kind())},
                   {"codingPath", json::encodeCodingPath(error.codingPath())},
                   {"description", error.what()}});
    return 1;
}

// Shared entry of the commands that take --state: it reads and decodes the fixture, then returns
// what body returns. Body runs outside the try block on purpose; a model or interval error thrown
// while a command works is therefore not reported as a fixture that failed to decode.
template <typename Body>
int withState(Arguments& a, Body body) {
    const Json value = readJsonFile(a.required("state"));
    // The fixture is filled inside the try block but used after it, hence the optional. Each catch
    // returns, so the optional holds a value whenever body is reached.
    std::optional<ResultsFixture> fixture;
    try {
        fixture.emplace(decodeMomentWatchLiveStateFixture(value));
    } catch (const json::DecodingError& error) {
        return decodingFailure(error);
    } catch (const MomentWatchModelError& error) {
        // Model and interval errors carry no coding path, so they are wrapped as dataCorrupted
        // with an empty path; all three failures then print in the same shape.
        return decodingFailure(json::DecodingError(json::DecodingError::Kind::dataCorrupted, {}, error.what()));
    } catch (const MomentIntervalError& error) {
        return decodingFailure(json::DecodingError(json::DecodingError::Kind::dataCorrupted, {}, error.what()));
    }
    return body(*fixture);
}

// Options that are not given leave the defaults of MomentWatchResultsSettings for sort and mode,
// while search text becomes empty. Collapsed paths are taken as typed and are not compared with
// the fixture's sources, so a misspelt path raises no error here.
MomentWatchResultsSettings settingsArgument(const Arguments& a) {
    MomentWatchResultsSettings settings;
    if (const auto sort = a.value("sort")) {
        const auto parsed = fromRawValue<BrowserSort>(*sort);
        if (!parsed) throw CommandError("--sort must be name, modifiedDate, dateAdded, fileSize, mediaKind or tags");
        settings.sort = *parsed;
    }
    settings.reversed = a.has("reversed");
    settings.searchText = a.value("search").value_or("");
    for (const auto& path : a.values("collapsed")) settings.collapsed.insert(path);
    if (const auto mode = a.value("mode")) {
        const auto parsed = fromRawValue<BrowserMode>(*mode);
        if (!parsed) throw CommandError("--mode must be table, grid or gallery");
        settings.mode = *parsed;
    }
    return settings;
}

// Resolves every position through idAt, so one number out of range stops the command before
// anything is printed. The selection is a set of identities: with matches A, B, A, giving
// --selected 0 and --selected 2 selects one Moment, not two.
MomentSelectionValues selectionArguments(const Arguments& a, const ResultsFixture& f) {
    MomentSelectionValues values;
    for (const auto& text : a.values("selected")) values.selected.insert(f.idAt(text, "selected"));
    if (const auto focused = a.value("focused")) values.focused = f.idAt(*focused, "focused");
    if (const auto anchor = a.value("anchor")) values.anchor = f.idAt(*anchor, "anchor");
    return values;
}

// Keeps a missing text apart from an empty one: no value prints null, an empty string prints "".
Json optionalJson(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// Identifier and accessibility label are left out when empty, not printed as null or "", so a test
// should look for the key's absence.
Json buttonJson(const MomentBarButton& button) {
    Json out{{"title", button.title}, {"enabled", button.enabled}, {"help", button.help}};
    if (!button.identifier.empty()) out["identifier"] = button.identifier;
    if (!button.accessibility.empty()) out["accessibilityLabel"] = button.accessibility;
    return out;
}

Json buttonsJson(const std::vector<MomentBarButton>& buttons) {
    Json out = Json::array();
    for (const auto& b : buttons) out.push_back(buttonJson(b));
    return out;
}

Json presentationJson(const MomentWatchSidebarPresentation& p) {
    return {{"countText", p.countText},
            {"statusText", optionalJson(p.statusText)},
            {"showsProgress", p.showsProgress},
            {"accessibilityLabel", p.accessibilityLabel}};
}

// Runs the computations behind the results without creating a widget: settings and live state go
// through computeMomentWatchResults, and the content state, sections, strip, selection bar and
// source groups are all derived from that one result. Nothing here changes the fixture; the output
// is a picture of a single moment.
int present(Arguments& a) {
    return withState(a, [&](const ResultsFixture& f) {
        const MomentWatchResultsSettings settings = settingsArgument(a);
        const MomentSelectionValues selection = selectionArguments(a, f);
        const MomentWatchLiveState& state = f.state;
        const MomentWatchResults results = computeMomentWatchResults(&state, settings, FileNameCollator());
        // The content state is told separately whether the sorted list and the filtered groups are
        // empty, so it can tell having no results from having none left after filtering.
        const MomentWatchContentState content =
            momentWatchContentState(&state, results.sorted.empty(), results.filteredGroups.empty());
        Json out = Json::object();
        out["contentState"] = momentWatchContentStateName(content);
        // The stateView key is present only when the content state has a text to show; otherwise
        // the key is absent, in contrast to selectionBar, which prints null.
        if (const auto text = momentWatchStateText(content, &state))
            out["stateView"] = {{"title", text->title},
                                {"symbol", text->symbol},
                                {"description", optionalJson(text->description)},
                                {"identifier", optionalJson(text->identifier)}};
        out["header"] = {{"name", state.definition.name()},
                         {"presentation", presentationJson(MomentWatchSidebarPresentation(state))},
                         {"statusLine", momentWatchStatusLine(state)},
                         {"selectAll",
                          {{"help", selectAllMomentsTitle(results.sorted.size())}, {"enabled", !results.sorted.empty()}}}};
        Json sections = Json::array();
        for (const auto& section : results.sections)
            sections.push_back({{"identity", section.identity()},
                                {"header", section.header ? Json(section.header->mediaPath) : Json(nullptr)},
                                {"rows", f.names(section.matches)}});
        out["sections"] = std::move(sections);
        out["orderedVisibleIDs"] = f.names(results.orderedVisibleIDs);
        Json strip = Json::array();
        // Strip items hold either a source group or a Moment. The header case is tried first with
        // get_if, which gives null on a mismatch; the else branch then relies on the item being a
        // MomentMatch, and std::get would throw for a third kind.
        for (const auto& item : galleryStripItems(results.sections)) {
            if (const auto* group = std::get_if<MomentWatchSourceGroup>(&item.content)) {
                const auto header = galleryStripHeaderContent(*group);
                strip.push_back({{"header", group->mediaPath},
                                 {"symbol", header.symbol},
                                 {"fileName", header.fileName},
                                 {"count", header.countText}});
            } else {
                strip.push_back({{"cell", f.name(std::get<MomentMatch>(item.content).id())}});
            }
        }
        out["stripItems"] = std::move(strip);
        if (!selection.selected.empty()) {
            // Ranges are worked out from all of the state's matches, not from the filtered
            // results, so the selected Moments that a search hides are still passed on. The image
            // test below looks at the filtered groups instead, because it asks about displayed
            // images.
            const auto ranges = selectedWatchClipRanges(state.matches, selection.selected);
            MomentBarInputs inputs;
            // The two counts differ in what they count: clipRangeCount goes over the ranges
            // inside, while ranges.size() is the number of entries, given to the bar as its number
            // of sources.
            inputs.rangeCount = clipRangeCount(ranges);
            inputs.sourceCount = ranges.size();
            inputs.selectsDisplayedImage = !selectedWatchImagePaths(results.filteredGroups, selection.selected).empty();
            const MomentSelectionBar bar = momentSelectionBar(inputs);
            out["selectionBar"] = {{"title", momentSelectionTitle(selection.selected.size())},
                                   {"detail", momentSelectionDetail(ranges)},
                                   {"full", buttonsJson(bar.full)},
                                   {"compact", buttonsJson(bar.compact)}};
        } else {
            out["selectionBar"] = nullptr;
        }
        // Collapsed paths are looked up per watch, so the paths from --collapsed are filed under
        // the id of the fixture's own watch. Under another id, isSourceExpanded would not find
        // them for this state.
        const CollapsedMomentSources collapsed{{state.definition.id(), settings.collapsed}};
        Json groups = Json::array();
        for (const auto& group : results.filteredGroups) {
            // Counts the selected Moments inside this one group, so the count text is about the
            // source and not about the whole selection. With matches 0, 1 and 2 in the group and 1
            // and 5 selected, the count is 1 of 3.
            const auto selected = std::count_if(group.matches.begin(), group.matches.end(), [&](const MomentMatch& m) {
                return selection.selected.contains(m.id());
            });
            const MomentSourceSelectionState selectionState =
                MomentWatchPresentation::selectionState(group.matches, selection.selected);
            const bool available = isSourceAvailable(&state, group.mediaPath);
            groups.push_back(
                {{"mediaPath", group.mediaPath},
                 {"countText", momentCountText(std::int64_t(group.matches.size()), selected)},
                 {"expanded", isSourceExpanded(&state, collapsed, group.mediaPath)},
                 {"available", available},
                 {"selectionState", momentSourceSelectionStateName(selectionState)},
                 {"symbol", sourceSelectionSymbol(selectionState)},
                 {"selectionHelp", sourceSelectionHelp(selectionState, group.mediaPath, group.matches.size())},
                 {"actionHelp", sourceActionHelp(available, false, group.mediaPath, group.matches.size())}});
        }
        out["sourceGroups"] = std::move(groups);
        printJson(out);
        return 0;
    });
}

// Gathers what the results show and offer for one Moment. The selection matters even when the
// Moment is not part of it, because the menu and the tag targets are both computed from the Moment
// together with the selected set.
int momentCommand(Arguments& a) {
    return withState(a, [&](const ResultsFixture& f) {
        const MomentMatchID id = f.idAt(a.required("id"), "id");
        const MomentSelectionValues selection = selectionArguments(a, f);
        // idAt has already proved that the identity is in the index, so at cannot throw. For a
        // repeated Moment this yields the first of the matches with that identity, whichever
        // position was given.
        const MomentMatch& match = f.state.matches[f.index.at(id)];
        const MomentTexts texts = momentTexts(match);
        const bool selected = selection.selected.contains(id);
        // Compares an optional with a value: with no --focused the optional is empty and the
        // result is false.
        const bool focused = selection.focused == id;
        const MediaKind kind = momentMediaKind(match);
        // The flag stands for visual search being on offer, but it is not enough by itself; the
        // Moment's media must also be an image or a video, so --visual-search changes nothing for
        // other kinds.
        const bool canFindSimilar = a.has("visual-search") && (kind == MediaKind::image || kind == MediaKind::video);
        Json menu = Json::array();
        for (const auto& item : momentContextMenu(match, selected, selectedTimeBasedCount(&f.state, selection.selected),
                                                  canFindSimilar)) {
            Json entry{{"action", momentMenuActionName(item.action)}};
            // A divider has no title and is recognised by its action name. actsOnSelection is
            // printed for merge and export alone, the two entries where this output tells the
            // clicked Moment from the whole selection.
            if (item.action != MomentMenuAction::divider) entry["title"] = item.title;
            if (item.action == MomentMenuAction::merge || item.action == MomentMenuAction::exportMoments)
                entry["actsOnSelection"] = item.actsOnSelection;
            menu.push_back(std::move(entry));
        }
        Json tagTargets = Json::array();
        for (const auto& target : momentTagTargets(match, &f.state, selection.selected))
            tagTargets.push_back({{"path", target.url.string()}, {"extent", encodeUserTagExtent(target.extent)}});
        const bool available = isSourceAvailable(&f.state, match.mediaPath);
        printJson({{"timeSummary", texts.timeSummary},
                   {"durationText", optionalJson(texts.durationText)},
                   {"excerpt", texts.excerpt},
                   {"matchNote", texts.matchNote},
                   {"unavailableNote", available ? Json(nullptr) : Json(kMomentSourceUnavailableNote)},
                   {"accessibilityLabel", texts.accessibilityLabel},
                   {"accessibilityValue", TovrinAccessibilityState::value(selected, focused)},
                   {"identifier", texts.identifier},
                   {"selected", selected},
                   {"focused", focused},
                   {"menu", std::move(menu)},
                   {"tagTargets", std::move(tagTargets)},
                   {"openRefusal", optionalJson(openMomentRefusal(&f.state, match))}});
        return 0;
    });
}

// One parsed key press, in the two parts that reduceMomentKey takes: a Qt key code and its
// modifiers.
struct KeyToken {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
};

// Reads one token such as Shift+Down. Modifiers are peeled off the front one at a time and what
// remains must be a single key; an unknown modifier or key throws with the full token in the
// message.
KeyToken parseKey(const std::string& token) {
    KeyToken out;
    std::string rest = token;
    // The test on plus + 1 keeps a final plus sign as the key itself. For "Ctrl++" the first plus
    // is at 4 and 5 < 6, so Ctrl is taken and "+" remains; there the plus is at 0 and 1 < 1 fails,
    // so the loop ends with "+" as the key.
    for (std::size_t plus; (plus = rest.find('+')) != std::string::npos && plus + 1 < rest.size();) {
        const std::string modifier = rest.substr(0, plus);
        rest = rest.substr(plus + 1);
        if (modifier == "Shift") out.modifiers |= Qt::ShiftModifier;
        else if (modifier == "Ctrl") out.modifiers |= Qt::ControlModifier;
        else if (modifier == "Alt") out.modifiers |= Qt::AltModifier;
        else if (modifier == "Meta") out.modifiers |= Qt::MetaModifier;
        else throw CommandError("unknown modifier " + modifier + " in " + token);
    }
    if (rest == "Enter") {  // the keypad's
        out.key = Qt::Key_Enter;
        out.modifiers |= Qt::KeypadModifier;
        return out;
    }
    // PortableText keeps the key names the same in every locale; the native format would depend on
    // platform and translation. The parsed sequence supplies the key code alone, since the
    // modifiers were collected above.
    const QKeySequence sequence = QKeySequence::fromString(QString::fromStdString(rest), QKeySequence::PortableText);
    if (sequence.count() != 1) throw CommandError("unknown key " + token);
    out.key = sequence[0].key();
    return out;
}

// Replays keys through the key reducer without a view. Each outcome is applied to the local
// selection, and the next key starts from it, so the printed steps form a chain: Down,Shift+Down
// first moves the focus and then extends from there. Results are computed once, as no key here
// changes the sort, the search or the collapsed sources.
int keysCommand(Arguments& a) {
    return withState(a, [&](const ResultsFixture& f) {
        const MomentWatchResultsSettings settings = settingsArgument(a);
        MomentSelectionValues selection = selectionArguments(a, f);
        const MomentWatchResults results = computeMomentWatchResults(&f.state, settings, FileNameCollator());
        Json steps = Json::array();
        std::string keys = a.required("keys");
        std::vector<std::string> tokens;
        // Splits at commas and skips empty pieces, so "Down,,Return" gives two tokens. When no
        // comma is left, find returns npos and min brings it down to the text's size; from then
        // becomes size + 1 and the loop ends after the last piece.
        for (std::size_t from = 0; from <= keys.size();) {
            const std::size_t comma = std::min(keys.find(',', from), keys.size());
            if (comma > from) tokens.push_back(keys.substr(from, comma - from));
            from = comma + 1;
        }
        for (const std::string& token : tokens) {
            const KeyToken key = parseKey(token);
            // Rebuilt for every key, because it carries the focus that the previous key may have
            // moved. Both flags are passed negated, so a run with neither gives true for each. The
            // context points into results, which must outlive it.
            const MomentKeyContext context{!a.has("viewer"), !a.has("folder"), &results.orderedVisibleIDs,
                                           selection.focused, &results.sorted};
            const MomentKeyOutcome outcome = reduceMomentKey(key.key, key.modifiers, context);
            Json step{{"key", token},
                      {"result", outcome.consumes() ? "consume" : "pass"},
                      {"call", momentKeyOutcomeKindName(outcome.kind)}};
            switch (outcome.kind) {
            // Moves the focus alone; selection and anchor stay as they were, so a later extend
            // still starts from the old anchor if there is one.
            case MomentKeyOutcome::Kind::focus: selection.focused = outcome.target; break;
            case MomentKeyOutcome::Kind::extend: {
                // As the application state extends a selection along the shown order.
                StickySelectionReducer::State<MomentMatchID> s{
                    {selection.selected.begin(), selection.selected.end()}, selection.anchor, selection.focused};
                s = StickySelectionReducer::reduce(*outcome.target, results.orderedVisibleIDs, std::move(s),
                                                   StickySelectionReducer::Gesture::extend);
                selection.selected = {s.selected.begin(), s.selected.end()};
                selection.anchor = s.anchor;
                selection.focused = s.focus;
                break;
            }
            case MomentKeyOutcome::Kind::open:
                // Opening alters neither selection nor focus. An open outcome without a match
                // prints null and has no refusal key; with a match, refusal is null when
                // openMomentRefusal gives no reason.
                step["opened"] = outcome.match ? f.name(outcome.match->id()) : Json(nullptr);
                if (outcome.match) step["refusal"] = optionalJson(openMomentRefusal(&f.state, *outcome.match));
                break;
            case MomentKeyOutcome::Kind::pass: break;
            }
            step["selection"] = f.namesOf(selection.selected);
            step["anchor"] = selection.anchor ? f.name(*selection.anchor) : Json(nullptr);
            step["focus"] = selection.focused ? f.name(*selection.focused) : Json(nullptr);
            steps.push_back(std::move(step));
        }
        printJson(steps);
        return 0;
    });
}

// Rows are named by text; each stands for a Moment of a file of that name.
MomentMatchID rowID(const std::string& name) {
    return MomentMatchID{MomentSourceIdentity::canonicalMediaPath(name), MomentInterval(0, 0), {}};
}

QPointF pointAt(const Json& object, const char* key) {
    const Json& point = object.at(key);
    if (!point.is_array() || point.size() != 2) throw CommandError(std::string(key) + " must be [x, y]");
    return {point[0].get<double>(), point[1].get<double>()};
}

// Replays pointer events through MomentDragReducer using plain data for the rows, so drag
// behaviour can be examined without a view or a fixture. The selection, anchor and focus live in
// this function: each change event receives the selection left by the one before and may replace
// it.
int dragCommand(Arguments& a) {
    const Json rows = readJsonFile(a.required("rows"));
    const Json events = readJsonFile(a.required("events"));
    if (!rows.is_object() || !rows.contains("order") || !events.is_array())
        throw CommandError("--rows needs {\"order\", \"frames\", \"viewportHeight\", \"selected\"}, --events a list");
    std::vector<MomentMatchID> order;
    std::unordered_map<MomentMatchID, std::string> names;
    for (const auto& name : rows.at("order")) {
        // Order is the shown order of the rows and names leads back from identity to text. emplace
        // keeps the first name if two rows share an identity, and every identity in order gets an
        // entry, which the names.at call further down depends on.
        order.push_back(rowID(name.get<std::string>()));
        names.emplace(order.back(), name.get<std::string>());
    }
    MomentRowFrames frames;
    // Kept in a variable of its own because items() only refers to the object it is called on;
    // called directly on the temporary from value(), it could be left referring to a destroyed
    // object during the loop.
    const Json frameList = rows.value("frames", Json::object());
    for (const auto& [name, rect] : frameList.items()) {
        if (!rect.is_array() || rect.size() != 4) throw CommandError("frame " + name + " must be [x, y, width, height]");
        frames[rowID(name)] = QRectF(rect[0].get<double>(), rect[1].get<double>(), rect[2].get<double>(),
                                     rect[3].get<double>());
    }
    const double viewportHeight = rows.value("viewportHeight", 0.0);
    std::unordered_set<MomentMatchID> selected;
    const Json selectedList = rows.value("selected", Json::array());
    for (const auto& name : selectedList) selected.insert(rowID(name.get<std::string>()));
    // Both start empty, as the rows file has no place for them, and print as null until a change
    // event yields a selection.
    std::optional<MomentMatchID> anchor, focus;
    const auto nameOf = [&](const std::optional<MomentMatchID>& id) {
        if (!id) return Json(nullptr);
        const auto found = names.find(*id);
        return found == names.end() ? Json(nullptr) : Json(found->second);
    };
    // One reducer serves the whole event list, because a drag spans several events; a new one per
    // event would forget that a drag is in progress.
    MomentDragReducer drag;
    Json steps = Json::array();
    for (const Json& event : events) {
        Json step = Json::object();
        // An event counts as the end only with "end": true. Any other event is a change and must
        // have "start" and "pointer", each an [x, y] pair.
        if (event.value("end", false)) {
            step["event"] = "end";
            step["focusesResults"] = drag.ended();
        } else {
            step["event"] = "change";
            // An event's own "ctrl" wins over the command's --ctrl, which is just the default.
            // With --ctrl given, an event holding "ctrl": false is still handled without Ctrl.
            const bool ctrl = event.value("ctrl", a.has("ctrl"));
            const auto result = drag.changed(pointAt(event, "start"), pointAt(event, "pointer"), ctrl, order, frames,
                                             viewportHeight, selected);
            step["scrollTo"] = result ? nameOf(result->scrollTo) : Json(nullptr);
            // A change may give no result, or a result that only scrolls. In both cases selection,
            // anchor and focus keep their values from the earlier events.
            if (result && result->selection) {
                selected = {result->selection->selected.begin(), result->selection->selected.end()};
                anchor = result->selection->anchor;
                focus = result->selection->focus;
            }
            step["active"] = drag.isActive();
        }
        std::vector<std::string> list;
        // Walks the rows and not the set, so names come out in shown order on every run. Selected
        // names that are not among the rows are left out of the list.
        for (const auto& id : order)
            if (selected.contains(id)) list.push_back(names.at(id));
        step["selection"] = list;
        step["anchor"] = nameOf(anchor);
        step["focus"] = nameOf(focus);
        steps.push_back(std::move(step));
    }
    printJson(steps);
    return 0;
}


// ---- The view over an application state

void settleView(MomentWatchResultsView& view) {
    for (int i = 0; i < 4; ++i) dev::awaitEvents(5);
    dev::awaitCondition([&] { return !view.pane()->isRevealing(); });
}

// Delivers the event at once through sendEvent. The point is in the target's own coordinates,
// which is why row clicks go to the table's viewport. The buttons argument is the state after the
// event, following Qt: the left button for a press or a move, none for a release.
void sendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, modifiers);
    QApplication::sendEvent(target, &event);
}

// An empty text means no modifier was typed. The option name is used for the error message alone.
Qt::KeyboardModifiers modifiersOf(const std::string& text, const std::string& option) {
    if (text.empty()) return Qt::NoModifier;
    if (text == "ctrl") return Qt::ControlModifier;
    if (text == "shift") return Qt::ShiftModifier;
    if (text == "alt") return Qt::AltModifier;
    throw CommandError("--" + option + " takes :ctrl, :shift or :alt, not :" + text);
}

// Cuts at the last colon, so earlier colons stay in the first part: "3:shift" gives "3" and
// "shift", "a:b:c" gives "a:b" and "c", and "3" gives "3" and an empty text.
std::pair<std::string, std::string> splitLast(const std::string& text) {
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) return {text, {}};
    return {text.substr(0, colon), text.substr(colon + 1)};
}

// Lists a menu without opening it. The "item" value is the object name, the same text that --menu
// expects after its colon, so one run's output tells what the next run can trigger.
Json menuJson(QMenu& menu) {
    Json items = Json::array();
    for (QAction* action : menu.actions())
        items.push_back(action->isSeparator() ? Json("-")
                                              : Json{{"title", action->text().toStdString()},
                                                     {"item", action->objectName().toStdString()},
                                                     {"enabled", action->isEnabled()}});
    return items;
}

// Describes what the view shows, keyed by automation identifier. The value depends on the widget:
// text and enabled for a button, plain text for a label or probe, and true for anything else,
// which just records that it is there. Two visible widgets with one identifier share a key, and
// the one found later wins.
Json visibleTextsOf(MomentWatchResultsView& view) {
    Json out = Json::object();
    for (QWidget* widget : view.findChildren<QWidget*>()) {
        const QString id = automationIdentifier(widget);
        // The vocabulary's identifiers only, not Qt's own object names.
        if (id.startsWith(QStringLiteral("qt_")) || id.isEmpty() || !widget->isVisibleTo(&view)) continue;
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            out[id.toStdString()] = {{"text", button->text().toStdString()}, {"enabled", button->isEnabled()}};
        else if (auto* label = qobject_cast<QLabel*>(widget))
            out[id.toStdString()] = label->text().toStdString();
        else if (auto* probe = qobject_cast<Probe*>(widget))
            out[id.toStdString()] = probe->text().toStdString();
        else
            out[id.toStdString()] = true;
    }
    // The table's rows on screen, by their identifiers.
    MomentTableView* table = view.pane()->table();
    if (table->isVisibleTo(&view)) {
        Json rows = Json::array();
        const QRect shown = table->viewport()->rect();
        // Table rows are model items and not widgets, so findChildren cannot reach them; they are
        // read from the model instead. A row counts as shown if any part of it lies in the
        // viewport, so a half-scrolled row is listed too.
        for (int row = 0; row < table->rows()->rowCount(); ++row) {
            const QModelIndex index = table->rows()->index(row, 0);
            if (!table->visualRect(index).intersects(shown)) continue;
            rows.push_back({{"identifier", index.data(KeyedItemModel::AccessibilityIdentifierRole).toString().toStdString()},
                            {"text", index.data(Qt::DisplayRole).toString().toStdString()},
                            {"value", index.data(Qt::AccessibleDescriptionRole).toString().toStdString()}});
        }
        out["rows"] = std::move(rows);
        // Present only while the table is visible and has a pinned source; otherwise the key is
        // missing.
        if (const auto pinned = table->pinnedSource()) out["pinned"] = *pinned;
    }
    return out;
}

int viewCommand(Arguments& a) {
    // Must come before the application is made, because Qt chooses its platform plugin when the
    // application object is constructed. The application is also declared outside the lambda, so
    // it outlives the view and every other widget created there.
    dev::preferOffscreenWithoutDisplay();
    auto app = dev::makeFixedLookApplication();
    return withState(a, [&](const ResultsFixture& f) {
        // Declared before the view and therefore destroyed after it; the view is built on areas
        // and services of this state and must not outlast them.
        test::ShownWatchState shown(f.state);
        AppStateAreas* state = shown.state.get();
        const auto& watches = shown.watches;
        const auto& exports = shown.exports;
        if (const auto mode = a.value("mode")) {
            const auto parsed = fromRawValue<BrowserMode>(*mode);
            if (!parsed) throw CommandError("--mode must be table, grid or gallery");
            // Set before the view is constructed, so the view starts out in the requested mode and
            // does not switch while steps run. The step loop later passes over --mode for this
            // reason.
            state->browserPresentation().setBrowserMode(*parsed);
        }
        // Drops the calls recorded while the state was being set up. Without it, controllerCalls
        // would mix them with those of the steps.
        shown.pageCalls.clear();  // what the steps cause

        const auto& services = state->services();
        MomentWatchResultsView view({state->watches(), state->browserPresentation(), state->destination(), state->desktop(),
                                     state->search(), state->window()},
                                    {services.clipExports(), services.userTags(), services.momentWatches(),
                                     services.defaults(), services.matchThumbnails(), services.thumbnailService()});
        // A fixed size keeps the output repeatable, since the printed rows are those that fit in
        // the viewport.
        view.resize(760, 560);
        view.show();
        settleView(view);
        MomentTableView* table = view.pane()->table();
        QWidget* viewport = table->viewport();
        // Brings a Moment's row into view and gives its centre in viewport coordinates. The order
        // matters: scrolling moves the row, and the rectangle is right only after the layout is
        // brought up to date. The point is valid until the table next scrolls, so it is taken just
        // before the mouse events.
        auto rowCentre = [&](const std::string& text, const char* option) {
            const QModelIndex index = table->indexOfMoment(f.idAt(text, option));
            if (!index.isValid()) throw CommandError(std::string("--") + option + " names a Moment not in the table: " + text);
            table->scrollTo(index, QAbstractItemView::EnsureVisible);
            table->layOutNow();
            return table->visualRect(index).center();
        };

        Json menus = Json::array();
        // Walks the options in the order typed, so each step acts on what the earlier ones left
        // behind: --click 0 --click 2:shift differs from the reverse.
        for (const auto& [name, value] : a.ordered()) {
            if (name == "click") {
                const auto [target, modifier] = splitLast(value);
                // "action" after the colon marks a header's button and is not a keyboard modifier,
                // so it is swapped for an empty text before modifiersOf, which would refuse it.
                const Qt::KeyboardModifiers modifiers = modifiersOf(modifier == "action" ? "" : modifier, "click");
                // Digits alone mean a Moment's position. The emptiness test is needed because
                // all_of is true for an empty text.
                if (!target.empty() && std::all_of(target.begin(), target.end(), ::isdigit)) {
                    const QPoint at = rowCentre(target, "click");
                    sendMouse(viewport, QEvent::MouseButtonPress, at, Qt::LeftButton, modifiers);
                    sendMouse(viewport, QEvent::MouseButtonRelease, at, Qt::NoButton, modifiers);
                } else if (modifier == "action" && target.starts_with("moment-watch.source.")) {
                    // A header's painted export button.
                    int found = -1;
                    // Headers are rows of the same model as the Moments, so the header is found by
                    // comparing accessibility identifiers; the loop stops at the first match.
                    for (int row = 0; row < table->rows()->rowCount() && found < 0; ++row)
                        if (table->rows()->index(row, 0).data(KeyedItemModel::AccessibilityIdentifierRole).toString() ==
                            QString::fromStdString(target))
                            found = row;
                    if (found < 0) throw CommandError("--click names no source header: " + target);
                    const QModelIndex index = table->rows()->index(found, 0);
                    table->scrollTo(index, QAbstractItemView::PositionAtTop);
                    // The button is drawn inside the row and has no widget to click, so its place
                    // is computed from the row's rectangle. That rectangle is read after
                    // scrolling, as scrolling moves it.
                    const QPoint at = MomentTableView::headerPartRect(table->visualRect(index),
                                                                      MomentTableView::HeaderPart::sourceAction).center();
                    sendMouse(viewport, QEvent::MouseButtonPress, at, Qt::LeftButton, QApplication::keyboardModifiers());
                    sendMouse(viewport, QEvent::MouseButtonRelease, at, Qt::NoButton, QApplication::keyboardModifiers());
                } else {
                    // Looks up the whole value, since here the colon may belong to the identifier.
                    // click() goes through the button itself, so Qt ignores it when the button is
                    // disabled.
                    auto* button = qobject_cast<QAbstractButton*>(findByIdentifier(&view, QString::fromStdString(value)));
                    if (!button) throw CommandError("--click names no button or Moment: " + value);
                    button->click();
                }
            } else if (name == "drag") {
                // Two or three parts are accepted: "1:4" drags from Moment 1 to Moment 4, and
                // "1:4:ctrl" does so with Ctrl. The modifier is sent with the press only; the
                // moves and the release carry none.
                const QStringList parts = QString::fromStdString(value).split(QLatin1Char(':'));
                if (parts.size() < 2 || parts.size() > 3) throw CommandError("--drag takes FROM:TO[:ctrl], not " + value);
                const std::string from = parts[0].toStdString(), toText = parts[1].toStdString();
                const Qt::KeyboardModifiers modifiers = modifiersOf(parts.size() == 3 ? parts[2].toStdString() : "", "drag");
                const QPoint start = rowCentre(from, "drag");
                sendMouse(viewport, QEvent::MouseButtonPress, start, Qt::LeftButton, modifiers);
                const QModelIndex end = table->indexOfMoment(f.idAt(toText, "drag"));
                QPoint at = start;
                // Row by row, as a hand would; the table scrolls at the edge.
                for (int step = 0; step < 200; ++step) {
                    table->layOutNow();
                    const QRect target = table->visualRect(end);
                    // The pointer keeps its column and goes at most 10 pixels beyond the viewport.
                    // In a viewport 500 high, a target centre at 900 gives 510, which asks for
                    // scrolling down, and one at -300 gives -10; once the centre is at 480 the
                    // pointer goes there.
                    const QPoint goal(start.x(), std::clamp(target.center().y(), -10, viewport->height() + 10));
                    at = goal;
                    sendMouse(viewport, QEvent::MouseMove, at, Qt::LeftButton, Qt::NoModifier);
                    // Tested after the move is sent, so the last move lands on the target itself
                    // before the button is released at that same point.
                    if (viewport->rect().contains(target.center())) break;
                }
                sendMouse(viewport, QEvent::MouseButtonRelease, at, Qt::NoButton, Qt::NoModifier);
            } else if (name == "keys") {
                table->setFocus();
                for (const QString& key : QString::fromStdString(value).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                    const QKeySequence sequence = QKeySequence::fromString(key.trimmed());
                    if (sequence.isEmpty() || sequence[0].key() == Qt::Key_unknown)
                        throw CommandError("--keys names an unknown key: " + key.toStdString());
                    QKeyEvent press(QEvent::KeyPress, sequence[0].key(), sequence[0].keyboardModifiers());
                    // A key may move the focus, for instance into another field, so each press
                    // goes to the widget that has it now; the table is used when no widget has the
                    // focus. Settling after each press lets the next key see its effect.
                    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : table, &press);
                    settleView(view);
                }
            } else if (name == "menu") {
                const auto [target, item] = value.find(':') == std::string::npos ? std::pair(value, std::string()) : splitLast(value);
                // The menus are created with a null parent, so no parent would delete them; the
                // unique_ptr owns the menu until the step ends.
                std::unique_ptr<QMenu> menu;
                if (target == "actions") {
                    menu.reset(view.pane()->actionsMenu(nullptr));
                } else if (!target.empty() && std::all_of(target.begin(), target.end(), ::isdigit)) {
                    menu.reset(view.pane()->momentMenu(f.state.matches[std::size_t(f.index.at(f.idAt(target, "menu")))], nullptr));
                } else {
                    // Searches the groups as currently displayed, so a source that the present
                    // search filters out counts as unknown. The path must match exactly.
                    const auto& groups = view.pane()->results().filteredGroups;
                    const auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.mediaPath == target; });
                    if (group == groups.end()) throw CommandError("--menu names no Moment, source or actions: " + target);
                    menu.reset(view.pane()->sourceMenu(*group, nullptr));
                }
                // Listed before any item is triggered, so the output shows the menu as it was
                // offered and not as the action may have left it.
                menus.push_back({{"menu", target}, {"items", menuJson(*menu)}});
                if (!item.empty()) {
                    QAction* action = nullptr;
                    for (QAction* candidate : menu->actions())
                        if (candidate->objectName() == QString::fromStdString(item)) action = candidate;
                    if (!action) throw CommandError("--menu " + target + " has no item " + item);
                    action->trigger();
                }
            } else if (name == "scroll-end") {
                // The scroll bar's maximum comes from the layout, so a stale layout would give a
                // wrong end.
                table->layOutNow();
                table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
            } else if (name != "state" && name != "mode") {
                throw CommandError("unknown step --" + name);
            }
            settleView(view);
            // A step may start an evaluation, so the next one waits until the controller is idle;
            // otherwise it could act on results about to be replaced.
            dev::awaitCondition([&] { return !watches->isEvaluating(); });
        }
        // The wait at the end of the loop covers the controller and not the view, so the view gets
        // time once more to show the final results before they are read.
        settleView(view);

        Json out = Json::object();
        // Selection, focus and anchor are read from the application state and not from the table,
        // so they show what the steps really changed there.
        out["selection"] = f.namesOf(state->watches().selectedMomentIDs());
        out["focus"] =
            state->watches().selectedMomentID() ? f.name(*state->watches().selectedMomentID()) : Json(nullptr);
        out["anchor"] = state->watches().momentSelectionAnchorID() ? f.name(*state->watches().momentSelectionAnchorID())
                                                                   : Json(nullptr);
        out["contentState"] = momentWatchContentStateName(view.pane()->contentState());
        out["texts"] = visibleTextsOf(view);
        out["menus"] = std::move(menus);
        out["controllerCalls"] = shown.pageCalls;
        Json calls = Json::object();
        calls["exports"] = Json::array();
        // One number per export call, the size of the selection it was given: exports of three
        // Moments and then one print [3, 1]. With no export the array is empty, whereas
        // mergeReview and playlist are missing when there is nothing to report.
        for (const auto& selection : exports->selections) calls["exports"].push_back(selection.size());
        if (const auto& review = state->merge().pendingMergeReview())
            calls["mergeReview"] = {{"sources", review->composition.sources.size()},
                                    {"occurrences", review->composition.occurrences.size()},
                                    {"paddingSeconds", review->composition.options.paddingSeconds},
                                    {"forceAsk", review->composition.forceAsk}};
        if (const auto& playlist = state->watches().momentPlaylist()) calls["playlist"] = playlist->entries().size();
        calls["tagSheet"] = state->services().userTags().sheetSelections().size();
        calls["settingsRequests"] = state->window().settingsPresentationRequest();
        out["stateCalls"] = std::move(calls);
        out["lastError"] = optionalJson(state->desktop().lastErrorMessage());
        printJson(out);
        view.hide();
        return 0;
    });
}

}  // namespace watch_results_command

// In this and the registrations below, the braces name the options that the command reads by
// presence and not by value. A new flag has to be added there as well as in the command.
TOVRIN_DEV_COMMAND("watch results present",
                   "A watch's results as the view lays them out: --state FILE [--sort K] [--reversed] [--search T] "
                   "[--collapsed P]... [--mode M] [--selected N]... [--focused N]",
                   {"reversed"}, watch_results_command::present);
TOVRIN_DEV_COMMAND("watch results moment",
                   "One Moment's texts, label, identifier and menu: --state FILE --id N [--selected N]... [--focused N] "
                   "[--visual-search]",
                   {"visual-search"}, watch_results_command::momentCommand);
TOVRIN_DEV_COMMAND("watch results keys",
                   "Keys over a watch's results: --state FILE --keys Down,Shift+Down,Return [--selected N]... "
                   "[--focused N] [--anchor N] [--viewer] [--folder] and the present options",
                   {"reversed", "viewer", "folder"}, watch_results_command::keysCommand);
TOVRIN_DEV_COMMAND("watch results drag", "A drag over Moment rows: --rows FILE --events FILE [--ctrl]", {"ctrl"},
                   watch_results_command::dragCommand);
TOVRIN_DEV_COMMAND("watch results view",
                   "The results view offscreen over fake watch operations: --state FILE [--mode M] [--click ID[:mod]]... "
                   "[--drag FROM:TO[:ctrl]]... [--keys K,...] [--menu N|PATH|actions[:ITEM]]... [--scroll-end]",
                   {"scroll-end"}, watch_results_command::viewCommand);

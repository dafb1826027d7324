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
//
// A fixture that does not decode prints {"kind", "codingPath", "description"} and exits 1.
#include "composition_arguments.h"
#include "moment_match_json.h"

#include "Tovrin/composition/merge_selection.h"
#include "Tovrin/momentwatch/results/momentwatch_results.h"

#include "TovrinInteractionTypes/tovrin_accessibility_state.h"

#include <QKeySequence>

using namespace tovrin;
using namespace tovrin::dev;

// A namespace of its own: the commands are compiled in batches with others.
namespace watch_results_command {

struct ResultsFixture {
    MomentWatchLiveState state;
    std::unordered_map<MomentMatchID, std::size_t> index;  // first position of each identity

    explicit ResultsFixture(MomentWatchLiveState live) : state(std::move(live)) {
        for (std::size_t i = 0; i < state.matches.size(); ++i) index.try_emplace(state.matches[i].id(), i);
    }
    Json name(const MomentMatchID& id) const {
        const auto found = index.find(id);
        return found == index.end() ? Json(nullptr) : Json(found->second);
    }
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
        std::vector<std::size_t> positions;
        for (const auto& id : ids)
            if (const auto found = index.find(id); found != index.end()) positions.push_back(found->second);
        std::sort(positions.begin(), positions.end());
        return Json(positions);
    }
    MomentMatchID idAt(const std::string& text, const char* option) const {
        const std::int64_t n = parseInt(text, std::string("--") + option);
        if (n < 0 || std::size_t(n) >= state.matches.size())
            throw CommandError(std::string("--") + option + " names no Moment of the fixture: " + text);
        return state.matches[std::size_t(n)].id();
    }
};

int decodingFailure(const json::DecodingError& error) {
    printJson(Json{{"kind", json::decodingErrorKindName(error.kind())},
                   {"codingPath", json::encodeCodingPath(error.codingPath())},
                   {"description", error.what()}});
    return 1;
}

template <typename Body>
int withState(Arguments& a, Body body) {
    const Json value = readJsonFile(a.required("state"));
    std::optional<ResultsFixture> fixture;
    try {
        fixture.emplace(decodeMomentWatchLiveStateFixture(value));
    } catch (const json::DecodingError& error) {
        return decodingFailure(error);
    } catch (const MomentWatchModelError& error) {
        return decodingFailure(json::DecodingError(json::DecodingError::Kind::dataCorrupted, {}, error.what()));
    } catch (const MomentIntervalError& error) {
        return decodingFailure(json::DecodingError(json::DecodingError::Kind::dataCorrupted, {}, error.what()));
    }
    return body(*fixture);
}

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

MomentSelectionValues selectionArguments(const Arguments& a, const ResultsFixture& f) {
    MomentSelectionValues values;
    for (const auto& text : a.values("selected")) values.selected.insert(f.idAt(text, "selected"));
    if (const auto focused = a.value("focused")) values.focused = f.idAt(*focused, "focused");
    if (const auto anchor = a.value("anchor")) values.anchor = f.idAt(*anchor, "anchor");
    return values;
}

Json optionalJson(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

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

int present(Arguments& a) {
    return withState(a, [&](const ResultsFixture& f) {
        const MomentWatchResultsSettings settings = settingsArgument(a);
        const MomentSelectionValues selection = selectionArguments(a, f);
        const MomentWatchLiveState& state = f.state;
        const MomentWatchResults results = computeMomentWatchResults(&state, settings, FileNameCollator());
        const MomentWatchContentState content =
            momentWatchContentState(&state, results.sorted.empty(), results.filteredGroups.empty());
        Json out = Json::object();
        out["contentState"] = momentWatchContentStateName(content);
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
            const auto ranges = selectedWatchClipRanges(state.matches, selection.selected);
            MomentBarInputs inputs;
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
        const CollapsedMomentSources collapsed{{state.definition.id(), settings.collapsed}};
        Json groups = Json::array();
        for (const auto& group : results.filteredGroups) {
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

int momentCommand(Arguments& a) {
    return withState(a, [&](const ResultsFixture& f) {
        const MomentMatchID id = f.idAt(a.required("id"), "id");
        const MomentSelectionValues selection = selectionArguments(a, f);
        const MomentMatch& match = f.state.matches[f.index.at(id)];
        const MomentTexts texts = momentTexts(match);
        const bool selected = selection.selected.contains(id);
        const bool focused = selection.focused == id;
        const MediaKind kind = momentMediaKind(match);
        const bool canFindSimilar = a.has("visual-search") && (kind == MediaKind::image || kind == MediaKind::video);
        Json menu = Json::array();
        for (const auto& item : momentContextMenu(match, selected, selectedTimeBasedCount(&f.state, selection.selected),
                                                  canFindSimilar)) {
            Json entry{{"action", momentMenuActionName(item.action)}};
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

struct KeyToken {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
};

KeyToken parseKey(const std::string& token) {
    KeyToken out;
    std::string rest = token;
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
    const QKeySequence sequence = QKeySequence::fromString(QString::fromStdString(rest), QKeySequence::PortableText);
    if (sequence.count() != 1) throw CommandError("unknown key " + token);
    out.key = sequence[0].key();
    return out;
}

int keysCommand(Arguments& a) {
    return withState(a, [&](const ResultsFixture& f) {
        const MomentWatchResultsSettings settings = settingsArgument(a);
        MomentSelectionValues selection = selectionArguments(a, f);
        const MomentWatchResults results = computeMomentWatchResults(&f.state, settings, FileNameCollator());
        Json steps = Json::array();
        std::string keys = a.required("keys");
        std::vector<std::string> tokens;
        for (std::size_t from = 0; from <= keys.size();) {
            const std::size_t comma = std::min(keys.find(',', from), keys.size());
            if (comma > from) tokens.push_back(keys.substr(from, comma - from));
            from = comma + 1;
        }
        for (const std::string& token : tokens) {
            const KeyToken key = parseKey(token);
            const MomentKeyContext context{!a.has("viewer"), !a.has("folder"), &results.orderedVisibleIDs,
                                           selection.focused, &results.sorted};
            const MomentKeyOutcome outcome = reduceMomentKey(key.key, key.modifiers, context);
            Json step{{"key", token},
                      {"result", outcome.consumes() ? "consume" : "pass"},
                      {"call", momentKeyOutcomeKindName(outcome.kind)}};
            switch (outcome.kind) {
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

int dragCommand(Arguments& a) {
    const Json rows = readJsonFile(a.required("rows"));
    const Json events = readJsonFile(a.required("events"));
    if (!rows.is_object() || !rows.contains("order") || !events.is_array())
        throw CommandError("--rows needs {\"order\", \"frames\", \"viewportHeight\", \"selected\"}, --events a list");
    std::vector<MomentMatchID> order;
    std::unordered_map<MomentMatchID, std::string> names;
    for (const auto& name : rows.at("order")) {
        order.push_back(rowID(name.get<std::string>()));
        names.emplace(order.back(), name.get<std::string>());
    }
    MomentRowFrames frames;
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
    std::optional<MomentMatchID> anchor, focus;
    const auto nameOf = [&](const std::optional<MomentMatchID>& id) {
        if (!id) return Json(nullptr);
        const auto found = names.find(*id);
        return found == names.end() ? Json(nullptr) : Json(found->second);
    };
    MomentDragReducer drag;
    Json steps = Json::array();
    for (const Json& event : events) {
        Json step = Json::object();
        if (event.value("end", false)) {
            step["event"] = "end";
            step["focusesResults"] = drag.ended();
        } else {
            step["event"] = "change";
            const bool ctrl = event.value("ctrl", a.has("ctrl"));
            const auto result = drag.changed(pointAt(event, "start"), pointAt(event, "pointer"), ctrl, order, frames,
                                             viewportHeight, selected);
            step["scrollTo"] = result ? nameOf(result->scrollTo) : Json(nullptr);
            if (result && result->selection) {
                selected = {result->selection->selected.begin(), result->selection->selected.end()};
                anchor = result->selection->anchor;
                focus = result->selection->focus;
            }
            step["active"] = drag.isActive();
        }
        std::vector<std::string> list;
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

}  // namespace watch_results_command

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

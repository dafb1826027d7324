// The merge review's model from outside: a review over real files, its two
// checks awaited after every step, and what the sheet would show.
//
//   tovrin-dev composition review --review FILE.json [--script FILE.json] [--window W×H]
//       [--fail-destination] [--fail-probe PATH]
//
// The review file is {"composition": <the test form of composition build>,
// "intent"?: "selectedMoments" | "completeVideos" | ...}; a bare composition
// is a review of selected Moments. The script is a list of steps, each run in
// turn:
//   {"command": <a command in the test form of composition edit>}
//   "undo", "redo", "toggleForceAsk" (the destination row's button),
//   {"setForceAsk": true} (the same through its command), "bumpRulesRevision"
//   (a folder rule stored meanwhile), {"select": [ID, ...]}; the editing
//   controls: {"drag": {"section": "sequence" | "soundtrackImage", "offsets":
//   [ROW, ...], "destination": ROW}}, {"menu": {"row": ID, "item": "moveUp" |
//   "moveDown" | "duplicate" | "remove"}}, {"shortcut": "up" | "down"},
//   {"sort": {"key": "name" | ..., "reversed": BOOL}}, "reset", "distribute",
//   "duplicate", "remove" (the Remove button), "delete-key", {"pick":
//   {"picker": "behavior" | "outputMedia" | "canvas", "option": N}},
//   {"remove-row": ID} (a row's remove button), {"open": "range" | "duration"
//   | "play" | "join"}.
// Each step (the opening one is "open") prints {"step", "action", "title",
// "total", "summary", "outputMode", "sourceStatusMessage", "destinationText",
// "destinationRowText", "changeDestinationTitle", "showsImages", "sections":
// [{"heading", "role", "entries": [ID, ...], "noImagesNote"}], "sheetSize",
// "mergeEnabled", "firstFailing", "undoDepth", "redoDepth", "selection",
// "pickers": [{"identifier", "title", "options", "disabled", "current"}],
// "videoAudioNote", "rows": [{"identifier", "number", "title", "kindLine",
// "rangeLine", "duration", "treatment", "removeEnabled", ...}] per section,
// "arrangementTitle", "sortKeys", "tailNotice", "selectionCount",
// "commands": [{"identifier", "title", "enabled"}], "detail"}.
// --fail-destination makes every destination fail; --fail-probe PATH makes
// the probe of that file fail. The folder rules come from an empty store:
// every file goes next to its source unless the composition asks.
#include "command_registry.h"
#include "composition_arguments.h"
#include "core_application.h"

#include "Tovrin/composition/composition_test_form.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/mergereview/merge_review_model.h"
#include "Tovrin/mergerender/composition_source_preparation.h"
#include "Tovrin/mergerender/merge_render_errors.h"
#include "Tovrin/mergerender/merge_source_summaries.h"

#include <QElapsedTimer>

#include <cmath>
#include <filesystem>

namespace tovrin::dev {
namespace mergereview {

using Review = MergeReviewModel;

// No folder has rules of its own.
class EmptyRuleStore final : public OutputRuleStoring {
public:
    // Writes are dropped, so whatever the service stores during a review leaves no trace and
    // cannot change the result of a later step.
    void saveOutputRule(const std::string&, const std::string&, const std::string&,
                        const std::optional<std::string>&) override {}
    void deleteOutputRule(const std::string&, const std::string&) override {}
    void deleteOutputRules(const std::string&) override {}
    std::vector<OutputRuleRow> outputRules(const std::string&) const override { return {}; }
};

// Accepts both forms of the file and starts from an otherwise empty pending review, whose
// composition is then replaced by the decoded one.
PendingMergeReview readReview(const std::string& path) {
    const Json file = readJsonFile(path);
    try {
        // The key "composition" alone decides the form. In a bare composition an "intent" key is
        // therefore not looked at, and the default of selected Moments stays.
        const bool wrapped = file.is_object() && file.contains("composition");
        SupercutIntent intent = SupercutIntent::selectedMoments;
        if (wrapped && file.contains("intent"))
            intent = parseEnum(json::requireString(file, "intent"), kSupercutIntentNames, "intent");
        PendingMergeReview review({}, {}, std::nullopt, false, intent);
        review.composition = compositionFromTestJson(wrapped ? file.at("composition") : file);
        return review;
    } catch (const json::DecodingError& e) {
        // Only decoding errors are reworded with the path; other exceptions pass through
        // unchanged.
        throw CommandError(path + " is not a review: " + e.what());
    }
}

// "900x600" or "900×600"; none leaves the size unknown (the largest sheet).
Review::SheetSize parseWindow(const std::optional<std::string>& text) {
    // NaN stands for a size that is not known, so any code that compares these values must expect
    // every comparison to be false.
    if (!text) return {std::nan(""), std::nan("")};
    const auto [width, height] = parseSizeText(*text, "--window");
    return {width, height};
}

// Absent text becomes null and the key stays, so every printed state has the same keys.
Json optionalText(const std::optional<std::string>& text) { return text ? Json(*text) : Json(); }

// The set is ordered by id, so the list does not show the order in which rows were selected, and
// equal selections print alike.
Json ids(const std::set<Uuid>& set) {
    Json list = Json::array();
    for (const Uuid& id : set) list.push_back(id.string());
    return list;
}

// Null means that no panel is open; otherwise "kind" tells which other keys to expect.
Json detailJson(const std::optional<Review::Detail>& detail) {
    if (!detail) return Json();
    if (const auto* range = std::get_if<Review::Detail::Range>(&detail->value))
        return {{"kind", "range"},
                {"entry", range->entry.id.string()},
                {"range", {range->entry.window.range.start, range->entry.window.range.end}}};
    if (const auto* images = std::get_if<Review::Detail::ImageDuration>(&detail->value))
        return {{"kind", "duration"}, {"ids", ids(images->ids)}};
    // The last case is taken without a test. A new kind of detail needs its own branch above, or
    // std::get throws here.
    const auto& preview = std::get<Review::Detail::Preview>(detail->value).preview;
    return {{"kind", "preview"},
            {"duration", preview.duration},
            {"segments", preview.segments.size()},
            {"images", preview.images.size()}};
}

// Only reads the model. The caller has to let the checks finish first, or the state would depend
// on how far they had got.
Json stateJson(const Review& review) {
    Json sections = Json::array();
    for (const auto& section : review.listSections()) {
        Json entries = Json::array();
        for (const auto& row : section.rows) entries.push_back(row.id.string());
        sections.push_back({{"heading", section.heading},
                            {"role", json::enumRaw(section.role, kCompositionRoleNames)},
                            {"entries", std::move(entries)},
                            {"noImagesNote", section.showsNoImagesNote}});
    }
    const auto size = review.sheetSize();
    const auto failing = review.confirmationFailure();
    Json pickers = Json::array();
    for (const auto& picker : review.pickers()) {
        Json options = Json::array(), disabled = Json::array();
        for (const auto& option : picker.options) {
            // Every option is listed in "options" and the unavailable ones again in "disabled",
            // both by title.
            options.push_back(option.title);
            if (!option.enabled) disabled.push_back(option.title);
        }
        // The current option is printed as its title. The checked at() throws if the index lies
        // outside the options, so a picker must have at least one.
        pickers.push_back({{"identifier", picker.identifier},
                           {"title", picker.title},
                           {"options", std::move(options)},
                           {"disabled", std::move(disabled)},
                           {"current", picker.options.at(picker.current).title}});
    }
    Json rows = Json::array();
    for (const auto& section : review.listSections()) {
        // Row positions restart at 0 in every section, so rowPresentation gets the place within
        // the section and not within the whole list.
        int index = 0;
        for (const auto& row : section.rows) {
            const auto shown = review.rowPresentation(row, index++);
            rows.push_back({{"id", shown.id.string()},
                            {"section", section.heading},
                            {"identifier", shown.identifier},
                            {"treatmentIdentifier", shown.treatmentIdentifier},
                            {"durationIdentifier", shown.durationIdentifier},
                            {"removeIdentifier", shown.removeIdentifier},
                            {"number", shown.number},
                            {"title", shown.title},
                            {"kindLine", shown.kindLine},
                            {"rangeLine", optionalText(shown.rangeLine)},
                            {"duration", optionalText(shown.duration)},
                            {"treatment", shown.treatment},
                            {"removeEnabled", shown.removeEnabled}});
        }
    }
    Json keys = Json::array();
    for (const auto key : review.availableSortKeys()) keys.push_back(json::enumRaw(key, kCompositionSortKeyNames));
    Json commands = Json::array();
    for (const auto& command : review.selectionCommands())
        commands.push_back({{"identifier", command.identifier}, {"title", command.title}, {"enabled", command.enabled}});
    const auto tail = review.tailNotice();
    // "evenlyDistribute" has three answers: null when the button is not shown, false when it is
    // shown but disabled, and true when it can be used. "firstFailing" is null when no condition
    // stands in the way of the merge.
    return {{"title", review.title()},
            {"pickers", std::move(pickers)},
            {"videoAudioNote", review.showsVideoAudioNote()},
            {"rows", std::move(rows)},
            {"arrangementTitle", review.arrangementTitle()},
            {"sortKeys", std::move(keys)},
            {"evenlyDistribute", review.showsEvenlyDistribute() ? Json(review.canEvenlyDistribute()) : Json()},
            {"tailNotice", tail ? Json{{"identifier", tail->identifier}, {"text", tail->text}} : Json()},
            {"selectionCount", optionalText(review.selectionCountText())},
            {"commands", std::move(commands)},
            {"detail", detailJson(review.detail())},
            {"total", optionalText(review.totalDurationText())},
            {"summary", review.summaryText()},
            {"outputMode", optionalText(review.outputModeText())},
            {"sourceStatusMessage", optionalText(review.sourceStatusMessage())},
            {"destinationText", review.destinationText()},
            {"destinationRowText", review.destinationRowText()},
            {"changeDestinationTitle", review.changeDestinationTitle()},
            {"showsImages", review.showsImages()},
            {"sections", std::move(sections)},
            {"sheetSize", {{"width", size.width}, {"height", size.height}}},
            {"mergeEnabled", review.canConfirm()},
            {"firstFailing", failing ? Json(Review::conditionName(*failing)) : Json()},
            {"undoDepth", review.editor().undoStack.size()},
            {"redoDepth", review.editor().redoStack.size()},
            {"selection", ids(review.editor().selection)}};
}

// Both checks finished for the plan as it is now.
void settle(const Review& review) {
    // An elapsed timer is used instead of the time of day, so a change of the system clock cannot
    // shorten or stretch the limit.
    QElapsedTimer clock;
    clock.start();
    // Both checks are looked at again on every turn, since either may still be running when the
    // other ends. If neither is running, this returns at once.
    while (review.isCheckingSources() || review.isCheckingDestination()) {
        if (clock.elapsed() > 120000) throw CommandError("the review's checks did not finish within 120 s");
        // Waiting has to let the event loop run: answers such as the one --fail-destination queues
        // arrive as events on this thread, and a plain sleep would hold them back until the limit.
        awaitEvents(5);
    }
}

// Repeated ids collapse into one, and an empty list gives an empty set, which a select step uses
// to clear the selection.
std::set<Uuid> parseIDList(const Json& value) {
    if (!value.is_array()) throw CommandError("select takes a list of ids");
    std::set<Uuid> set;
    for (const auto& item : value) {
        // The type is tested before parsing, so a number or null in the list is reported as a bad
        // id and does not raise a JSON type error.
        const auto id = item.is_string() ? Uuid::parse(item.get<std::string>()) : std::nullopt;
        if (!id) throw CommandError("select holds something that is not a UUID: " + item.dump());
        set.insert(*id);
    }
    return set;
}

// Runs one step; its action's name.
std::string runStep(Review& review, OutputDestinationService& outputs, const Json& step) {
    // Steps without arguments are plain strings and are handled completely here; the code below
    // deals with objects only.
    if (step.is_string()) {
        const std::string name = step.get<std::string>();
        if (name == "undo") review.undo();
        else if (name == "redo") review.redo();
        else if (name == "toggleForceAsk") review.toggleForceAsk();
        else if (name == "bumpRulesRevision") outputs.noteDirectoryRulesChanged();
        else if (name == "reset") review.resetOrder();
        else if (name == "distribute") review.evenlyDistributeImages();
        else if (name == "duplicate") review.duplicateSelection();
        else if (name == "remove" || name == "delete-key") review.removeEntries();
        else throw CommandError("unknown step: " + name);
        return name;
    }
    // The limit of one key makes begin() below valid and unambiguous: the key is the step's name
    // and its value holds the arguments.
    if (!step.is_object() || step.size() != 1) throw CommandError("a step is a name or an object of one key: " + step.dump());
    const std::string name = step.begin().key();
    const Json& value = step.begin().value();
    if (name == "command") {
        try {
            const auto command = compositionCommandFromTestJson(value);
            review.perform(command);
            // Returns the case name of the command and not "command", so the output tells which
            // command was run.
            return command.caseName();
        } catch (const json::DecodingError& e) {
            throw CommandError("a command that cannot be read: " + std::string(e.what()));
        }
    }
    if (name == "setForceAsk") {
        if (!value.is_boolean()) throw CommandError("setForceAsk takes true or false");
        // Sets the value through a command, while "toggleForceAsk" calls the method behind the
        // button; a script can compare the two.
        review.perform({MediaComposition::Command::SetForceAsk{value.get<bool>()}});
        return name;
    }
    if (name == "select") {
        review.setSelection(parseIDList(value));
        return name;
    }
    // Shared by "menu" and "remove-row"; the second argument only names the step in the error. A
    // missing row arrives as null and is refused like any other value that is not an id.
    const auto idOf = [](const Json& text, const char* what) {
        const auto id = text.is_string() ? Uuid::parse(text.get<std::string>()) : std::nullopt;
        if (!id) throw CommandError(std::string(what) + " takes an occurrence id");
        return *id;
    };
    if (name == "drag") {
        if (!value.is_object()) throw CommandError("drag takes {section, offsets, destination}");
        const auto role = parseEnum(json::requireString(value, "section"), kCompositionRoleNames, "section");
        // Offsets are kept as a set, so [2, 0, 2] becomes 0 and 2. Missing offsets give an empty
        // set, whereas a missing destination is an error.
        std::set<int> offsets;
        for (const auto& offset : value.value("offsets", Json::array())) {
            if (!offset.is_number_integer()) throw CommandError("drag offsets are row numbers");
            offsets.insert(offset.get<int>());
        }
        if (!value.contains("destination") || !value.at("destination").is_number_integer())
            throw CommandError("drag takes a destination row");
        // A refused move is a result and not a failure: the run goes on and the state is recorded
        // under "drag refused", so a script can show that nothing was allowed to move.
        if (!review.moveRows(role, offsets, value.at("destination").get<int>())) return "drag refused";
        return name;
    }
    if (name == "menu") {
        if (!value.is_object()) throw CommandError("menu takes {row, item}");
        const std::string item = json::requireString(value, "item");
        // Maps the script's words to the menu's items. A new item has to be added here before a
        // script can choose it.
        const std::pair<const char*, Review::RowMenuItem> items[] = {{"moveUp", Review::RowMenuItem::moveUp},
                                                                     {"moveDown", Review::RowMenuItem::moveDown},
                                                                     {"duplicate", Review::RowMenuItem::duplicate},
                                                                     {"remove", Review::RowMenuItem::remove}};
        // A match returns from inside the loop, so getting past it means that the word is unknown.
        for (const auto& [text, kind] : items)
            if (item == text) {
                review.chooseMenuItem(idOf(value.value("row", Json()), "menu"), kind);
                return name + " " + item;
            }
        throw CommandError("unknown menu item: " + item);
    }
    if (name == "shortcut") {
        // A value that is not a string becomes empty text, which the next check refuses along with
        // other unknown keys.
        const std::string key = value.is_string() ? value.get<std::string>() : "";
        if (key != "up" && key != "down") throw CommandError("shortcut takes up or down");
        // Up is -1 and down is +1, the direction in which row numbers grow.
        review.moveSelection(key == "up" ? -1 : +1);
        return name + " " + key;
    }
    if (name == "sort") {
        if (!value.is_object()) throw CommandError("sort takes {key, reversed}");
        review.applySort(parseEnum(json::requireString(value, "key"), kCompositionSortKeyNames, "key"),
                         value.value("reversed", false));
        return name;
    }
    if (name == "pick") {
        if (!value.is_object()) throw CommandError("pick takes {picker, option}");
        const std::string picker = json::requireString(value, "picker");
        // The throw in the last branch is legal in a conditional expression and leaves the type to
        // the other branches, so "kind" can stay const.
        const auto kind = picker == "behavior"      ? Review::PickerKind::behavior
                          : picker == "outputMedia" ? Review::PickerKind::outputMedia
                          : picker == "canvas"      ? Review::PickerKind::canvas
                                                    : throw CommandError("unknown picker: " + picker);
        // The option is a position counted from 0, in the order of the picker's "options" in the
        // printed state; without one the first is chosen.
        review.choose(kind, value.value("option", 0));
        return name;
    }
    if (name == "remove-row") {
        review.removeEntry(idOf(value, "remove-row"));
        return name;
    }
    if (name == "open") {
        const std::string what = value.is_string() ? value.get<std::string>() : "";
        // As the edit button: only while it offers that panel and is enabled.
        const auto edit = review.selectionCommands()[static_cast<int>(Review::SelectionCommand::edit)];
        if (what == "range") {
            // The edit button serves ranges and image durations, and its identifier tells which
            // one it offers now. If it does not offer the range, nothing is opened but the step
            // still returns "open range"; the "detail" of the state shows the difference.
            if (edit.identifier == "merge.review.editRange" && edit.enabled) review.editRange();
        } else if (what == "duration") {
            if (edit.identifier == "merge.review.editImageDuration") review.editImageDuration();
        }
        else if (what == "play" || what == "join") review.openPreview(what == "join");
        else if (what != "range" && what != "duration") throw CommandError("open takes range, duration, play or join");
        return name + " " + what;
    }
    throw CommandError("unknown step: " + name);
}

// Reads all input first, then sets up the services, opens the review and records a state after
// every step. The output is a single list printed at the end, so a step that throws leaves nothing
// printed.
int reviewCommand(Arguments& a) {
    PendingMergeReview request = readReview(a.required("review"));
    Json script = Json::array();
    if (const auto path = a.value("script")) {
        script = readJsonFile(*path);
        if (!script.is_array()) throw CommandError(*path + " is not a list of steps");
    }
    const Review::SheetSize window = parseWindow(a.value("window"));

    // Has to come before the service and the review, whose answers are delivered by the Qt event
    // loop.
    ensureCoreApplication();
    // The order of these locals matters: they are destroyed in reverse, so the review goes before
    // the service and the launcher that it works with.
    TaskLauncher work(2);
    auto store = std::make_shared<EmptyRuleStore>();
    OutputDestinationService outputs(work, [store]() -> std::shared_ptr<OutputRuleStoring> { return store; });
    // Starts from the live services and replaces single parts below, so without the failure
    // options the review runs over real files and the real destination logic.
    Review::Services services = Review::Services::live(outputs);
    services.launcher = &work;
    if (const auto failing = a.value("fail-probe")) {
        // Both this path and the one being probed go through standardizedPath, so two spellings
        // that it brings to the same form match.
        const std::string refused = standardizedPath(*failing);
        const auto refuses = [refused](const std::string& url) {
            if (standardizedPath(url) == refused)
                throw MediaReadError(std::filesystem::path(url).filename().string() + " could not be read.");
        };
        // The refusal is tested before the shared cache is asked; a summary stored earlier would
        // otherwise hide the failure.
        const MergeMediaProbe media = [refuses](const std::string& url, std::stop_token) {
            refuses(url);
            return MergeSourceSummaries::shared().summary(url);
        };
        // The default probe is made once and kept in the lambda. Files other than the refused one
        // are still really probed.
        const MergeStillProbe still = [refuses, probe = defaultMergeStillProbe()](const std::string& url, std::stop_token stop) {
            refuses(url);
            return probe(url, std::move(stop));
        };
        // The probes are captured by value because the service is used long after this block has
        // ended.
        services.prepareSources = [media, still](const MediaComposition& composition, std::stop_token stop) {
            return prepareCompositionSources(composition, std::move(stop), media, still);
        };
    }
    if (a.has("fail-destination"))
        services.compositionDestination = [&outputs](const MediaComposition&,
                                                     OutputDestinationService::Completion<CompositionDestination> done) {
            // Answered later on the main thread, as the service does.
            QMetaObject::invokeMethod(&outputs, [done] {
                done(OutputDestinationFailure{OutputDestinationError{}});
            }, Qt::QueuedConnection);
        };

    Review review(std::move(request), std::move(services), {});
    // The window size is set before the review appears, so the opening state already has the sheet
    // size that belongs to it.
    review.setAvailable(window);
    review.appear();
    Json steps = Json::array();
    const auto record = [&](int number, const std::string& action) {
        // Settling comes first, so the state reflects the finished checks for the plan as the step
        // left it.
        settle(review);
        Json state = stateJson(review);
        state["step"] = number;
        state["action"] = action;
        steps.push_back(std::move(state));
    };
    // State 0 is the untouched review, so a script of two steps prints three states, numbered 0, 1
    // and 2. Without a script only this one is printed.
    record(0, "open");
    int number = 0;
    // The step runs while the arguments are evaluated, that is, before record starts to wait and
    // reads the state.
    for (const auto& step : script) record(++number, runStep(review, outputs, step));
    review.disappear();
    printJson(steps);
    return 0;
}

TOVRIN_DEV_COMMAND("composition review",
                   "Run the merge review over --review FILE.json (a composition in the test form) with its source "
                   "and destination checks, then the steps of --script FILE.json [--window W×H] [--fail-destination] "
                   "[--fail-probe PATH]; prints what the sheet shows after each",
                   {"fail-destination"}, reviewCommand);

}  // namespace mergereview
}  // namespace tovrin::dev

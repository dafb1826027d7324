// tovrin-dev's tag editor over a real tag database and an event loop:
//
//   tags editor --db FILE SELECTIONS.json [--draft TEXT] [--range-start T --range-end T]
//               [--duration-from-file | --duration SECONDS] [--volume-facts F]
//   tags editor-add ... --name NAME
//   tags editor-remove-tag ... --tag NAME
//   tags editor-remove-moments ... --tag NAME --moment START:END [--moment START:END]...
//   tags editor-combine ... --tag NAME --moment START:END --moment START:END...
//   tags editor-retime ... --tag NAME --from START:END --to START:END [--action-name NAME]
//   tags editor-split ... --tag NAME --moment START:END --playhead SECONDS
//
// SELECTIONS.json is an array of {"path", "range": {startSeconds, endSeconds}
// (absent: the whole file)}. The editor loads them (without a duration
// option no media duration is read), takes the typed texts, runs the action
// when one is named, then prints one JSON object of its fields and derived
// lists ("undoActionName" the controller's). A failed load or action exits 1
// with the editor's message.
#include "command_registry.h"
#include "core_application.h"
#include "tags_failure.h"
#include "volume_facts_option.h"

#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/tags/tag_controller/user_tag_editor.h"

#include <iostream>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// Drives a real UserTagEditor through one load and at most one action, then prints its resulting
// state as one JSON object. The commands at the end all call runEditor and differ only in the
// action word they pass. Loads and actions answer through callbacks that set local flags, and
// runEditor waits on those flags, so the steps must stay in order: set up the loader and the
// signal, select, type the texts, act, wait, print. Option and selection errors are raised as
// CommandError, and reportingTagStoreFailures wraps the whole run.
std::vector<UserTagSelection> selectionsOf(const std::string& path) {
    const Json list = readJsonFile(path);
    if (!list.is_array()) throw CommandError(path + ": the selections are not an array");
    std::vector<UserTagSelection> selections;
    for (const Json& entry : list) {
        if (!entry.is_object() || !entry.contains("path") || !entry["path"].is_string())
            throw CommandError(path + ": a selection needs a \"path\"");
        UserTagExtent extent = UserTagExtent::wholeFile();
        // Only an absent "range" means the whole file; a null one still goes to the decoder.
        if (entry.contains("range")) {
            try {
                extent = UserTagExtent::range(decodeMomentInterval(entry["range"]));
            } catch (const std::exception& error) {
                // Rethrown with the path in front, so a bad range is reported against the
                // selections file.
                throw CommandError(path + ": " + error.what());
            }
        }
        selections.push_back({entry["path"].get<std::string>(), extent});
    }
    return selections;
}

// Splits at the first colon, so "12:20.5" becomes 12 to 20.5. Text that is not a number, and an
// interval the constructor rejects with an exception, end in the same message.
MomentInterval intervalOf(const std::string& text) {
    const auto colon = text.find(':');
    try {
        // Must come before the split: npos + 1 wraps to 0, so without this test "12" would be read
        // as 12 to 12. The throw is caught just below and turned into the common message.
        if (colon == std::string::npos) throw std::invalid_argument("no colon");
        return MomentInterval(std::stod(text.substr(0, colon)), std::stod(text.substr(colon + 1)));
    } catch (const std::exception&) {
        throw CommandError("\"" + text + "\" is not START:END in seconds");
    }
}

Json tagsJson(const std::vector<UserTag>& tags) {
    Json out = Json::array();
    for (const UserTag& tag : tags) out.push_back(encodeUserTag(tag));
    return out;
}
// The ids come out in the set's sorted order, so equal sets print alike.
Json idsJson(const std::set<Uuid>& ids) {
    Json out = Json::array();
    for (const Uuid& id : ids) out.push_back(id.string());
    return out;
}
Json targetsJson(const std::vector<UserTagTarget>& targets) {
    Json out = Json::array();
    for (const UserTagTarget& t : targets)
        out.push_back(Json{{"sourceID", t.sourceID.string()}, {"extent", encodeUserTagExtent(t.extent)}});
    return out;
}

// Only reads the editor, so it can run after a failed action too. Values that may be missing are
// written as null and not left out, which keeps the same keys in each printed object.
Json editorJson(const UserTagEditor& e, const UserTagController& controller) {
    Json sources = Json::array(), tokens = Json::array(), groups = Json::array(), scoped = Json::array();
    for (const UserTagSource& s : e.pendingSources()) sources.push_back(encodeUserTagSource(s));
    for (const auto& t : e.tokens())
        tokens.push_back(Json{{"tag", encodeUserTag(t.tag)}, {"count", t.count}, {"total", t.total}});
    for (const auto& g : e.rangeGroups()) {
        Json ranges = Json::array();
        for (const MomentInterval& r : g.ranges) ranges.push_back(encodeMomentInterval(r));
        groups.push_back(Json{{"tag", encodeUserTag(g.tag)}, {"ranges", ranges}});
    }
    for (const auto& g : e.scopedGroups()) scoped.push_back(Json{{"title", g.title}, {"tags", tagsJson(g.tags)}});
    // Both optionals are kept in locals so that the test and the read below use the same answer.
    const auto single = e.singleSourceID();
    const auto summary = e.momentRangesSummary();
    return Json{{"targets", targetsJson(e.targets())},
                {"effectiveTargets", targetsJson(e.effectiveTargets())},
                {"pendingSources", sources},
                {"tokens", tokens},
                {"sharedTagIDs", idsJson(e.sharedTagIDs())},
                {"sourceTagIDs", idsJson(e.sourceTagIDs())},
                {"singleSourceID", single ? Json(single->string()) : Json(nullptr)},
                {"rangeGroups", groups},
                {"fileTags", tagsJson(e.fileTags())},
                {"scopedGroups", scoped},
                {"suggestions", tagsJson(e.suggestions())},
                {"folderTagIDs", idsJson(e.folderTagIDs())},
                {"selectionSummary", e.selectionSummary()},
                {"selectionTitle", e.selectionTitle()},
                {"momentRangesSummary", summary ? Json(*summary) : Json(nullptr)},
                {"mediaDuration", e.mediaDuration() ? Json(*e.mediaDuration()) : Json(nullptr)},
                {"draft", e.draft()},
                {"canAddTag", e.canAddTag(e.draft())},
                {"isEditingMoment", e.isEditingMoment()},
                {"errorMessage", optionalText(e.errorMessage())},
                {"undoActionName", optionalText(controller.undoActionName())}};
}

// Matches the display text or the key exactly, and the first match in the state's order wins. It
// searches the loaded state, so it is of use only after the load. The result refers to an element
// of the editor's own list, so don't hold it across a change to the tags.
const UserTag& tagNamed(const UserTagEditor& e, const std::string& name) {
    for (const UserTag& tag : e.state().tags)
        if (tag.name.display() == name || tag.name.key() == name) return tag;
    throw CommandError("no tag named \"" + name + "\"");
}

// Returns 0 on success and 1 when a retime or split answers false; other failures leave as
// exceptions.
int runEditor(Arguments& a, const std::string& action) {
    return reportingTagStoreFailures([&] {
        const std::string& path = a.positional(1, "tags editor --db FILE SELECTIONS.json")[0];
        // Read before the store is opened, so a malformed selections file fails without touching
        // the database.
        auto selections = selectionsOf(path);
        ensureCoreApplication();
        // Declared before the controller that uses it, so it is destroyed after it.
        TaskLauncher launcher{2};
        UserTagController controller(launcher, UserTagStore::open(a.required("db"), volumeFactsOption(a)));
        UserTagEditor& editor = controller.sheet();
        // Set before select, since the load may ask for a duration. With --duration 60 each file
        // answers 60; with neither option each file answers none; --duration-from-file alone keeps
        // the editor's own loader. When both are given, --duration wins.
        if (const auto seconds = a.optionalDouble("duration"))
            editor.setDurationLoader([d = *seconds](const std::filesystem::path&) { return std::optional<double>(d); });
        else if (!a.has("duration-from-file"))
            editor.setDurationLoader([](const std::filesystem::path&) { return std::optional<double>(); });
        bool loaded = false;
        // Connected before select, so a load that finishes at once is not missed.
        QObject::connect(&editor, &UserTagEditor::loadFinished, [&] { loaded = true; });
        editor.select(std::move(selections));
        if (!awaitCondition([&] { return loaded; })) throw CommandError("the selection did not load within the bound");
        // The texts go in after the load and exactly as typed; making sense of them is left to the
        // editor.
        if (const auto draft = a.value("draft")) editor.setDraft(*draft);
        if (const auto start = a.value("range-start")) editor.setRangeStart(*start);
        if (const auto end = a.value("range-end")) editor.setRangeEnd(*end);
        // Catches a failed load as well as an error left by the typed texts, and stops before the
        // action with no state printed.
        if (editor.errorMessage()) throw CommandError(*editor.errorMessage());

        // Without an action nothing will call back, so the flag starts out true. A new action word
        // needs a branch below, or the flag stays false until the wait runs out.
        bool done = action.empty();
        bool ok = true;
        const auto finished = [&] { done = true; };
        // For the actions that report success as a bool; false gives exit code 1 even if the
        // editor has no error message.
        const auto answered = [&](bool answer) {
            ok = answer;
            done = true;
        };
        // Parsed for each action, so a malformed --moment stops the command before any change is
        // started.
        std::vector<MomentInterval> moments;
        for (const std::string& text : a.values("moment")) moments.push_back(intervalOf(text));
        if (action == "add") {
            editor.addTag(a.required("name"), editor.effectiveTargets(), finished);
        } else if (action == "remove-tag") {
            editor.runChange(UserTagEditor::removeTag(tagNamed(editor, a.required("tag")), editor.effectiveTargets()),
                             finished);
        } else if (action == "remove-moments") {
            // Each range is paired with the same tag id: --moment 1:2 --moment 5:8 gives two
            // entries for one tag.
            const Uuid id = tagNamed(editor, a.required("tag")).id;
            std::vector<UserTagEditor::ChosenRange> chosen;
            for (const MomentInterval& m : moments) chosen.push_back({id, m});
            editor.removeMoments(chosen, finished);
        } else if (action == "combine") {
            editor.combineMoments(tagNamed(editor, a.required("tag")), moments, finished);
        } else if (action == "retime") {
            editor.retimeMoment(tagNamed(editor, a.required("tag")), a.value("action-name").value_or("Edit Moment"),
                                intervalOf(a.required("from")), intervalOf(a.required("to")), answered);
        } else if (action == "split") {
            // Exactly one is needed, because moments[0] is read below.
            if (moments.size() != 1) throw CommandError("editor-split needs one --moment");
            const auto playhead = a.optionalDouble("playhead");
            if (!playhead) throw CommandError("editor-split needs --playhead");
            editor.splitMoment(tagNamed(editor, a.required("tag")), moments[0].startSeconds(), moments[0].endSeconds(),
                               *playhead, answered);
        }
        // The callback alone is not enough: the controller must also be idle, so that the fields
        // printed next are not read in the middle of its work.
        if (!awaitCondition([&] { return done && !controller.isBusy(); }))
            throw CommandError("the action did not finish within the bound");
        // Printed before the error check, so a failed action still shows the state it left behind.
        std::cout << json::encodeCompact(editorJson(editor, controller)) << std::endl;
        if (editor.errorMessage()) throw CommandError(*editor.errorMessage());
        return ok ? 0 : 1;
    });
}

// Shared by all the commands below, as they all read the same duration options. It is defined
// above them because globals in one source file are initialised in order of definition.
const std::vector<std::string> kFlags{"duration-from-file"};

// The empty action makes runEditor stop at loading, typing and printing.
TOVRIN_DEV_COMMAND("tags editor", "Load a tag editor on selections and print its fields and derived lists", kFlags,
                   [](Arguments& a) { return runEditor(a, ""); });
// The action word here and in the commands below must match a branch in runEditor exactly.
TOVRIN_DEV_COMMAND("tags editor-add", "Add a tag (--name) to the editor's targets and print the editor", kFlags,
                   [](Arguments& a) { return runEditor(a, "add"); });
TOVRIN_DEV_COMMAND("tags editor-remove-tag", "Remove a tag (--tag) from the editor's targets", kFlags,
                   [](Arguments& a) { return runEditor(a, "remove-tag"); });
TOVRIN_DEV_COMMAND("tags editor-remove-moments", "Remove Moments (--tag, --moment S:E...) of the one file", kFlags,
                   [](Arguments& a) { return runEditor(a, "remove-moments"); });
TOVRIN_DEV_COMMAND("tags editor-combine", "Combine Moments (--tag, --moment S:E...) of the one file", kFlags,
                   [](Arguments& a) { return runEditor(a, "combine"); });
TOVRIN_DEV_COMMAND("tags editor-retime", "Retime a Moment (--tag, --from S:E, --to S:E, --action-name)", kFlags,
                   [](Arguments& a) { return runEditor(a, "retime"); });
TOVRIN_DEV_COMMAND("tags editor-split", "Split a Moment (--tag, --moment S:E) at --playhead", kFlags,
                   [](Arguments& a) { return runEditor(a, "split"); });

}  // namespace

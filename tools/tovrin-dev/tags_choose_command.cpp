// tovrin-dev's run of the tag editor's Moment choice over a script of clicks:
//
//   tags choose SCRIPT.json
//
// SCRIPT.json: {"file": "/m/a.mov" (absent or null: no single file),
//   "groups": [{"tag": "Beach", "ranges": [[30, 45.5], [50, 50]]}, ...],
//   "steps": [{"toggle": "Beach"},
//             {"click": "Beach", "row": 0, "modifiers": ["shift", "ctrl"]},
//             {"selectAll": "Beach"}, {"prune": [groups as above]}, {"reset": true}]}
// Groups are listed as the editor lists them; each tag gets a fixed id by its
// place ("00000000-0000-4000-8000-000000000001" for the first). A click is
// the row's play button with those modifiers held. After each step one
// entry: the step, "chosenRanges" in order, "anchor", "reported" (the Moment
// the host was told of last, null for none) and "played" (the range a plain click
// opened). A malformed script exits 1 and runs nothing.
#include "command_registry.h"

#include "Tovrin/tags/tag_controller/tagged_moment_choice.h"

#include <cstdio>
#include <iostream>
#include <map>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

using Group = TaggedMomentChoice::Group;

// A script after its checks. The groups are decoded, while each step stays as the JSON it was read
// from, so the run loop can read its keys without testing them again and the output can echo it
// unchanged.
struct Script {
    std::optional<std::filesystem::path> file;
    std::vector<Group> groups;
    std::vector<Json> steps;
};

// Takes a place counted from zero and writes place + 1 padded to twelve digits, so 0 ends in
// 000000000001 and 11 in 000000000012. The text is 36 characters plus the terminator, which fits
// the buffer. The parse result is dereferenced unchecked, so the format must stay a well-formed
// UUID.
Uuid fixedID(std::size_t index) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012zu", index + 1);
    return *Uuid::parse(text);
}

// The groups of a script; tags keep the id of their first appearance.
std::vector<Group> groupsOf(const Json& list, std::map<std::string, UserTag>& tags) {
    if (!list.is_array()) throw CommandError("\"groups\" is not an array");
    std::vector<Group> groups;
    for (const Json& entry : list) {
        if (!entry.is_object() || !entry.contains("tag") || !entry["tag"].is_string() || !entry.contains("ranges") ||
            !entry["ranges"].is_array())
            throw CommandError("a group needs a \"tag\" name and \"ranges\"");
        const std::string name = entry["tag"].get<std::string>();
        // The map is shared by the calls for the script's groups and for every prune step, so a
        // name met again gets the same id and a prune refers to the same tags.
        auto known = tags.find(name);
        if (known == tags.end()) {
            // The optional lets the name be made inside the try and still be used after it.
            std::optional<UserTagName> tagName;
            try {
                tagName = UserTagName::make(name);
            } catch (const std::exception&) {
                throw CommandError("\"" + name + "\" is not a tag name");
            }
            // The size is taken before the insertion, so the first new name gets place 0, the
            // second place 1, and so on.
            known = tags.emplace(name, UserTag{fixedID(tags.size()), *tagName, 0, 0}).first;
        }
        // A tag listed twice gives two groups with one id; they are not merged.
        Group group{known->second, {}};
        for (const Json& range : entry["ranges"]) {
            if (!range.is_array() || range.size() != 2 || !range[0].is_number() || !range[1].is_number())
                throw CommandError("a range of \"" + name + "\" is not [start, end]");
            const auto interval = MomentInterval::ifValid(range[0].get<double>(), range[1].get<double>());
            if (!interval) throw CommandError("a range of \"" + name + "\" is not a Moment");
            // Ranges keep the script's order, because a click's "row" counts into this list.
            group.ranges.push_back(*interval);
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

// Finds a group by its tag's display name, which must match the step's text exactly; the first
// match wins. The result refers into the given vector, so it holds only while that vector is
// unchanged.
const Group& groupNamed(const std::vector<Group>& groups, const Json& name) {
    if (name.is_string())
        for (const Group& group : groups)
            if (group.tag.name.display() == name.get<std::string>()) return group;
    // Reached both for a name that is not text and for one no group has.
    throw CommandError("a step names no group of the script: " + name.dump());
}

// No "modifiers" member means a plain click. The flags are or-ed together, so order and repeats
// make no difference: ["shift", "ctrl"] and ["ctrl", "shift"] give the same value.
Qt::KeyboardModifiers modifiersOf(const Json& step) {
    Qt::KeyboardModifiers modifiers;
    if (!step.contains("modifiers")) return modifiers;
    if (!step["modifiers"].is_array()) throw CommandError("\"modifiers\" is not an array");
    for (const Json& key : step["modifiers"]) {
        if (key == "shift") modifiers |= Qt::ShiftModifier;
        else if (key == "ctrl") modifiers |= Qt::ControlModifier;
        else throw CommandError("unknown modifier " + key.dump() + " (shift, ctrl)");
    }
    return modifiers;
}

// Writes a range with its tag's name, falling back to the id's text when the map has no name for
// it.
Json momentJson(const std::map<Uuid, std::string>& names, const Uuid& tagID, const MomentInterval& range) {
    const auto name = names.find(tagID);
    return Json{{"tag", name == names.end() ? tagID.string() : name->second},
                {"start", range.startSeconds()},
                {"end", range.endSeconds()}};
}

}  // namespace

// Works in two passes: the first decodes the groups and checks each step, the second plays the
// steps on one choice object and collects an entry after each. The entries are printed together at
// the end, so an error part way prints none of them.
TOVRIN_DEV_COMMAND("tags choose", "Run the tag editor's Moment choice over a script of clicks (SCRIPT.json)", {},
                   [](Arguments& a) {
    if (a.positional().size() != 1) throw CommandError("usage: tags choose SCRIPT.json");
    const Json script = readJsonFile(a.positional()[0]);
    if (!script.is_object() || !script.contains("groups") || !script.contains("steps") || !script["steps"].is_array())
        throw CommandError("the script needs \"groups\" and \"steps\"");
    std::map<std::string, UserTag> tags;
    Script parsed;
    if (script.contains("file") && !script["file"].is_null()) {
        if (!script["file"].is_string()) throw CommandError("\"file\" is not a path");
        parsed.file = script["file"].get<std::string>();
    }
    // Decoded before the steps, which are looked up in these groups. It also gives the script's
    // own tags the lowest ids, with tags first seen in a prune following them.
    parsed.groups = groupsOf(script["groups"], tags);
    // Every step is checked before the first one runs.
    std::vector<std::vector<Group>> prunes;
    // The keys are tested in the same order here and in the run loop, so a step carrying two of
    // them is checked and run as the same kind. Changing one order alone would put the prune list
    // out of step.
    for (const Json& step : script["steps"]) {
        if (!step.is_object() || step.size() == 0) throw CommandError("a step is not an object");
        // Called for its exception; the group found is not needed yet.
        if (step.contains("toggle")) groupNamed(parsed.groups, step["toggle"]);
        else if (step.contains("selectAll")) groupNamed(parsed.groups, step["selectAll"]);
        else if (step.contains("click")) {
            const Group& group = groupNamed(parsed.groups, step["click"]);
            // The unsigned test turns away negative and fractional rows before the conversion. A
            // group with two ranges accepts rows 0 and 1.
            if (!step.contains("row") || !step["row"].is_number_unsigned() ||
                step["row"].get<std::size_t>() >= group.ranges.size())
                throw CommandError("a click needs a \"row\" of its group");
            // Called so that an unknown modifier is reported before any step runs.
            modifiersOf(step);
        } else if (step.contains("prune")) prunes.push_back(groupsOf(step["prune"], tags));
        else if (!step.contains("reset")) throw CommandError("unknown step " + step.dump());
        parsed.steps.push_back(step);
    }
    // Built once all prune groups are decoded too, so their tags also have names here.
    std::map<Uuid, std::string> names;
    for (const auto& [name, tag] : tags) names.emplace(tag.id, name);

    TaggedMomentChoice choice;
    choice.setSingleFileURL(parsed.file);
    choice.setGroups(parsed.groups);
    // Lives across steps, so an entry shows the last Moment told even when its own step reported
    // nothing. The callback is attached after the file and groups are set, so a report made during
    // that setup would not show.
    std::optional<TaggedMomentChoice::Moment> reported;
    choice.onSelectedMomentChange = [&](const std::optional<TaggedMomentChoice::Moment>& moment) { reported = moment; };
    Json out = Json::array();
    std::size_t prune = 0;
    for (const Json& step : parsed.steps) {
        // Fresh for each step, so a range opened by one click does not appear in the next entry.
        std::optional<MomentInterval> played;
        if (step.contains("toggle")) {
            // Looked up in the choice's current groups, not in the parsed ones.
            choice.toggleExpansion(groupNamed(choice.groups(), step["toggle"]).tag.id);
        } else if (step.contains("selectAll")) {
            choice.selectAllMoments(groupNamed(choice.groups(), step["selectAll"]));
        } else if (step.contains("click")) {
            // A copy, so the group and its range stay valid whatever the choice does to its own
            // list during the call.
            const Group group = groupNamed(choice.groups(), step["click"]);
            const auto row = step["row"].get<std::size_t>();
            // The first pass compared the row with the script's groups; this compares it with the
            // groups the choice holds now.
            if (row >= group.ranges.size()) throw CommandError("a click names a row its group no longer has");
            const MomentInterval range = group.ranges[row];
            // The callback records the range if the choice opens one; otherwise "played" is null.
            // Without a single file the path passed is empty.
            choice.openRange(group, [&](const std::filesystem::path&, const MomentInterval& opened) { played = opened; },
                             parsed.file.value_or(std::filesystem::path()), range.startSeconds(), range.endSeconds(),
                             modifiersOf(step));
        } else if (step.contains("prune")) {
            // The decoded lists were stored in step order, so the first prune step takes entry 0
            // and the second entry 1.
            choice.pruneMomentSelection(prunes[prune++]);
        } else {
            // Only a reset can arrive here, since the first pass refused every other step.
            choice.resetMomentSelection();
        }
        Json chosen = Json::array();
        for (const ChosenRange& value : choice.sortedChosenRanges()) chosen.push_back(momentJson(names, value.tagID, value.range));
        const auto& anchor = choice.chosenRangeAnchor();
        Json entry{{"step", step},
                   {"chosenRanges", chosen},
                   {"anchor", anchor ? momentJson(names, anchor->tagID, anchor->range) : Json()},
                   {"reported", reported ? momentJson(names, reported->tagID, reported->range) : Json()},
                   {"played", played ? Json{{"start", played->startSeconds()}, {"end", played->endSeconds()}} : Json()}};
        // Added afterwards because "reported" is null when there is no Moment, and that null
        // should stay as it is.
        if (reported) entry["reported"]["file"] = reported->url.string();
        out.push_back(std::move(entry));
    }
    std::cout << json::encodeCompact(Json{{"steps", out}}) << std::endl;
    return 0;
});

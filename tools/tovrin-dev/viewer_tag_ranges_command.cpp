// `tovrin-dev viewer lanes --ranges FILE.json [--width W --duration D
// [--pending P] [--hover ID]]`: the lane of each tagged range and the
// strip's height; with a width the bands drawn (id, row, left, width), the
// pending start's marker and the label of a hovered band. `tovrin-dev viewer tag-menu --ranges FILE.json
// --range N --playhead T --duration D [--no-media] [--run KIND[:TAG]]`: the
// menu content of one range (primary range, tag entries, offered actions,
// each entry's title and enabled state), and with --run the calls one
// enabled entry makes.
//
// FILE.json is an array of ranges, {"start": s, "end": e, "tags": [names],
// "tagIDs": [ids]}, or {"media": path, "ranges": [...]}; without a media path
// the menu's file is "clip.mov" beside FILE.json.
#include "command_registry.h"

#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/tags/tag_controller/tagged_moment_menu_content.h"
#include "Tovrin/viewerchrome/range_lanes.h"
#include "Tovrin/viewerchrome/tag_lane_geometry.h"
#include "Tovrin/viewerchrome/viewer_tag_range_menu.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace tovrin::dev {
namespace viewer_tag_ranges {

// The order of `ranges` is the order in the file, and callers rely on it: --range is an index into
// it, and the lanes are matched to it by position. `media` is used by the tag menu alone.
struct RangesFile {
    std::filesystem::path media;
    std::vector<ViewerTagRange> ranges;
};

// Null gives an empty list, which is how the caller passes a missing key. One item that is not a
// string rejects the whole list, so no tag is dropped silently.
std::vector<std::string> texts(const Json& value, const std::string& where) {
    std::vector<std::string> out;
    if (value.is_null()) return out;
    if (!value.is_array()) throw CommandError(where + " must be an array of texts");
    for (const Json& item : value) {
        if (!item.is_string()) throw CommandError(where + " must be an array of texts");
        out.push_back(item.get<std::string>());
    }
    return out;
}

// Accepts a bare array or an object with "ranges". The first bad range throws with its zero-based
// index, so callers get either the whole list or an error.
RangesFile readRanges(const std::string& path) {
    const Json document = readJsonFile(path);
    RangesFile file;
    // The path is made absolute first because a bare name such as "ranges.json" has an empty
    // parent path. A "media" value replaces this default as written and is not resolved against
    // the folder of the ranges file.
    file.media = std::filesystem::absolute(path).parent_path() / "clip.mov";
    const Json* list = &document;
    if (document.is_object()) {
        if (document.contains("media")) {
            if (!document["media"].is_string()) throw CommandError("\"media\" must be a path");
            file.media = document["media"].get<std::string>();
        }
        if (!document.contains("ranges")) throw CommandError(path + ": no \"ranges\"");
        list = &document["ranges"];
    }
    if (!list->is_array()) throw CommandError(path + ": the ranges must be an array");
    for (std::size_t i = 0; i < list->size(); ++i) {
        const Json& item = (*list)[i];
        const std::string where = "range " + std::to_string(i);
        // The order of the tests matters: operator[] on a const Json needs an object that has the
        // key, so both are established before the number checks.
        if (!item.is_object() || !item.contains("start") || !item.contains("end") || !item["start"].is_number() ||
            !item["end"].is_number())
            throw CommandError(where + " needs numbers \"start\" and \"end\"");
        const auto interval = MomentInterval::ifValid(item["start"].get<double>(), item["end"].get<double>());
        if (!interval) throw CommandError(where + " is not a range (finite, start at least 0 and not after the end)");
        // A missing "tags" or "tagIDs" becomes null here and then an empty list in texts(), so a
        // range needs only its start and end. The two lists are not compared in length.
        file.ranges.push_back({*interval, texts(item.value("tags", Json()), where + " tags"),
                               texts(item.value("tagIDs", Json()), where + " tagIDs")});
    }
    return file;
}

// Reads a required option as finite seconds. Negative values pass; whether they make sense is left
// to the code that uses them.
double requiredSeconds(Arguments& a, const char* name) {
    const std::string text = a.required(name);
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The first test catches text with no number, the second trailing characters as in "12s", and
    // the third "nan", "inf" and values too large for a double, such as "1e999", which strtod
    // turns into infinity.
    if (end == text.c_str() || *end != '\0' || !std::isfinite(value))
        throw CommandError(std::string("--") + name + " must be a number of seconds");
    return value;
}

Json intervalJson(const MomentInterval& interval) {
    return {{"start", interval.startSeconds()}, {"end", interval.endSeconds()}};
}

}  // namespace viewer_tag_ranges

// Works in two stages: rows and height need only the ranges, while bands, marker and hover label
// also need a width. Once --width is given, --duration is required.
TOVRIN_DEV_COMMAND("viewer lanes",
                   "The row of each tagged range and the Moment strip's height; with --width W --duration D "
                   "[--pending P] the drawn bands, the marker and the hovered band's label",
                   {}, [](Arguments& a) {
    using namespace viewer_tag_ranges;
    const RangesFile file = readRanges(a.required("ranges"));
    // lanes[i] belongs to ranges[i]. The same vector feeds the printed rows, the lane count and
    // the band layout, so all three agree.
    const std::vector<int> lanes = assignRangeLanes(file.ranges);
    Json rows = Json::array();
    for (std::size_t i = 0; i < file.ranges.size(); ++i)
        rows.push_back({{"range", file.ranges[i].id()}, {"lane", lanes[i]}});
    const int count = rangeLaneCount(lanes);
    Json out = {{"lanes", rows}, {"laneCount", count}, {"height", tagRangeLaneHeight(count)}};
    const std::optional<double> width = a.optionalDouble("width");
    if (!width) {
        // Without a width these options would have no effect, so they are refused instead of
        // ignored.
        if (a.has("pending") || a.has("duration") || a.has("hover"))
            throw CommandError("--pending, --duration and --hover need --width");
        printJson(out);
        return 0;
    }
    // Zero is a valid width. The finite test is needed beside the comparison, because NaN < 0 is
    // false and would pass.
    if (!std::isfinite(*width) || *width < 0) throw CommandError("--width must be a width of 0 or more");
    const double duration = requiredSeconds(a, "duration");
    std::optional<double> pending = a.optionalDouble("pending");
    if (pending && !std::isfinite(*pending)) throw CommandError("--pending must be a number of seconds");
    const TagLaneLayout layout = tagLaneLayout(file.ranges, lanes, pending, duration, *width);
    Json bands = Json::array();
    // A band finds its range through rangeIndex, not through its place in the layout, so the label
    // stays right whatever order the bands come in.
    for (const TagLaneBand& band : layout.bands)
        bands.push_back({{"id", band.id},
                         {"identifier", tagLaneBandIdentifier(band.id)},
                         {"label", tagLaneBandLabel(file.ranges[band.rangeIndex])},
                         {"row", band.row},
                         {"drawnRow", band.drawnRow},
                         {"left", band.left},
                         {"width", band.width},
                         {"centre", Json::array({band.centreX(), band.centreY()})}});
    out["bands"] = bands;
    // The marker needs both a position from the layout and a pending start. It is null if either
    // is missing, and the test on `pending` also guards the dereferences in the object.
    out["marker"] = layout.markerX && pending ? Json({{"x", *layout.markerX},
                                                      {"help", tagLaneMarkerHelp(*pending)},
                                                      {"label", tagLaneMarkerLabel(*pending)}})
                                              : Json(nullptr);
    // Without --hover the key "hoverLabel" is absent; with an ID that matches no band it is
    // present and null.
    if (const auto hover = a.value("hover")) {
        const std::optional<TagLaneBand> band = tagLaneHoveredBand(layout, *hover);
        out["hoverLabel"] = band ? Json({{"names", tagLaneHoverNames(file.ranges[band->rangeIndex])},
                                         {"times", tagLaneHoverTimes(file.ranges[band->rangeIndex])},
                                         {"centre", Json::array({tagLaneHoverLabelCentreX(*band, *width),
                                                                 kTagLaneHoverLabelCentreY})}})
                                 : Json(nullptr);
    }
    printJson(out);
    return 0;
});

TOVRIN_DEV_COMMAND("viewer tag-menu", "The menu content of one tagged range in a viewer", {"no-media"}, [](Arguments& a) {
    using namespace viewer_tag_ranges;
    const RangesFile file = readRanges(a.required("ranges"));
    const std::int64_t index = a.requiredInt("range");
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // number. A file of three ranges allows 0 to 2.
    if (index < 0 || std::size_t(index) >= file.ranges.size())
        throw CommandError("--range must be 0 to " + std::to_string(int(file.ranges.size()) - 1));
    ViewerTagRangeInputs inputs;
    // With --no-media the URL stays empty, which shows the menu for a viewer that has no file;
    // "media" is then null.
    if (!a.has("no-media")) inputs.mediaURL = file.media;
    inputs.currentTime = requiredSeconds(a, "playhead");
    inputs.duration = requiredSeconds(a, "duration");

    // `actions` and `calls` are declared before the content, which is built with references to
    // them, so they are still alive when an entry runs further down.
    RecordingViewerTagRangeActions actions;
    std::vector<std::string> calls;
    const TaggedMomentMenuContent content = viewerTagRangeMenuContent(
        file.ranges[std::size_t(index)], inputs, actions, [&](double s) { calls.push_back("seek " + std::to_string(s)); },
        [&](const MomentEditRequest& request) { calls.push_back("edit " + request.title()); });

    Json tags = Json::array();
    for (const auto& tag : content.tags) tags.push_back({{"id", tag.id}, {"name", tag.name}});
    Json entries = Json::array(), offered = Json::array();
    // The list is built once and serves both the output and --run, so an entry is chosen from the
    // very entries that are printed.
    const std::vector<TaggedMomentMenuEntry> list = taggedMomentMenuEntries(content);
    for (const TaggedMomentMenuEntry& entry : list) {
        if (entry.kind == TaggedMomentMenuEntry::Kind::separator) continue;
        Json row = {{"kind", taggedMomentMenuEntryKindName(entry.kind)},
                    {"title", entry.title},
                    {"enabled", taggedMomentMenuEntryEnabled(content, entry)}};
        // Only entries bound to a tag carry "tagID"; these are the values that --run accepts after
        // the colon.
        if (!entry.tagID.empty()) row["tagID"] = entry.tagID;
        entries.push_back(row);
        const std::string kind = taggedMomentMenuEntryKindName(entry.kind);
        // Joins neighbours of the same kind, so three entries in a row of one kind, one for each
        // tag, count once. Only the last kind is compared, so a kind that returns after another is
        // listed again.
        if (offered.empty() || offered.back() != kind) offered.push_back(kind);
    }
    Json out = {{"media", inputs.mediaURL ? Json(inputs.mediaURL->string()) : Json(nullptr)},
                {"primaryRange", intervalJson(content.primaryRange)},
                {"outputRangeCount", content.outputRangeCount},
                {"tags", tags},
                {"playhead", content.playhead ? Json(*content.playhead) : Json(nullptr)},
                {"mediaDuration", content.mediaDuration ? Json(*content.mediaDuration) : Json(nullptr)},
                {"removeCount", content.removeCount},
                {"offered", offered},
                {"entries", entries}};

    if (const auto run = a.value("run")) {
        // Splits at the first colon: "K:7" gives kind K and tag 7, and "K:a:b" gives tag "a:b".
        // With no colon, find() returns npos and substr takes the whole text. An empty tag matches
        // entries with any tag or none.
        const std::string kind = run->substr(0, run->find(':'));
        const std::string tag = run->find(':') == std::string::npos ? "" : run->substr(run->find(':') + 1);
        bool ran = false;
        // The first match decides. Without a tag that is the first entry of the kind, and if it is
        // disabled the command fails instead of trying the next one.
        for (const TaggedMomentMenuEntry& entry : list)
            if (taggedMomentMenuEntryKindName(entry.kind) == kind && (tag.empty() || entry.tagID == tag)) {
                // As the menu does: a disabled entry cannot be chosen.
                if (!taggedMomentMenuEntryEnabled(content, entry))
                    throw CommandError("the menu's " + *run + " is disabled at this playhead");
                ran = runTaggedMomentMenuEntry(content, entry);
                break;
            }
        // Reached with `ran` false in two cases: no entry matched, or the matching entry reported
        // that it did nothing.
        if (!ran) throw CommandError("the menu offers no " + *run);
        // Seeks and edits, recorded by the two callbacks, come first and the recorded actions
        // follow, so the list is grouped by source and not by time.
        calls.insert(calls.end(), actions.calls().begin(), actions.calls().end());
        out["calls"] = calls;
    }
    printJson(out);
    return 0;
});

}  // namespace tovrin::dev

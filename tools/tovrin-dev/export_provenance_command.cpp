// Provenance and the selection span lane from outside: what the card of an
// exported file would show, and where the lane draws its marks and bubble.
#include "command_registry.h"

#include "Tovrin/clipexport/provenance/provenance.h"
#include "Tovrin/transcriptclips/clip_selection_span_lane_geometry.h"
#include "Tovrin/transcripts/transcript_store.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

namespace Geometry = ClipSelectionSpanLaneGeometry;

// The index the card would get: none when the file is missing or does not
// open (a missing file is not created).
std::unique_ptr<TranscriptStore> openIndex(const std::optional<std::string>& path) {
    // No path, a path that is not a regular file and a store that fails to open all give null, and
    // the command goes on without an index. The error code keeps the file test from throwing.
    if (!path) return nullptr;
    std::error_code error;
    if (!std::filesystem::is_regular_file(*path, error)) return nullptr;
    try {
        return std::make_unique<TranscriptStore>(*path);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Takes [2, 5] or {"start": 2, "end": 5}, both giving 2 to 5. An array needs exactly two numbers,
// while further keys in an object are ignored. Numbers written as strings are refused.
ClipRange rangeOf(const Json& value, const std::string& what) {
    // The kind and size tests must come before the indexing, since a JSON value of another kind
    // cannot be read by position.
    if (value.is_array() && value.size() == 2 && value[0].is_number() && value[1].is_number())
        return {value[0].get<double>(), value[1].get<double>()};
    if (value.is_object() && value.contains("start") && value.contains("end") && value["start"].is_number() &&
        value["end"].is_number())
        return {value["start"].get<double>(), value["end"].get<double>()};
    throw CommandError(what + " is [START, END] or {\"start\", \"end\"}");
}

// [{"range": [a, b] or {"start", "end"}, "text"?: "..."}]
std::vector<ClipSelectionSpan> spansFromFile(const std::string& path) {
    const Json list = readJsonFile(path);
    if (!list.is_array()) throw CommandError(path + " holds an array of spans");
    std::vector<ClipSelectionSpan> spans;
    // Positions count from 0 in the error messages, as they do in --hover and in the printed
    // index.
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string what = "span " + std::to_string(i);
        if (!list[i].is_object() || !list[i].contains("range")) throw CommandError(what + " needs a range");
        ClipSelectionSpan span;
        span.range = rangeOf(list[i]["range"], what + ".range");
        // A missing text leaves the span's text at its default. A text of null is present but not
        // a string, so it is refused.
        if (list[i].contains("text")) {
            if (!list[i]["text"].is_string()) throw CommandError(what + ".text is a string");
            span.text = list[i]["text"].get<std::string>();
        }
        spans.push_back(std::move(span));
    }
    return spans;
}

// 120x40 gives a width of 120 and a height of 40. Each side must be a whole number text with
// nothing left over, and neither may be negative.
std::pair<double, double> sizeArgument(const std::string& text) {
    const auto x = text.find('x');
    if (x == std::string::npos) throw CommandError("--bubble is WIDTHxHEIGHT: " + text);
    try {
        std::size_t used = 0;
        const double width = std::stod(text.substr(0, x), &used);
        // stod stops quietly at the first character it cannot use, so the count it reports is
        // compared with the length: in 12ax5 it reads 2 characters where the x stands at index 3.
        if (used != x) throw std::invalid_argument(text);
        const std::string rest = text.substr(x + 1);
        // An empty height, as in 120x, makes stod throw, and the handler below turns that into the
        // same message as the other bad sizes.
        const double height = std::stod(rest, &used);
        if (used != rest.size() || width < 0 || height < 0) throw std::invalid_argument(text);
        return {width, height};
    } catch (const std::exception&) {
        throw CommandError("--bubble is WIDTHxHEIGHT: " + text);
    }
}

Json rectJson(const Geometry::Rect& rect) {
    return {{"x", rect.x}, {"y", rect.y}, {"width", rect.width}, {"height", rect.height}};
}

TOVRIN_DEV_COMMAND("export provenance",
                   "Print the provenance of the exported file --media F (its sidecar's origin entries, context and "
                   "export date, with each source's current path found on the disk or in --transcripts DB), or "
                   "null when it has none",
                   {}, [](Arguments& a) {
                       const std::string media = a.required("media");
                       // Held for the whole command, because read gets a plain pointer to the
                       // index.
                       const auto index = openIndex(a.value("transcripts"));
                       const auto data = ClipProvenanceData::read(media, index.get());
                       // Without provenance the value stays a JSON null, and that is what gets
                       // printed.
                       Json out = data ? data->toJson() : Json();
                       if (data) {
                           // Each group is printed with the number of its entries; the entries
                           // themselves are already in the origin data.
                           Json groups = Json::array();
                           for (const auto& group : clipProvenanceSourceGroups(data->origin))
                               groups.push_back({{"path", group.path}, {"entries", group.entries.size()}});
                           out["sourceGroups"] = std::move(groups);
                           // The test is needed because indexing a missing key creates it: without
                           // it, a file with no context would gain one that holds just a label.
                           if (data->context)
                               out["context"]["modeLabel"] = clipProvenanceModeLabel(data->context->exportMode);
                       }
                       printJson(out);
                       return 0;
                   });

TOVRIN_DEV_COMMAND("export lane",
                   "Print the marks the selection span lane draws for --spans FILE.json with --duration D on a lane "
                   "--width W wide; with --hover I (and the bubble's measured --bubble WxH) the hovered mark and the "
                   "bubble's centre",
                   {}, [](Arguments& a) {
                       const auto spans = spansFromFile(a.required("spans"));
                       const auto duration = a.optionalDouble("duration");
                       const auto width = a.optionalDouble("width");
                       if (!duration || !width) throw CommandError("export lane needs --duration and --width");
                       std::optional<std::size_t> hovered;
                       if (const auto hover = a.optionalInt("hover")) {
                           // Refused before the cast, which would turn -1 into a huge unsigned
                           // index.
                           if (*hover < 0) throw CommandError("--hover is a span index");
                           hovered = static_cast<std::size_t>(*hover);
                       }
                       // Without --bubble the centre is worked out for a bubble of no size.
                       const auto bubble = sizeArgument(a.value("bubble").value_or("0x0"));
                       Json marks = Json::array();
                       // A span without a mark is left out, but the others keep their position in
                       // the file: if span 0 has no mark, the first one printed can have index 1.
                       // An empty hovered equals no index, so then no capsule is drawn as hovered.
                       for (std::size_t i = 0; i < spans.size(); ++i) {
                           const auto mark = Geometry::mark(spans[i].range, *duration, *width);
                           if (!mark) continue;
                           marks.push_back({{"index", i},
                                            {"rect", rectJson(mark->capsule(hovered == i))},
                                            {"label", Geometry::markAccessibleLabel(spans[i].range)}});
                       }
                       Json centre;
                       // Uses the same duration and width as the marks above, so that bubble and
                       // marks belong to one layout. When no bubble is shown, centre stays null.
                       if (const auto shown = Geometry::bubbleIndex(spans, hovered, *duration, *width)) {
                           // Dereferenced below without a test, which relies on bubbleIndex naming
                           // a span that has a mark on this lane.
                           const auto mark = Geometry::mark(spans[*shown].range, *duration, *width);
                           const auto point = Geometry::bubbleCentre(*mark, bubble.first, bubble.second, *width);
                           centre = {{"index", *shown},
                                     {"x", point.x},
                                     {"y", point.y},
                                     {"times", Geometry::spanTimesText(spans[*shown].range)}};
                       }
                       printJson({{"marks", marks}, {"bubble", centre}});
                       return 0;
                   });

}  // namespace

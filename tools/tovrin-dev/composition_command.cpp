// Merge compositions from outside: build one from inputs, schedule it, and
// the pictured schedule, canvas, selection and search-match rules alone.
//
// The composition JSON that "composition build" prints and "composition
// schedule" reads is the coded test form of Tovrin/composition/
// composition_test_form.h:
//   {"sources": [{"id", "url", "kind", "capabilities"?: {"hasVideo", "hasAudio",
//                 "displaySize": {"width", "height"}}}],
//    "openingOccurrences", "occurrences": [{"id", "sourceID", "openingOrdinal",
//                 "copyOrdinal", "content": {"kind": "interval"|"wholeFile"|"still",
//                 "start"?, "end"?}, "role": "sequence"|"soundtrackImage",
//                 "displayDuration"?}],
//    "output": "separate"|"composed", "behavior", "outputMedia", "canvas",
//    "options": {"mode", "paddingSeconds", "writesSidecar", "stripsIdentifyingMetadata"},
//    "forceAsk", "query"?, "transcriptPolicy", "chapterPolicy", "outputBaseName"?,
//    "destination"?: {"rule": {"mode", "folderPath"?}, "fallbackDirectory",
//                     "isMultipleSources", "sourceURLs", "output", "forceAsk"},
//    "usesCustomOrder", "sortKey"?, "sortReversed", "copyCounters": {"<ordinal>": count}}
// Enumerations are case names, UUIDs upper-case text, absent optionals left
// out, non-finite numbers the texts "Infinity", "-Infinity" and "NaN". Edit
// the file (capabilities, durations, roles) to try what the schedule makes of it.
#include "command_registry.h"
#include "composition_arguments.h"

#include "Tovrin/composition/composition_schedule.h"
#include "Tovrin/composition/composition_test_form.h"
#include "Tovrin/composition/media_composition.h"
#include "Tovrin/composition/merge_selection.h"
#include "Tovrin/composition/pictured_merge_schedule.h"

#include <string>
#include <vector>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

using Composition = MediaComposition;

// timed:PATH:START:END[:whole] (PATH may hold colons) or still:PATH.
Composition::Input parseInput(const std::string& text) {
    // A bare "still:" has exactly six characters, fails the size test and ends in the usage error
    // of the next line, so a still input has a non-empty path.
    if (text.rfind("still:", 0) == 0 && text.size() > 6) return Composition::Input::still(text.substr(6));
    if (text.rfind("timed:", 0) != 0) throw CommandError("an input is timed:PATH:START:END[:whole] or still:PATH: " + text);
    std::string rest = text.substr(6);
    bool whole = false;
    // The suffix has to come off before the colons are searched, or "whole" would be taken for
    // END. The size test keeps the subtraction from wrapping on short text.
    if (rest.size() > 6 && rest.compare(rest.size() - 6, 6, ":whole") == 0) {
        whole = true;
        rest.resize(rest.size() - 6);
    }
    // Searching from the right is what lets PATH hold colons. In "C:/a.mp4:1:2" the last colon is
    // at 10 and the one before it at 8, so the path is "C:/a.mp4", START is "1" and END is "2".
    const auto endColon = rest.rfind(':');
    // With the last colon at 0, endColon - 1 would wrap around and search the whole text again, so
    // that case counts as having no START colon.
    const auto startColon = endColon == std::string::npos || endColon == 0 ? std::string::npos : rest.rfind(':', endColon - 1);
    // A START colon at position 0 means an empty path, which is refused like a missing colon.
    if (startColon == std::string::npos || startColon == 0)
        throw CommandError("a timed input is timed:PATH:START:END[:whole]: " + text);
    const double start = parseDouble(rest.substr(startColon + 1, endColon - startColon - 1), "START");
    const double end = parseDouble(rest.substr(endColon + 1), "END");
    return Composition::Input::timed({rest.substr(0, startColon), {start, end}}, whole);
}

// The texts are the accepted values of --gesture; parseEnum matches against this table and raises
// CommandError for others. The array size in the type has to follow when an entry is added.
constexpr json::EnumNames<StickySelectionReducer::Gesture, 3> kGestures{{
    {StickySelectionReducer::Gesture::plain, "plain"},
    {StickySelectionReducer::Gesture::toggle, "toggle"},
    {StickySelectionReducer::Gesture::extend, "extend"},
}};

// Options become a composition in two stages: the constructor takes the inputs and policies, then
// output media and canvas are set on the finished object. "separate" and "sidecar" must stay in
// the flag list, since an undeclared name would swallow the next token as its value.
TOVRIN_DEV_COMMAND("composition build",
                   "Build a merge composition: --input timed:PATH:START:END[:whole] | still:PATH ... [--separate] "
                   "[--mode webPlayback|original] [--sidecar] [--query TEXT] [--transcript-policy P] [--chapter-policy P] "
                   "[--output-media automatic|video|audio] [--canvas C]",
                   {"separate", "sidecar"}, [](Arguments& a) {
                       std::vector<Composition::Input> inputs;
                       // values() keeps repeated --input options in command-line order, so the
                       // composition receives its inputs in that order. The first malformed one
                       // ends the command before anything is printed.
                       for (const auto& text : a.values("input")) inputs.push_back(parseInput(text));
                       ClipExportOptions options;
                       if (auto mode = a.value("mode")) options.mode = parseEnum(*mode, kClipExportModeNames, "mode");
                       options.writesSidecar = a.has("sidecar");
                       const auto transcript = parseEnum(a.value("transcript-policy").value_or("selectedSlices"),
                                                         kCompositionTranscriptPolicyNames, "transcript policy");
                       const auto chapters =
                           parseEnum(a.value("chapter-policy").value_or("none"), kCompositionChapterPolicyNames, "chapter policy");
                       Composition composition(inputs, a.has("separate") ? Composition::Output::separate : Composition::Output::composed,
                                               options, false, a.value("query"), transcript, chapters);
                       // Assigned only when the option is given, so without it the value set up by
                       // the constructor stays in the printed JSON. The canvas below works the
                       // same way.
                       if (auto media = a.value("output-media"))
                           composition.outputMedia = parseEnum(*media, kCompositionOutputMediaNames, "output media");
                       if (auto canvas = a.value("canvas"))
                           composition.canvas = parseEnum(*canvas, kCompositionCanvasNames, "canvas");
                       printJson(compositionTestJson(composition));
                       return 0;
                   });

// Reads the file, schedules it and prints the result, with the container choice applied last to a
// schedule that already succeeded. A refusal is therefore reported before a bad
// --resolve-container value is noticed.
TOVRIN_DEV_COMMAND("composition schedule",
                   "Schedule the composition in FILE (the form composition build prints) [--resolve-container video|audio]; "
                   "a refusal exits 1 naming the case and its message",
                   {}, [](Arguments& a) {
                       if (a.positional().size() != 1) throw CommandError("composition schedule takes one FILE");
                       Composition composition = readComposition(a.positional()[0]);
                       auto result = composition.schedule();
                       // refuse never returns, so the std::get below is reached only when the
                       // result holds no failure.
                       if (auto* failure = std::get_if<Composition::ScheduleFailure>(&result)) refuse(*failure);
                       auto schedule = std::get<Composition::Schedule>(std::move(result));
                       if (auto resolve = a.value("resolve-container")) {
                           if (*resolve != "video" && *resolve != "audio")
                               throw CommandError("--resolve-container is video or audio");
                           // Only "video" and "audio" get past the check above, so false here
                           // means audio.
                           schedule = schedule.resolvingContainer(*resolve == "video");
                       }
                       printJson(scheduleTestJson(schedule));
                       return 0;
                   });

// The presence of --durations picks the authored schedule, which also requires --soundtrack;
// otherwise --duration is required and the images share it evenly. The --frame lookups then query
// whichever schedule was built.
TOVRIN_DEV_COMMAND("composition pictured",
                   "A pictured merge schedule of --images N over --duration S (even), or --durations A,B,... with "
                   "--soundtrack S (authored) [--frame F ...]",
                   {}, [](Arguments& a) {
                       const auto count = a.requiredInt("images");
                       // The range is checked before the loop builds one name per image, so the
                       // upper bound also limits that list. Zero passes and gives an empty list.
                       if (count < 0 || count > 1000000) throw CommandError("--images is 0 to 1000000");
                       std::vector<std::string> images;
                       // The names are made up from the index, so 3 images give "image-0.jpg" to
                       // "image-2.jpg", and this command opens no image file.
                       for (std::int64_t i = 0; i < count; ++i) images.push_back("image-" + std::to_string(i) + ".jpg");
                       PicturedMergeSchedule schedule;
                       if (auto durations = a.value("durations")) {
                           if (a.has("duration")) throw CommandError("give --duration or --durations, not both");
                           std::vector<double> values;
                           // splitCommas keeps empty parts, so "1,,2" fails in parseDouble instead
                           // of quietly moving later durations to earlier images. splitList would
                           // drop the gap.
                           for (const auto& part : splitCommas(*durations)) values.push_back(parseDouble(part, "a duration"));
                           schedule = PicturedMergeSchedule::authored(images, values,
                                                                      parseDouble(a.required("soundtrack"), "--soundtrack"));
                       } else {
                           schedule = PicturedMergeSchedule::evenlyDistributed(images,
                                                                               parseDouble(a.required("duration"), "--duration"));
                       }
                       Json lookups = Json::array();
                       for (const auto& text : a.values("frame")) {
                           const auto frame = parseInt(text, "--frame");
                           const auto index = schedule.imageIndex(frame);
                           // The test is for the presence of an index, not its value, so image 0
                           // is printed as 0 and null is left for a frame without an image.
                           lookups.push_back({{"frame", frame}, {"image", index ? Json(*index) : Json(nullptr)}});
                       }
                       Json out = picturedScheduleTestJson(schedule);
                       // The key is written even when no --frame is given; it then holds an empty
                       // array.
                       out["lookups"] = lookups;
                       printJson(out);
                       return 0;
                   });

// The sizes are the positional tokens, so any number may be given, in order, with no option name.
// They are whole numbers here, unlike the widths and heights that parseSizeText reads.
TOVRIN_DEV_COMMAND("composition canvas",
                   "The canvas of a pictured merge of images of upright sizes WxH ... [--canvas automatic|landscape|portrait|square]",
                   {}, [](Arguments& a) {
                       std::vector<std::pair<std::int64_t, std::int64_t>> sizes;
                       for (const auto& text : a.positional()) {
                           // The cut is at the first 'x': "1920x1080" gives 1920 and 1080, while
                           // "1920x1080x2" fails because parseInt refuses "1080x2" as a height.
                           const auto x = text.find('x');
                           if (x == std::string::npos) throw CommandError("a size is WxH: " + text);
                           sizes.emplace_back(parseInt(text.substr(0, x), "a width"), parseInt(text.substr(x + 1), "a height"));
                       }
                       const auto canvas = parseEnum(a.value("canvas").value_or("automatic"), kCompositionCanvasNames, "canvas");
                       const auto size = picturedCanvasSize(canvas, sizes);
                       printJson({{"width", size.width}, {"height", size.height}});
                       return 0;
                   });

// Runs a single click through the reducer and prints the resulting state. That output can be
// passed back as --state to try a sequence of clicks, provided the test form reads what it writes.
TOVRIN_DEV_COMMAND("composition select",
                   "The selection after a click: --ordered a,b,... --state JSON --click ID --gesture plain|toggle|extend",
                   {}, [](Arguments& a) {
                       const auto orderedText = a.required("ordered");
                       // splitCommas returns one empty part for an empty text, so without this
                       // case an empty order would become a list holding one item with an empty
                       // ID. Parts are not trimmed: "a, b" gives "a" and " b".
                       const auto ordered = orderedText.empty() ? std::vector<std::string>{} : splitCommas(orderedText);
                       StickySelectionReducer::State<std::string> state;
                       try {
                           // Without --state an empty JSON object goes through the same decoding
                           // as a given one. Only DecodingError gets the option's name in front;
                           // other exceptions pass on unchanged.
                           state = selectionStateFromTestJson(json::parse(a.value("state").value_or("{}")));
                       } catch (const json::DecodingError& e) {
                           throw CommandError(std::string("--state is not a selection state: ") + e.what());
                       }
                       const auto gesture = parseEnum(a.required("gesture"), kGestures, "gesture");
                       printJson(selectionStateTestJson(StickySelectionReducer::reduce(a.required("click"), ordered, state, gesture)));
                       return 0;
                   });

// Every match is decoded before the ranges are computed, and the ranges are converted before
// anything is printed, so one unreadable match fails the command with no partial output.
TOVRIN_DEV_COMMAND("composition match-ranges",
                   "The per-file clip ranges of the JSON list of search matches in FILE [--padding P]", {}, [](Arguments& a) {
                       if (a.positional().size() != 1) throw CommandError("composition match-ranges takes one FILE");
                       const Json list = readJsonFile(a.positional()[0]);
                       if (!list.is_array()) throw CommandError(a.positional()[0] + " is not a JSON list of matches");
                       std::vector<SelectedSearchMatch> matches;
                       try {
                           for (const auto& item : list) matches.push_back(selectedSearchMatchFromTestJson(item));
                       } catch (const json::DecodingError& e) {
                           throw CommandError(a.positional()[0] + " holds a match that cannot be read: " + e.what());
                       }
                       // The default goes through the same parser as a given value, so an absent
                       // option means a padding of 0. parseDouble wants the whole text to be a
                       // number and refuses "1s".
                       const double padding = parseDouble(a.value("padding").value_or("0"), "--padding");
                       Json out = Json::array();
                       for (const auto& ranges : clipRangesForSearchMatches(matches, padding))
                           out.push_back(sourceClipRangesTestJson(ranges));
                       printJson(out);
                       return 0;
                   });

}  // namespace

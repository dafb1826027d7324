// Export names and inherited transcripts from outside: the base-name rules,
// the transcript a clip or merged output inherits from its windows (or the
// reason it inherits none) and the selection spans of transcript rows.
// Windows and segments come from JSON files; everything printed is JSON.
#include "command_registry.h"
#include "composition_arguments.h"

#include "Tovrin/transcriptclips/transcriptclips.h"

#include <set>
#include <string>
#include <vector>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

// A document from a sidecar object, or one holding just the given segments
// when the JSON is an array of them.
TranscriptDocument documentFromJson(const Json& value, const std::string& what) {
    // Failures from toJson and fromJson alike leave as a CommandError that starts with what, so
    // the message names the window or file at fault, such as "window 2.source".
    try {
        if (value.is_array()) {
            // A default document supplies the other fields, so fromJson reads a bare array by the
            // same path as a full sidecar. An empty array gives a document without segments.
            Json document = TranscriptDocument{}.toJson();
            document["segments"] = value;
            return TranscriptDocument::fromJson(document);
        }
        return TranscriptDocument::fromJson(value);
    } catch (const std::exception& e) {
        throw CommandError(what + " is not a transcript: " + e.what());
    }
}

// Takes either form, so [2.5, 7] and an object with start 2.5 and end 7 give the same range. The
// bounds are passed on in the order written. Any other value, null included, is refused.
ClipRange rangeFromJson(const Json& value, const std::string& what) {
    if (value.is_array() && value.size() == 2 && value[0].is_number() && value[1].is_number())
        return {value[0].get<double>(), value[1].get<double>()};
    // contains is tested before each lookup because operator[] on a const object can't add a
    // missing key.
    if (value.is_object() && value.contains("start") && value.contains("end") && value["start"].is_number() &&
        value["end"].is_number())
        return {value["start"].get<double>(), value["end"].get<double>()};
    throw CommandError(what + " is [START, END] or {\"start\", \"end\"}");
}

// A missing key and an explicit null both mean "not given", while 0 stays a real value. A string
// such as "12" is refused rather than converted, with a message like "window 0.outputOffset is a
// number".
std::optional<double> optionalNumber(const Json& object, const char* key, const std::string& what) {
    if (!object.contains(key) || object[key].is_null()) return std::nullopt;
    if (!object[key].is_number()) throw CommandError(what + "." + key + " is a number");
    return object[key].get<double>();
}

// [{"sourcePath", "range", "source"?: transcript, "sourceFile"?: sidecar path, "outputOffset"?, "outputDuration"?}]
std::vector<SupercutSidecarWindow> windowsFromFile(const std::string& path) {
    // Windows keep the order of the file, and errors number them from 0. The first bad window ends
    // the command, so no partial list is returned.
    const Json list = readJsonFile(path);
    if (!list.is_array()) throw CommandError(path + " holds an array of windows");
    std::vector<SupercutSidecarWindow> windows;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Json& item = list[i];
        const std::string what = "window " + std::to_string(i);
        if (!item.is_object() || !item.contains("sourcePath") || !item["sourcePath"].is_string())
            throw CommandError(what + " needs a sourcePath");
        SupercutSidecarWindow window;
        window.sourcePath = item["sourcePath"].get<std::string>();
        // A missing range becomes a null value here, which rangeFromJson refuses, so the range is
        // required even though it is read with a default.
        window.range = rangeFromJson(item.value("range", Json()), what + ".range");
        // An inline source wins over sourceFile, and a null source falls through to it. With
        // neither, the window's transcript stays unset. The sourceFile path is handed on as
        // written, not joined to the folder of the windows file.
        if (item.contains("source") && !item["source"].is_null())
            window.source = documentFromJson(item["source"], what + ".source");
        else if (item.contains("sourceFile") && item["sourceFile"].is_string())
            window.source = documentFromJson(readJsonFile(item["sourceFile"].get<std::string>()), what + ".sourceFile");
        window.outputOffset = optionalNumber(item, "outputOffset", what);
        window.outputDuration = optionalNumber(item, "outputDuration", what);
        windows.push_back(std::move(window));
    }
    return windows;
}

// No --mode means webPlayback, while an unknown name is refused instead of falling back to that
// default.
ClipExportMode modeArgument(const Arguments& a) {
    const std::string text = a.value("mode").value_or("webPlayback");
    if (auto mode = clipExportModeFromRawValue(text)) return *mode;
    throw CommandError("--mode is fast or webPlayback: " + text);
}

// Order and repeats are lost in the set: "3,1,3" selects 1 and 3.
std::set<std::int64_t> selectedIndexes(const std::string& text) {
    std::set<std::int64_t> selected;
    for (const auto& part : splitCommas(text)) {
        try {
            std::size_t used = 0;
            selected.insert(std::stoll(part, &used));
            // stoll stops at the first character that isn't part of the number, so "4x" would pass
            // as 4. Comparing the characters used, here 1 of 2, refuses it. The index is already
            // in the set by then, but the throw discards the set.
            if (used != part.size()) throw std::invalid_argument(part);
        } catch (const std::exception&) {
            // Text without a number and numbers too large for stoll also end here, so each bad
            // part gives the same message.
            throw CommandError("--select is I,J,...: " + part);
        }
    }
    return selected;
}

// Writes the object form that rangeFromJson reads, so a printed range can be pasted into a windows
// file.
Json rangeJson(const ClipRange& range) { return {{"start", range.start}, {"end", range.end}}; }

// The first word picks the naming rule and the words after it are that rule's arguments. Each
// branch prints one JSON object.
TOVRIN_DEV_COMMAND("export name",
                   "Print an output base name: clip URL START END | merged [--query Q] --count N [SOURCE...] | time "
                   "SECONDS | sanitize TEXT | tag QUERY",
                   {}, [](Arguments& a) {
                       const auto& words = a.positional();
                       if (words.empty()) throw CommandError("usage: export name clip|merged|time|sanitize|tag ...");
                       const std::string& kind = words.front();
                       if (kind == "clip") {
                           // The expected count includes the kind itself, hence 4 for clip and its
                           // three arguments. It is checked before words[1] to words[3] are read.
                           a.positional(4, "export name clip URL START END");
                           printJson({{"name", ClipExportNaming::clipBaseName(words[1], parseDouble(words[2], "START"),
                                                                              parseDouble(words[3], "END"))}});
                       } else if (kind == "merged") {
                           // Sources are optional, so "merged" alone passes an empty list. The
                           // number of outputs comes from --count and is not worked out from the
                           // sources.
                           const std::vector<std::string> sources(words.begin() + 1, words.end());
                           printJson({{"name", ClipExportNaming::mergedBaseName(a.value("query"), sources,
                                                                                a.requiredInt("count"))}});
                       } else if (kind == "time") {
                           a.positional(2, "export name time SECONDS");
                           printJson({{"name", ClipExportNaming::fileTime(parseDouble(words[1], "SECONDS"))}});
                       } else if (kind == "sanitize") {
                           a.positional(2, "export name sanitize TEXT");
                           printJson({{"name", ClipExportNaming::sanitizedComponent(words[1])}});
                       } else if (kind == "tag") {
                           a.positional(2, "export name tag QUERY");
                           // A query may have no tag subject. That prints a null subject, not an
                           // error.
                           const auto subject = ClipExportNaming::tagSubject(words[1]);
                           printJson({{"subject", subject ? Json(*subject) : Json()}});
                       } else {
                           throw CommandError("export name takes clip, merged, time, sanitize or tag: " + kind);
                       }
                       return 0;
                   });

// Both forms read the same windows, output path and options. They differ in the slicer call, and
// in that only the --complete form can answer with a reason in place of a document.
TOVRIN_DEV_COMMAND("export slice",
                   "Print the transcript an output at --output PATH inherits from --windows FILE.json [--mode "
                   "fast|webPlayback] [--padding S] [--query Q]; --complete applies the complete-transcript check "
                   "and prints the reason when it fails",
                   {"complete"}, [](Arguments& a) {
                       const auto windows = windowsFromFile(a.required("windows"));
                       ClipExportOptions options;
                       options.mode = modeArgument(a);
                       // Without --padding the ranges are not widened, as the padding is 0.
                       options.paddingSeconds = a.optionalDouble("padding").value_or(0);
                       const std::string output = a.required("output");
                       if (a.has("complete")) {
                           // The complete check has no query parameter, so a query given with it
                           // would be dropped without notice. Refusing the pair makes that
                           // visible.
                           if (a.has("query")) throw CommandError("--complete inherits without a query");
                           // The outcome holds either a reason or a document. The reason is tested
                           // first because the document is dereferenced without a further check.
                           const auto outcome = TranscriptClipSlicer::completeSupercutInheritance(windows, output, options);
                           if (const auto* reason = outcome.unavailableReason())
                               printJson({{"unavailable", *reason}});
                           else
                               printJson({{"document", outcome.inheritedDocument()->toJson()}});
                           // An unavailable transcript is an answer, not a failure, so it exits
                           // with 0 too. Scripts have to look for the "unavailable" key.
                           return 0;
                       }
                       printJson({{"document",
                                   TranscriptClipSlicer::inheritedTranscript(windows, output, options, a.value("query"))
                                       .toJson()}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND("export spans",
                   "Print the padded ranges and selection spans of the rows --select I,... of --segments FILE.json "
                   "(a transcript or an array of its segments) with --padding S and --duration D",
                   {}, [](Arguments& a) {
                       const std::string file = a.required("segments");
                       // The file path doubles as the label in errors, so a bad file is reported
                       // by its own name.
                       const auto document = documentFromJson(readJsonFile(file), file);
                       const auto selected = selectedIndexes(a.required("select"));
                       // Padding and duration both fall back to 0 when not given, and are passed
                       // to the slicer as they are.
                       const double padding = a.optionalDouble("padding").value_or(0);
                       const double duration = a.optionalDouble("duration").value_or(0);
                       Json ranges = Json::array();
                       // The ranges and the spans below are worked out from the same segments,
                       // selection, padding and duration, so the two lists can be compared. Change
                       // the arguments of both calls together.
                       for (const auto& range :
                            TranscriptClipSlicer::rangesForSegments(document.segments, selected, padding, duration))
                           ranges.push_back(rangeJson(range));
                       Json spans = Json::array();
                       for (const auto& span :
                            TranscriptClipSlicer::selectionSpans(document.segments, selected, padding, duration))
                           spans.push_back({{"range", rangeJson(span.range)}, {"text", span.text}});
                       printJson({{"ranges", ranges}, {"spans", spans}});
                       return 0;
                   });

}  // namespace

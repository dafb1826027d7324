// The merge review's detail panels from outside, without widgets: what each
// shows for the inputs given, and what its Apply would hand over.
//
//   composition review-panel range --window FILE.json --start TEXT --end TEXT [--duration S | --no-duration]
//   composition review-panel duration --count N [--initial S] --text TEXT [--answer true|false]
//   composition review-panel preview --preview FILE.json --available W×H --at S
//
// range: FILE holds {"mediaURL", "range": {"start", "end"}}; the fields start
// from that range and the texts are then typed. Without --duration or
// --no-duration the panel is still reading the source's length. Prints
// {"title", "fileName", "initialStart", "initialEnd", "start", "end", "status"
// ("reading" | "unavailable" | "ready"), "statusText", "validationVisible",
// "applyEnabled", "onApply": {"range", "sourceDuration"} or null}.
// duration: the field starts from --initial and TEXT is typed; with --answer
// Apply is pressed and the composition answers so. Prints {"title",
// "appliesTo", "initialText", "text", "usable" (seconds or null),
// "applyEnabled", "onApply" (seconds or null), "rejected", "refusalVisible"}.
// preview: FILE holds the preview that "composition preview" prints (its id
// may be left out). Prints {"box": {"width", "height"}, "time", "label"
// (null without one), "overlay": {"kind" ("none" | "black" | "image"),
// "imageURL"}, "overlayWithoutPlayer"} at S seconds while playing.
// Bad input exits non-zero with its reason.
#include "command_registry.h"
#include "composition_arguments.h"
#include "core_application.h"

#include "Tovrin/mergereview/merge_detail_panels.h"

#include <QCoreApplication>
#include <QPromise>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

namespace reviewpanel {

Json rangeJson(const ClipRange& range) { return {{"start", range.start}, {"end", range.end}}; }

SupercutWindow readWindow(const std::string& path) {
    const Json file = readJsonFile(path);
    try {
        if (!file.is_object()) throw json::DecodingError("expected an object");
        const Json& range = json::require(file, "range");
        return {json::requireString(file, "mediaURL"),
                {json::requireNumber(range, "start"), json::requireNumber(range, "end")}};
    } catch (const json::DecodingError& e) {
        throw CommandError(path + " is not a window: " + e.what());
    }
}

int range(Arguments& a) {
    const SupercutWindow window = readWindow(a.required("window"));
    if (a.has("duration") && a.has("no-duration")) throw CommandError("give --duration S or --no-duration, not both", 2);
    std::optional<double> duration;
    if (a.has("duration")) duration = parseDouble(a.required("duration"), "--duration");
    const bool answers = a.has("duration") || a.has("no-duration");
    ensureCoreApplication();
    QPromise<std::optional<double>> promise;
    MergeRangeEditorState::DurationReader read = [&](const std::string&, std::stop_token) {
        promise.start();
        if (answers) {
            promise.addResult(duration);
            promise.finish();
        }
        return promise.future();
    };
    std::optional<std::pair<ClipRange, double>> applied;
    MergeRangeEditorState editor(window, read, {[&](ClipRange r, double d) { applied = {r, d}; }, {}});
    editor.appear();
    // The answer is in; its watcher reports on the next turns.
    while (answers && editor.loading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    Json out{{"title", MergeRangeEditorState::kTitle},
             {"fileName", editor.fileName()},
             {"initialStart", editor.start()},
             {"initialEnd", editor.end()}};
    editor.setStart(a.required("start"));
    editor.setEnd(a.required("end"));
    const char* statuses[] = {"", "reading", "unavailable", "ready"};
    out["start"] = editor.start();
    out["end"] = editor.end();
    out["status"] = statuses[static_cast<int>(editor.status())];
    out["statusText"] = editor.statusText();
    out["validationVisible"] = editor.showsValidation();
    out["applyEnabled"] = editor.canApply();
    editor.apply();
    out["onApply"] = applied ? Json{{"range", rangeJson(applied->first)}, {"sourceDuration", applied->second}} : Json();
    printJson(out);
    return 0;
}

int duration(Arguments& a) {
    const std::int64_t count = a.requiredInt("count");
    if (count < 0) throw CommandError("--count is a number of images, not " + std::to_string(count), 2);
    std::optional<bool> answer;
    if (const auto text = a.value("answer")) {
        if (*text != "true" && *text != "false") throw CommandError("--answer is true or false, not " + *text, 2);
        answer = *text == "true";
    }
    std::optional<double> handed;
    MergeImageDurationEditorState editor(static_cast<int>(count), a.optionalDouble("initial"),
                                         {[&](double v) {
                                              handed = v;
                                              return *answer;
                                          },
                                          {}});
    editor.appear();
    Json out{{"title", MergeImageDurationEditorState::kTitle},
             {"appliesTo", editor.appliesToText()},
             {"initialText", editor.text()}};
    editor.setText(a.required("text"));
    const auto usable = editor.usableDuration();
    out["text"] = editor.text();
    out["usable"] = usable ? Json(*usable) : Json();
    out["applyEnabled"] = editor.canApply();
    if (answer) editor.apply();
    out["onApply"] = handed ? Json(*handed) : Json();
    out["rejected"] = editor.rejected();
    out["refusalVisible"] = editor.rejected();
    if (editor.rejected()) out["refusalText"] = MergeImageDurationEditorState::kRejected;
    printJson(out);
    return 0;
}

CompositionPreview readPreview(const std::string& path) {
    const Json file = readJsonFile(path);
    try {
        if (!file.is_object()) throw json::DecodingError("expected an object");
        CompositionPreview p;
        p.id = Uuid::random();
        if (const auto id = json::optionalString(file, "id")) {
            const auto parsed = Uuid::parse(*id);
            if (!parsed) throw json::DecodingError("id is not a UUID: " + *id);
            p.id = *parsed;
        }
        for (const Json& s : json::require(file, "segments")) {
            const auto kind = mediaKindFromName(json::requireString(s, "kind"));
            if (!kind) throw json::DecodingError("unknown kind " + json::requireString(s, "kind"));
            const Json& source = json::require(s, "sourceRange");
            p.segments.push_back({json::requireString(s, "url"), *kind,
                                  {json::requireNumber(source, "start"), json::requireNumber(source, "end")},
                                  json::requireNumber(s, "offset"), json::requireNumber(s, "duration")});
        }
        for (const Json& i : json::require(file, "images"))
            p.images.push_back({json::requireString(i, "url"), json::requireNumber(i, "offset"), json::requireNumber(i, "duration")});
        p.duration = json::requireNumber(file, "duration");
        p.pictured = json::requireBool(file, "pictured");
        p.outputMedia = json::decodeEnum(json::require(file, "outputMedia"), kCompositionOutputMediaNames);
        const Json& canvas = json::require(file, "canvas");
        p.canvas = {json::requireNumber(canvas, "width"), json::requireNumber(canvas, "height")};
        return p;
    } catch (const json::DecodingError& e) {
        throw CommandError(path + " is not a preview: " + e.what());
    }
}

Json overlayJson(const MergePreviewOverlay& overlay) {
    const char* kinds[] = {"", "none", "black", "image"};
    return {{"kind", kinds[static_cast<int>(overlay.kind)]},
            {"imageURL", overlay.kind == MergePreviewOverlay::Kind::image ? Json(overlay.imageURL) : Json()}};
}

int preview(Arguments& a) {
    const CompositionPreview p = readPreview(a.required("preview"));
    const auto [width, height] = parseSizeText(a.required("available"), "--available");
    const double at = finiteNumber(a.required("at"), "--at");
    const auto box = mergePreviewBoxSize(width, height);
    const auto label = mergePreviewPictureLabel(p, at);
    printJson({{"box", {{"width", box.width}, {"height", box.height}}},
               {"time", mergePreviewTimeText(at, p.duration)},
               {"label", label ? Json(*label) : Json()},
               {"overlay", overlayJson(mergePreviewOverlay(p, at, true))},
               {"overlayWithoutPlayer", overlayJson(mergePreviewOverlay(p, at, false))}});
    return 0;
}

TOVRIN_DEV_COMMAND("composition review-panel",
                   "A merge review detail panel's state: range --window FILE.json --start TEXT --end TEXT "
                   "[--duration S|--no-duration]; duration --count N [--initial S] --text TEXT [--answer true|false]; "
                   "preview --preview FILE.json --available W\u00D7H --at S",
                   {"no-duration"}, [](Arguments& a) {
                       const std::string panel =
                           a.positional(1, "composition review-panel range|duration|preview ...").front();
                       if (panel == "range") return range(a);
                       if (panel == "duration") return duration(a);
                       if (panel == "preview") return preview(a);
                       throw CommandError("no panel " + panel + ": range, duration or preview", 2);
                   });

}  // namespace reviewpanel

}  // namespace

// Merge rendering from outside: render windows and stills into one file,
// render a composition in the coded test form (composition_command.cpp),
// probe and decode still images, prepare a composition and summarise
// media files through the shared cache (with its stamps, hits and probes). Failures exit 1 with "<case>: <message>" on standard error;
// a failed render removes the partial file it created.
#include "command_registry.h"
#include "composition_arguments.h"

#include "Tovrin/composition/composition_render_size.h"
#include "Tovrin/composition/composition_schedule.h"
#include "Tovrin/mergerender/mergerender.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QImage>
#include <QString>

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

using Composition = MediaComposition;
using Renderer = SequentialMergeRenderer;

// PATH:START:END (PATH may hold colons) or still:PATH:SECONDS.
Renderer::Entry parseEntry(const std::string& text) {
    // The split works from the right, so colons inside the path survive. "C:/v/a.mp4:2:5.5" has
    // its last colon at 12 and the middle one at 10, which gives the path "C:/v/a.mp4", the range
    // 2 to 5.5 and a duration of 3.5.
    const auto last = text.rfind(':');
    if (last == std::string::npos || last == 0) throw CommandError("an entry is PATH:START:END or still:PATH:SECONDS: " + text);
    // The prefix is tested before the timed form, so text that starts with "still:" is read as a
    // still even when it would also parse as PATH:START:END.
    if (text.rfind("still:", 0) == 0) {
        // The prefix is 6 characters long, so the path starts at 6 and the last colon has to lie
        // beyond it. "still:5" (last colon at 5) and "still::5" (at 6) have no path and are
        // refused, while "still:a:5" (at 7) gives the path "a".
        if (last <= 6) throw CommandError("a still entry is still:PATH:SECONDS: " + text);
        return {text.substr(6, last - 6), std::nullopt, parseDouble(text.substr(last + 1), "SECONDS")};
    }
    // The search starts one character before the last colon, otherwise it would find that same
    // colon again. A middle colon at 0 means an empty path.
    const auto middle = text.rfind(':', last - 1);
    if (middle == std::string::npos || middle == 0) throw CommandError("a timed entry is PATH:START:END: " + text);
    const ClipRange range{parseDouble(text.substr(middle + 1, last - middle - 1), "START"),
                          parseDouble(text.substr(last + 1), "END")};
    // A reversed range such as 5:2 gets the duration 0 instead of -3. The range itself is passed
    // on as written, so judging it is left to the renderer.
    return {text.substr(0, middle), range, std::max(0.0, range.end - range.start)};
}

// Splits at the first "x": "1920x1080" has it at 4, giving the width 1920 and the height 1080. The
// numbers are not checked for sign or size here.
DisplaySize parseCanvas(const std::string& text) {
    const auto x = text.find('x');
    if (x == std::string::npos) throw CommandError("--canvas is WxH: " + text);
    return {parseDouble(text.substr(0, x), "the canvas width"), parseDouble(text.substr(x + 1), "the canvas height")};
}

// Turns any exception into the "<case>: <message>" form. It has to stay noreturn and always throw:
// callers use it as the last statement of a catch block and go on as if the try block had
// succeeded.
[[noreturn]] void failRender(const std::exception& failure) {
    throw CommandError(mergeFailureCaseName(failure) + ": " + failure.what());
}

Json sizeJson(DisplaySize size) {
    return {{"width", size.width}, {"height", size.height}};
}

// The composition in the file with its sources probed.
Composition preparedComposition(const std::string& path) {
    // Read outside the try block, so a file that cannot be read or decoded keeps its own error and
    // is not given a merge failure case.
    const Composition composition = readComposition(path);
    // Preparation requires a stop token. Nothing here requests a stop, so this one never cancels.
    std::stop_source stop;
    try {
        return prepareCompositionSources(composition, stop.get_token());
    } catch (const std::exception& e) {
        failRender(e);
    }
}

// Renders, collecting every progress report; removes the output on failure
// when this call created it.
Json renderReporting(Renderer::Request request, bool withDiagnostics, std::optional<std::int64_t> cancelAfter) {
    // The error_code overloads keep the file system calls from throwing. A status that cannot be
    // read counts as "nothing there", and the render then meets the path itself.
    std::error_code ignored;
    // symlink_status does not follow links, so a dangling link also counts as an existing output.
    // The removal in the catch block below rests on this check: the render starts only if nothing
    // was found at the path, so a file there afterwards is taken to be its own.
    if (std::filesystem::exists(std::filesystem::symlink_status(request.outputPath, ignored)))
        throw CommandError("mediaWrite: " + request.outputPath + " already exists");
    Renderer::Diagnostics diagnostics;
    // The request holds a plain pointer to this local, which is why the diagnostics are declared
    // outside the try block: they must last through the render and are read again after it.
    if (withDiagnostics) request.diagnostics = &diagnostics;
    std::stop_source stop;
    Json progress = Json::array();
    // The callback refers to locals of this function, so the request must not be used for
    // rendering after the function returns.
    request.progress = [&](double value) {
        progress.push_back(value);
        // Counts reports, not frames: with 3, the third report makes the size 3 and requests the
        // stop. Zero or a negative count stops at the first report. Further reports are still
        // collected, and repeating the request has no effect.
        if (cancelAfter && static_cast<std::int64_t>(progress.size()) >= *cancelAfter) stop.request_stop();
    };
    try {
        Renderer::render(request, stop.get_token());
    } catch (const std::exception& e) {
        // Removal goes through the error_code overload so that a problem here, or no file at all,
        // cannot replace the render's own failure. It has to come before failRender, which does
        // not return.
        std::filesystem::remove(request.outputPath, ignored);
        failRender(e);
    }
    // Reached only when the render did not throw. After a failure the collected progress is
    // dropped and no JSON is printed.
    Json out{{"output", request.outputPath},
             {"fileType", json::enumRaw(request.fileType, kMediaFileTypeNames)},
             {"canvas", sizeJson(request.canvas)},
             {"progress", progress}};
    // The "diagnostics" key is left out without the flag, so an empty list means that diagnostics
    // were asked for and none were recorded.
    if (withDiagnostics) {
        Json entries = Json::array();
        for (const auto& [key, entry] : diagnostics.entries()) entries.push_back(mergeRenderDiagnosticsEntryJson(entry));
        out["diagnostics"] = entries;
    }
    return out;
}

// Builds the request straight from the options, without a composition or a schedule, and leaves
// its frame placements unset. The names in braces are the flags that take no value; the other
// options are read with one.
TOVRIN_DEV_COMMAND("composition render",
                   "Render --entry PATH:START:END | still:PATH:SECONDS ... into --out FILE: [--output-media automatic|video|audio] "
                   "[--file-type mov|mp4|m4v|m4a] [--canvas WxH] [--diagnostics] [--no-reuse] [--cancel-after-frames N "
                   "(progress reports)]",
                   {"diagnostics", "no-reuse"}, [](Arguments& a) {
                       Renderer::Request request;
                       // Entries keep their order on the command line. Timed and still entries may
                       // be mixed, and an empty list is passed on to the renderer.
                       for (const auto& text : a.values("entry")) request.entries.push_back(parseEntry(text));
                       request.outputMedia =
                           parseEnum(a.value("output-media").value_or("automatic"), kCompositionOutputMediaNames, "output media");
                       // The type comes from the option alone, never from the name in --out:
                       // "a.mov" without --file-type is requested as mp4.
                       request.fileType = parseEnum(a.value("file-type").value_or("mp4"), kMediaFileTypeNames, "file type");
                       request.canvas = parseCanvas(a.value("canvas").value_or("1920x1080"));
                       request.outputPath = a.required("out");
                       request.reusesSourceAssets = !a.has("no-reuse");
                       printJson(renderReporting(std::move(request), a.has("diagnostics"), a.optionalInt("cancel-after-frames")));
                       return 0;
                   });

// Takes the path from a composition to a file in order: probe the sources, schedule, turn the
// placements into entries, then render through renderReporting as "composition render" does.
// Container, canvas and output media come from the composition, not from options.
TOVRIN_DEV_COMMAND("composition render-schedule",
                   "Prepare, schedule and render the sequential composition in FILE (the coded test form) into --out F "
                   "[--diagnostics]",
                   {"diagnostics"}, [](Arguments& a) {
                       if (a.positional().size() != 1) throw CommandError("composition render-schedule takes one FILE");
                       const Composition prepared = preparedComposition(a.positional()[0]);
                       auto result = prepared.schedule();
                       // schedule() answers with either a failure or a schedule. The std::get
                       // below counts on refuse not returning, as it would throw
                       // std::bad_variant_access on a failure.
                       if (auto* failure = std::get_if<Composition::ScheduleFailure>(&result)) refuse(*failure);
                       const auto& schedule = std::get<Composition::Schedule>(result);
                       // Other strategies are refused before any request is built, because this
                       // command drives only the sequential renderer.
                       if (schedule.strategy != Composition::Strategy::sequential)
                           throw CommandError("the composition is produced " +
                                              std::string(json::enumRaw(schedule.strategy, kCompositionStrategyNames)) +
                                              ", not by the sequential renderer");
                       // True as soon as one referenced source is known to have video. A source
                       // without capabilities counts as having none, so this has to be asked of
                       // the prepared composition, not of the one read from the file.
                       bool hasVideo = false;
                       for (const auto& source : prepared.referencedSources())
                           hasVideo = hasVideo || (source.capabilities && source.capabilities->hasVideo);
                       const auto resolved = schedule.resolvingContainer(hasVideo);
                       Renderer::Request request;
                       try {
                           // Each entry is built from its placement together with the prepared
                           // sources. This can throw, so it gets the same failure form as the
                           // render.
                           for (const auto& placement : schedule.placements) request.entries.emplace_back(placement, prepared.sources);
                       } catch (const std::exception& e) {
                           failRender(e);
                       }
                       // Frame placements are optional: an empty result means the timeline could
                       // not be expressed and ends the command here. Otherwise the renderer would
                       // get a request that looks like one with no placements given.
                       request.placements = schedule.framePlacements();
                       if (!request.placements) throw CommandError("sessionUnavailable: the timeline does not fit 64 bits");
                       // The policy's output counts only when the policy fixes the tracks;
                       // otherwise the choice is left to the renderer as automatic.
                       request.outputMedia =
                           schedule.mediaPolicy.fixesOutputTracks ? schedule.mediaPolicy.output : Composition::OutputMedia::automatic;
                       // The container may still be open after resolving, and then mp4 is used,
                       // the same default as for "composition render".
                       request.fileType = mediaFileType(resolved.container.value_or(Composition::Container::mp4));
                       request.canvas = compositionRenderSize(prepared, schedule);
                       request.outputPath = a.required("out");
                       printJson(renderReporting(std::move(request), a.has("diagnostics"), std::nullopt));
                       return 0;
                   });

// Reports what the file states about itself. A missing orientation is printed as 1, the EXIF value
// for an upright picture, while a missing width or height is printed as null.
TOVRIN_DEV_COMMAND("composition image-probe", "Probe the still image PATH: {pixelWidth, pixelHeight, orientation, count}", {},
                   [](Arguments& a) {
                       if (a.positional().size() != 1) throw CommandError("composition image-probe takes one PATH");
                       try {
                           const auto probed = CompositionImageSource::probe(a.positional()[0]);
                           Json out{{"count", probed.imageCount}, {"orientation", probed.properties.orientation.value_or(1)}};
                           out["pixelWidth"] = probed.properties.pixelWidth ? Json(*probed.properties.pixelWidth) : Json(nullptr);
                           out["pixelHeight"] = probed.properties.pixelHeight ? Json(*probed.properties.pixelHeight) : Json(nullptr);
                           printJson(out);
                       } catch (const std::exception& e) {
                           failRender(e);
                       }
                       return 0;
                   });

TOVRIN_DEV_COMMAND("composition image-decode",
                   "Decode the still image PATH upright for --width W --height H into the PNG --out FILE: {width, height}", {},
                   [](Arguments& a) {
                       if (a.positional().size() != 1) throw CommandError("composition image-decode takes one PATH");
                       const double width = parseDouble(a.required("width"), "--width");
                       const double height = parseDouble(a.required("height"), "--height");
                       // Written as a negated "less than" so that NaN is refused too: every
                       // comparison with NaN is false, so "fabs(width) >= 1e15" would let it
                       // through. Zero and negative sizes pass on to the decoder.
                       if (!(std::fabs(width) < 1e15) || !(std::fabs(height) < 1e15)) throw CommandError("--width and --height are finite sizes");
                       StillImage image;
                       try {
                           image = CompositionImageSource::image(a.positional()[0], width, height);
                       } catch (const std::exception& e) {
                           failRender(e);
                       }
                       // QImage wraps the buffer without copying it, so "image" must outlive
                       // "picture". The row length is passed because these rows are packed: a
                       // width of 5 takes 15 bytes, where QImage would otherwise assume rows
                       // padded to 16.
                       const QImage picture(image.rgb.data(), image.width, image.height, image.width * 3, QImage::Format_RGB888);
                       // The format is fixed to PNG whatever the file's extension. Unlike the
                       // render commands, this one replaces an existing file.
                       if (!picture.save(QString::fromStdString(a.required("out")), "PNG"))
                           throw CommandError("cannot write " + a.required("out"));
                       // Prints the size of the decoded picture, which need not equal the width
                       // and height asked for.
                       printJson({{"width", image.width}, {"height", image.height}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND("composition prepare",
                   "Probe the sources of the composition in FILE: {composition (prepared), renderSize | scheduleFailure}", {},
                   [](Arguments& a) {
                       if (a.positional().size() != 1) throw CommandError("composition prepare takes one FILE");
                       const Composition prepared = preparedComposition(a.positional()[0]);
                       Json out{{"composition", compositionTestJson(prepared)}};
                       auto result = prepared.schedule();
                       // A composition that cannot be scheduled is a normal answer here, printed
                       // with exit code 0, whereas render-schedule refuses it. Only reading or
                       // probing failures end this command with an error.
                       if (auto* failure = std::get_if<Composition::ScheduleFailure>(&result))
                           out["scheduleFailure"] = {{"case", failure->caseName()}, {"message", failure->message()}};
                       else
                           out["renderSize"] = sizeJson(compositionRenderSize(prepared, std::get<Composition::Schedule>(result)));
                       printJson(out);
                       return 0;
                   });

// Rounds are the outer loop: the files a and b with --repeat 2 are looked up as a, b, a, b with
// the rounds 1, 1, 2, 2. Later rounds thus show how the cache answers a file it has already met.
TOVRIN_DEV_COMMAND("composition summary",
                   "Summarise the media files PATH... through the shared cache, every one again for each --repeat N: "
                   "{answers: [{path, round, hasVideo, hasAudio, displaySize, stamp, hit}], probes, cached}",
                   {}, [](Arguments& a) {
                       if (a.positional().empty()) throw CommandError("composition summary takes one PATH or more");
                       const std::int64_t rounds = a.optionalInt("repeat").value_or(1);
                       if (rounds < 1) throw CommandError("--repeat needs a count of 1 or more", 2);
                       auto& summaries = MergeSourceSummaries::shared();
                       Json answers = Json::array();
                       for (std::int64_t round = 1; round <= rounds; ++round)
                           for (const std::string& path : a.positional()) {
                               try {
                                   // One file that fails ends the whole command, and the answers
                                   // gathered before it are not printed.
                                   const auto found = summaries.lookup(path);
                                   answers.push_back({{"path", path},
                                                      {"round", round},
                                                      {"hasVideo", found.summary.hasVideo},
                                                      {"hasAudio", found.summary.hasAudio},
                                                      {"displaySize", sizeJson(found.summary.displaySize)},
                                                      {"stamp", found.stamp},
                                                      {"hit", found.hit}});
                               } catch (const std::exception& e) {
                                   failRender(e);
                               }
                           }
                       // The two counters are read after the last lookup and describe the shared
                       // cache as a whole, not a single answer.
                       printJson({{"answers", std::move(answers)},
                                  {"probes", summaries.probeCount()},
                                  {"cached", summaries.cachedCount()}});
                       return 0;
                   });

}  // namespace

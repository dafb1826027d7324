// Pictured merges from outside: render a composition of stills over a
// soundtrack (the coded test form) into one movie, and draw one frame of
// such a movie as a PNG. Failures exit 1 with "<case>: <message>" on
// standard error; a failed render removes the partial file it created.
#include "command_registry.h"
#include "composition_arguments.h"

#include "Tovrin/composition/composition_schedule.h"
#include "Tovrin/mergerender/mergerender.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

using Composition = MediaComposition;

// Callers use this inside catch blocks. Because it never returns, the variable assigned in the
// matching try block holds a real result on every path that goes on. The case name comes from
// mergeFailureCaseName and is put before the exception's own text.
[[noreturn]] void failWith(const std::exception& failure) {
    throw CommandError(mergeFailureCaseName(failure) + ": " + failure.what());
}

// The soundtrack window of each placement, in order.
std::vector<SupercutWindow> soundtrackWindows(const Composition& composition, const Composition::Schedule& schedule) {
    // One window is pushed per placement, so the index of a window equals the index of its
    // placement. A source placed twice gives two windows: placements A 0–4, B 2–5, A 6–8 become
    // three windows in that order.
    std::vector<SupercutWindow> windows;
    for (const auto& placement : schedule.placements) {
        const auto source = std::find_if(composition.sources.begin(), composition.sources.end(),
                                         [&](const auto& s) { return s.id == placement.sourceID; });
        // Both halves guard the next statement, which dereferences the iterator and the optional
        // range. A placement without a range stops the whole command, since skipping it would
        // shift the later windows against their placements.
        if (source == composition.sources.end() || !placement.sourceRange)
            throw CommandError("sessionUnavailable: a soundtrack placement has no timed source");
        windows.push_back({source->url, *placement.sourceRange});
    }
    return windows;
}

TOVRIN_DEV_COMMAND("composition render-pictured",
                   "Prepare, schedule and render the pictured composition in FILE (the coded test form) into --out F "
                   "[--cancel-after-frames N]: {frameCount, renderedBuffers, canvas, progress}",
                   {}, [](Arguments& a) {
                       if (a.positional().size() != 1) throw CommandError("composition render-pictured takes one FILE");
                       const std::string output = a.required("out");
                       const auto cancelAfter = a.optionalInt("cancel-after-frames");
                       const Composition composition = readComposition(a.positional()[0]);
                       // One stop source serves both preparation and export. The only request to
                       // stop comes from the frame callback set up further down, so preparation
                       // runs with a token that has not been triggered.
                       std::stop_source stop;
                       Composition prepared;
                       try {
                           prepared = prepareCompositionSources(composition, stop.get_token());
                       } catch (const std::exception& e) {
                           failWith(e);
                       }
                       // The schedule is taken from the prepared composition, as are the windows
                       // and still image URLs, so all three describe the same sources. The
                       // reference named schedule points into this variant, which therefore has to
                       // stay alive and unchanged until the export returns.
                       auto scheduled = prepared.schedule();
                       if (auto* failure = std::get_if<Composition::ScheduleFailure>(&scheduled)) refuse(*failure);
                       const auto& schedule = std::get<Composition::Schedule>(scheduled);
                       if (schedule.strategy != Composition::Strategy::pictured)
                           throw CommandError("the composition is produced " +
                                              std::string(json::enumRaw(schedule.strategy, kCompositionStrategyNames)) +
                                              ", not by the pictured merge writer");
                       const auto windows = soundtrackWindows(prepared, schedule);

                       std::error_code ignored;
                       // symlink_status looks at the link itself, so a dangling symbolic link
                       // counts as existing too. This check has to stay ahead of the export,
                       // because the catch block there removes the output path and would otherwise
                       // delete a file that was present before the run.
                       if (std::filesystem::exists(std::filesystem::symlink_status(output, ignored)))
                           throw CommandError("mediaWrite: " + output + " already exists");
                       Json progress = Json::array();
                       PicturedMergeWriter::Options options;
                       if (cancelAfter)
                           options.frameWritten = [&](std::int64_t written) {
                               // The comparison is "at least", so a count that jumps past N still
                               // triggers the stop, and repeated requests have no further effect.
                               // With N = 3, a reported count of 2 does nothing and 3 requests the
                               // stop.
                               if (written >= *cancelAfter) stop.request_stop();
                           };
                       PicturedMergeWriter::Result result;
                       try {
                           result = exportPicturedMerge(windows, prepared.stillImageURLs(), schedule, output,
                                                        [&](double value) { progress.push_back(value); }, stop.get_token(),
                                                        options);
                       } catch (const std::exception& e) {
                           // The error_code overload keeps a missing file or a failed removal from
                           // throwing here, which would hide the render failure that failWith is
                           // about to report.
                           std::filesystem::remove(output, ignored);
                           failWith(e);
                       }
                       printJson({{"output", output},
                                  {"frameCount", result.frameCount},
                                  {"renderedBuffers", result.renderedBuffers},
                                  {"canvas", {{"width", result.width}, {"height", result.height}}},
                                  {"progress", progress}});
                       return 0;
                   });

TOVRIN_DEV_COMMAND("composition pictured-frame",
                   "Draw one pictured merge frame, --image PATH or --black, on --canvas WxH into the PNG --out FILE: "
                   "{width, height}",
                   {"black"}, [](Arguments& a) {
                       const auto image = a.value("image");
                       // The two sides are equal when both options are given or when neither is,
                       // so exactly one gets through. From here on an empty image means a black
                       // frame.
                       if (image.has_value() == a.has("black")) throw CommandError("give either --image PATH or --black");
                       const std::string canvas = a.required("canvas");
                       // The split is at the first x: "1920x1080" gives 1920 and 1080. Any further
                       // x stays in the height text and is left to parseDouble.
                       const auto x = canvas.find('x');
                       if (x == std::string::npos) throw CommandError("--canvas is WxH: " + canvas);
                       const double width = parseDouble(canvas.substr(0, x), "the canvas width");
                       const double height = parseDouble(canvas.substr(x + 1), "the canvas height");
                       PicturedFrameBuffer frame;
                       try {
                           frame = renderPicturedFrame(image, width, height);
                       } catch (const std::exception& e) {
                           failWith(e);
                       }
                       // Format_ARGB32 is B, G, R, A in memory on little-endian machines, as the buffer is.
                       static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the frame buffer is BGRA in memory");
                       // QImage borrows these bytes instead of copying them, so frame must outlive
                       // picture. The row length is passed explicitly so that the image steps
                       // through the buffer by the buffer's own stride.
                       const QImage picture(frame.bgra.data(), frame.width, frame.height, frame.bytesPerRow(), QImage::Format_ARGB32);
                       if (!picture.save(QString::fromStdString(a.required("out")), "PNG"))
                           throw CommandError("cannot write " + a.required("out"));
                       printJson({{"width", frame.width}, {"height", frame.height}});
                       return 0;
                   });

}  // namespace

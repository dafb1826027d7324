/*
 * Supplies the real work behind the export worker's and the boundary hooks' replaceable functions.
 * Range and composition exports take one of two routes: web playback is rendered on a canvas sized
 * by clipExportRenderSize, while other modes try a stream copy and fall back to one render.
 * Supercuts and pictured merges go to their renderers with a schedule the caller already has.
 * Picture sizes come from the shared source summaries unless a caller passes its own lookup.
 * Cancellation travels as an exception and is kept apart from ordinary failure, because only the
 * latter may start the fallback.
 */
#include "Tovrin/clipexport/worker/clip_export_worker.h"

#include "Tovrin/clipexport/clip_export_artifacts.h"
#include "Tovrin/clipexport/clip_export_failure.h"
#include "Tovrin/clipexport/worker/clip_stream_copy.h"
#include "Tovrin/composition/composition_render_size.h"
#include "Tovrin/core/blocking_framework_work.h"
#include "Tovrin/mergerender/composition_source_preparation.h"
#include "Tovrin/mergerender/media_file_type.h"
#include "Tovrin/mergerender/merge_render_errors.h"
#include "Tovrin/mergerender/merge_source_summaries.h"
#include "Tovrin/mergerender/pictured_merge_writer.h"
#include "Tovrin/mergerender/sequential_merge_renderer.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <system_error>

namespace tovrin {
namespace {

using Composition = MediaComposition;

// A failed removal is ignored: the service's clean-up tries again.
void removeQuietly(const std::string& path) {
    // The error_code form reports failure without throwing, so callers can use it inside a catch
    // block and still rethrow the original exception.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// Maps the stored name back through the table that clipExportOutputContainer writes it with, so a
// container made there is always recognised.
MediaFileType fileTypeOf(const ClipExportOutputContainer& container) {
    if (auto type = json::enumFromRaw(container.fileType, kMediaFileTypeNames)) return *type;
    throw ClipExportFailure(ClipExportError::unsupportedContainer());
}

// One entry per range, in the given order, all from the same source. A range of 10 to 20 lasts 10
// s, and one that ends before it starts counts as 0.
std::vector<SequentialMergeRenderer::Entry> entriesOf(const std::string& source, const std::vector<ClipRange>& ranges) {
    std::vector<SequentialMergeRenderer::Entry> entries;
    for (const auto& range : ranges) entries.emplace_back(source, range, std::max(0.0, range.end - range.start));
    return entries;
}

// Renders the entries; the output is removed when the render fails.
void renderEntries(std::vector<SequentialMergeRenderer::Entry> entries, MediaFileType type, const std::string& outputPath,
                   DisplaySize canvas, std::stop_token stop) {
    SequentialMergeRenderer::Request request;
    request.entries = std::move(entries);
    request.outputMedia = Composition::OutputMedia::automatic;
    request.fileType = type;
    request.outputPath = outputPath;
    request.reusesSourceAssets = true;
    request.canvas = canvas;
    try {
        SequentialMergeRenderer::render(request, stop);
    } catch (...) {
        // Runs for cancellation as well as errors; the bare rethrow keeps the exception's type, so
        // callers can still tell the two apart.
        removeQuietly(outputPath);
        throw;
    }
}

// The re-encode of the lossless paths' second attempt: the source's own
// picture size (even sides), or sound only.
DisplaySize sourceSize(const std::string& source) {
    const MergeSourceSummary summary = MergeSourceSummaries::shared().summary(source);
    // The request is given a canvas even when there is no picture to measure.
    if (!summary.hasVideo) return {1920, 1080};
    // Halving, rounding and doubling gives the nearest even number: 853 becomes 426.5, then 427,
    // then 854. The absolute value accepts negative sides, and a side of 0 becomes 2.
    const auto even = [](double side) { return std::max(2.0, 2 * std::round(std::abs(side) / 2)); };
    return {even(summary.displaySize.width), even(summary.displaySize.height)};
}

// The lossless procedure: a stream copy, then once a re-encode when the copy
// fails for any reason but cancellation.
void exportLosslessly(const std::string& source, const std::vector<ClipRange>& ranges, const ClipExportOutputContainer& container,
                      bool strip, const std::string& outputPath, std::stop_token stop) {
    // Resolved outside the try, so an unsupported container is reported at once and does not count
    // as a failed copy that would start a re-encode.
    const MediaFileType type = fileTypeOf(container);
    try {
        copyClipRanges(source, ranges, type, strip, outputPath, stop);
        // Cancelled while the copy ran: cancelled, even with the file written.
        checkCancellation(stop);
        return;
    } catch (const CancellationError&) {
        // This clause has to stand before the general one, or a cancelled copy could be taken for
        // a failed one and begin a full render.
        throw;
    } catch (const std::exception&) {
        // Clears whatever the copy had written, so that the re-encode does not meet a partial file
        // at the same path. The copy's error is dropped; if the second attempt fails too, its own
        // error is what the caller sees.
        removeQuietly(outputPath);
    }
    // A stop requested while the copy was failing is caught here, before the source is measured
    // and the slow render begins.
    checkCancellation(stop);
    // The second attempt's output is left for the service's clean-up.
    SequentialMergeRenderer::Request request;
    request.entries = entriesOf(source, ranges);
    request.outputMedia = Composition::OutputMedia::automatic;
    request.fileType = type;
    request.outputPath = outputPath;
    request.reusesSourceAssets = true;
    request.canvas = sourceSize(source);
    SequentialMergeRenderer::render(request, stop);
    // As after the copy, a stop that arrives during the render wins over a finished file.
    checkCancellation(stop);
}

void exportRangeProduction(const std::string& source, const ClipRange& range, ClipExportMode mode,
                           const ClipExportOutputContainer& container, bool strip, const std::string& outputPath,
                           std::stop_token stop) {
    checkCancellation(stop);
    // Web playback never tries the stream copy, because its picture has to be fitted to a computed
    // size. Every other mode goes through exportLosslessly.
    if (mode == ClipExportMode::webPlayback) {
        const DisplaySize size = clipExportRenderSize({SupercutWindow{source, range}}, stop);
        renderEntries(entriesOf(source, {range}), fileTypeOf(container), outputPath, size, stop);
        return;
    }
    exportLosslessly(source, {range}, container, strip, outputPath, stop);
}

void exportCompositionProduction(const std::string& source, const std::vector<ClipRange>& ranges, ClipExportMode mode,
                                 const ClipExportOutputContainer& container, bool strip, const std::string& outputPath,
                                 std::stop_token stop) {
    checkCancellation(stop);
    if (mode == ClipExportMode::webPlayback) {
        std::vector<SupercutWindow> windows;
        // Each window names the same source, so clipExportRenderSize measures it once however many
        // ranges there are.
        for (const auto& range : ranges) windows.push_back({source, range});
        const DisplaySize size = clipExportRenderSize(windows, stop);
        renderEntries(entriesOf(source, ranges), fileTypeOf(container), outputPath, size, stop);
        return;
    }
    exportLosslessly(source, ranges, container, strip, outputPath, stop);
}

// The schedule is worked out only to find out whether the composition is valid and is then
// dropped; the prepared composition is what is returned. It must follow the source preparation,
// since it is computed from the prepared sources.
MediaComposition prepareCompositionProduction(const MediaComposition& composition, std::stop_token stop) {
    MediaComposition prepared = prepareCompositionSources(composition, stop);
    auto schedule = prepared.schedule();
    if (const auto* failure = std::get_if<Composition::ScheduleFailure>(&schedule)) {
        // The reason is one of two error types, and each is rethrown in its own wrapper, so the
        // caller keeps the exact cause.
        if (const auto* error = std::get_if<ClipExportError>(&failure->reason)) throw ClipExportFailure(*error);
        throw CompositionValidationFailure(std::get<Composition::ValidationError>(failure->reason));
    }
    return prepared;
}

void exportSupercutProduction(const MediaComposition& composition, const Composition::Schedule& schedule, bool,
                              const ClipExportOutputContainer& container, bool, const std::string& outputPath,
                              const ClipExportProgress& progress, std::stop_token stop) {
    const DisplaySize canvas = compositionRenderSize(composition, schedule);
    // Checked before the request is built and outside the try, so a refused schedule touches
    // nothing at the output path.
    if (schedule.strategy != Composition::Strategy::sequential) throw ClipExportFailure(ClipExportError::sessionUnavailable());
    SequentialMergeRenderer::Request request;
    for (const auto& placement : schedule.placements) request.entries.emplace_back(placement, composition.sources);
    // The schedule's track choice is used only when its policy fixes the tracks; otherwise the
    // renderer is left to decide.
    request.outputMedia =
        schedule.mediaPolicy.fixesOutputTracks ? schedule.mediaPolicy.output : Composition::OutputMedia::automatic;
    request.canvas = canvas;
    request.fileType = fileTypeOf(container);
    request.outputPath = outputPath;
    request.placements = schedule.framePlacements();
    request.progress = progress;
    request.reusesSourceAssets = true;
    try {
        SequentialMergeRenderer::render(request, stop);
    } catch (...) {
        removeQuietly(outputPath);
        throw;
    }
}

void exportPicturedProduction(const std::vector<SupercutWindow>& windows, const std::vector<std::string>& images,
                              const Composition::Schedule& schedule, const std::string& outputPath,
                              const ClipExportProgress& progress, std::stop_token stop) {
    try {
        // An empty progress function would throw when called, so a do-nothing one takes its place.
        exportPicturedMerge(windows, images, schedule, outputPath, progress ? progress : [](double) {}, stop);
    } catch (...) {
        removeQuietly(outputPath);
        throw;
    }
}

void addAudioChaptersProduction(const std::vector<AudioChapterWriter::Chapter>& chapters, const std::string& filePath,
                                std::stop_token stop,
                                const AudioChapterWriter::TemporaryFolderObserver& recordTemporaryFolder) {
    AudioChapterWriter::addChapters(chapters, filePath, stop, recordTemporaryFolder);
}

}  // namespace

ClipExportWorker ClipExportWorker::production(LoadTranscript loadTranscript) {
    ClipExportWorker worker;
    worker.exportRange = exportRangeProduction;
    worker.exportComposition = exportCompositionProduction;
    worker.prepareComposition = prepareCompositionProduction;
    worker.exportSupercutComposition = exportSupercutProduction;
    // The loader is captured by value, so the worker can outlive the argument it was made from.
    worker.prepareTranscript = [loadTranscript](const std::string& mediaPath,
                                                std::stop_token stop) -> std::optional<TranscriptDocument> {
        // Without a loader there is simply no transcript, which is not an error; the missing
        // sidecar writer below is treated differently.
        if (!loadTranscript) return std::nullopt;
        return BlockingFrameworkWork::exportTranscript().run(stop, [&] { return loadTranscript(mediaPath); });
    };
    worker.addAudioChapters = addAudioChaptersProduction;
    worker.exportPicturedComposition = exportPicturedProduction;
    return worker;
}

ClipExportBoundaryHooks ClipExportBoundaryHooks::production(SaveTranscript saveTranscript) {
    ClipExportBoundaryHooks hooks;
    hooks.writeSidecar = [saveTranscript](const TranscriptDocument& document, const std::string& outputPath, std::stop_token stop) {
        // Thrown when the hook is called, not when the hooks are made, so hooks without a writer
        // are usable as long as no sidecar is written.
        if (!saveTranscript) throw std::logic_error("no sidecar writer was given");
        BlockingFrameworkWork::exportTranscript().run(stop, [&] { saveTranscript(document, outputPath); });
    };
    // Empty functions, not unset ones, so calling them is harmless and a caller can replace either
    // one alone.
    hooks.beforePublication = [](std::stop_token) {};
    hooks.beforeAutomaticFileManagerReveal = [](std::stop_token) {};
    return hooks;
}

ClipExportOutputContainer clipExportOutputContainer(MediaComposition::Container container) {
    const MediaFileType type = mediaFileType(container);
    const std::string name = json::enumRaw(type, kMediaFileTypeNames);
    return {name, name};
}

// Width and height are maximised separately, so the result may match no single source: 1920x1080
// and 1080x1920 give 1920x1920 before fitting. Sources without a picture are passed over, and if
// none has one the default size is what gets fitted.
DisplaySize clipExportRenderSize(const std::vector<SupercutWindow>& windows, std::stop_token stop,
                                 const ClipExportSourceSummary& summary) {
    DisplaySize largest;
    std::set<std::string> seen;
    for (const auto& window : windows) {
        const std::string path = standardizedClipExportPath(window.mediaURL);
        // Compared after standardizing, so two spellings that reduce to the same path are measured
        // once.
        if (!seen.insert(path).second) continue;
        // Checked before each new source, because a summary may have to open the file.
        checkCancellation(stop);
        const MergeSourceSummary s = summary ? summary(path) : MergeSourceSummaries::shared().summary(path);
        if (!s.hasVideo) continue;
        largest.width = std::max(largest.width, s.displaySize.width);
        largest.height = std::max(largest.height, s.displaySize.height);
    }
    return fittedRenderSize(largest);
}

}  // namespace tovrin

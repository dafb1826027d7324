/*
 * Renders one composition into a single file: the schedule is computed again from the prepared
 * sources, a folder and name are settled, one of three worker calls fills a partial file, and that
 * file is moved into place before its transcript is written. exportMergedOutput drives the
 * sequence and the helpers above it supply its inputs. timedWindows yields two index-aligned
 * vectors that the naming, rendering, chapter and transcript steps share. Errors leave as
 * exceptions, while progress, artifacts and the finished output are reported under the operation's
 * ID.
 */
#include "Tovrin/clipexportservice/merged_output_export.h"

#include "Tovrin/clipexport/clip_export_failure.h"
#include "Tovrin/clipexport/worker/export_transcript_inheritance.h"
#include "Tovrin/core/blocking_framework_work.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/mergerender/merge_render_errors.h"
#include "Tovrin/outputs/destination/output_destination_service.h"
#include "Tovrin/outputs/destination/output_naming.h"
#include "Tovrin/transcriptclips/clip_export_naming.h"
#include "Tovrin/transcriptclips/transcript_clip_slicer.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tovrin {

namespace {

using Schedule = MediaComposition::Schedule;
using Placement = MediaComposition::Placement;

// The reason holds either a validation error or a ClipExportError. A third alternative would make
// the last std::get throw std::bad_variant_access, so it would need a branch of its own here.
[[noreturn]] void throwScheduleFailure(const MediaComposition::ScheduleFailure& failure) {
    if (const auto* validation = std::get_if<MediaComposition::ValidationError>(&failure.reason))
        throw CompositionValidationFailure(*validation);
    throw ClipExportFailure(std::get<ClipExportError>(failure.reason));
}

[[noreturn]] void throwDestinationFailure(const OutputDestinationFailure& failure) {
    // std::rethrow_exception needs a non-null pointer, so a failure holding a null one falls
    // through and is thrown whole at the end.
    if (const auto* error = std::get_if<std::exception_ptr>(&failure.reason); error && *error)
        std::rethrow_exception(*error);
    if (const auto* validation = std::get_if<MediaComposition::ValidationError>(&failure.reason))
        throw CompositionValidationFailure(*validation);
    // The service tells a destination failure apart by its type.
    throw failure;
}

// The placements that take time from a source, each with its window of that source.
struct TimedWindows {
    // placements[i] and windows[i] describe the same piece. Both are pushed together, so filter or
    // reorder them only as a pair.
    std::vector<Placement> placements;
    std::vector<SupercutWindow> windows;
};

TimedWindows timedWindows(const MediaComposition& prepared, const Schedule& schedule) {
    TimedWindows timed;
    for (const auto& placement : schedule.placements) {
        // A placement without a source range takes no time from a source and is left out. Three
        // placements with one such entry give two windows, so an index here is not an index into
        // schedule.placements.
        if (!placement.sourceRange) continue;
        const auto* source = [&]() -> const MediaComposition::Source* {
            for (const auto& candidate : prepared.sources)
                if (candidate.id == placement.sourceID) return &candidate;
            return nullptr;
        }();
        if (!source) throw CompositionValidationFailure(MediaComposition::ValidationError::missingSource);
        timed.placements.push_back(placement);
        timed.windows.push_back({source->url, *placement.sourceRange});
    }
    return timed;
}

std::string mergedOutputBaseName(const MediaComposition& prepared, const Schedule& schedule,
                                 const std::vector<SupercutWindow>& windows) {
    // A base name set on the composition wins over the names derived below.
    if (prepared.outputBaseName) return *prepared.outputBaseName;
    std::vector<std::string> urls;
    if (schedule.strategy == MediaComposition::Strategy::pictured) {
        // A pictured merge passes one URL per window, repeats included: three windows of one file
        // pass its URL three times with a count of 3. The other strategies pass the referenced
        // sources and count the occurrences instead.
        for (const auto& window : windows) urls.push_back(window.mediaURL);
        return ClipExportNaming::mergedBaseName(prepared.query, urls, windows.size());
    }
    for (const auto& source : prepared.referencedSources()) urls.push_back(source.url);
    return ClipExportNaming::mergedBaseName(prepared.query, urls, prepared.occurrences.size());
}

// The windows of the output's transcript, each source's transcript read once.
struct SidecarSources {
    std::vector<SupercutSidecarWindow> windows;
    // Keyed by the media URL of the window that caused the read, not by the standardised path used
    // for the lookup.
    std::map<std::string, TranscriptDocument> transcripts;
};

SidecarSources readSidecarSources(const ClipExportWorker& worker, const std::vector<SupercutWindow>& windows,
                                  const std::vector<Placement>& timedPlacements, std::stop_token stop) {
    SidecarSources sources;
    // The value is optional so that a source without a transcript is remembered too and is not
    // read again for its next window.
    std::map<std::string, std::optional<TranscriptDocument>> readByPath;
    const auto pairs = std::min(windows.size(), timedPlacements.size());
    for (std::size_t i = 0; i < pairs; ++i) {
        checkCancellation(stop);
        const auto& window = windows[i];
        const std::string key = standardizedPath(window.mediaURL);
        // Two spellings of one path share a key. The second finds the first's result and adds a
        // window, but no second entry in transcripts.
        auto read = readByPath.find(key);
        if (read == readByPath.end()) {
            read = readByPath.emplace(key, worker.prepareTranscript(window.mediaURL, stop)).first;
            if (read->second) sources.transcripts.emplace(window.mediaURL, *read->second);
        }
        // window.range is the piece's position in its source, while offset and duration come from
        // its placement in the schedule.
        sources.windows.push_back(
            {window.mediaURL, read->second, window.range, timedPlacements[i].offset, timedPlacements[i].duration});
    }
    return sources;
}

}  // namespace

std::string mergedPreparingText(std::size_t sourceCount) {
    return "Preparing " + std::to_string(sourceCount) + " source " + (sourceCount == 1 ? "file" : "files") + "\u2026";
}

std::string mergedRenderingText(const MediaComposition::Schedule& schedule, std::size_t windowCount,
                                std::size_t imageCount) {
    if (schedule.strategy == MediaComposition::Strategy::pictured)
        return "Merging " + std::to_string(windowCount) + " Moment" + (windowCount == 1 ? "" : "s") + " with " +
               std::to_string(imageCount) + " image" + (imageCount == 1 ? "" : "s") + "\u2026";
    // Counts every placement, including those without a source range, so this number can be higher
    // than windowCount.
    const auto entries = schedule.placements.size();
    return "Merging " + std::to_string(entries) + " entr" + (entries == 1 ? "y" : "ies") + "\u2026";
}

void ClipExportService::exportMergedOutput(const MediaComposition& composition, const Uuid& operationID,
                                           std::stop_token stop) {
    checkCancellation(stop);
    updateProgress(mergedPreparingText(composition.referencedSources().size()), std::nullopt, operationID);

    // From here on the body reads prepared rather than composition, so that the schedule, naming
    // and rendering agree on the same sources.
    const MediaComposition prepared = m_worker.prepareComposition(composition, stop);
    checkCancellation(stop);
    auto scheduled = prepared.schedule();
    if (const auto* failure = std::get_if<MediaComposition::ScheduleFailure>(&scheduled)) throwScheduleFailure(*failure);
    // This refers into scheduled. The schedule on the next lines is a separate value with its
    // container resolved for video or audio output.
    const Schedule& computed = std::get<Schedule>(scheduled);
    const bool outputIsVideo = computed.mediaPolicy.output == MediaComposition::OutputMedia::video;
    const Schedule schedule = computed.resolvingContainer(outputIsVideo);

    const auto [timedPlacements, windows] = timedWindows(prepared, schedule);
    const std::vector<std::string> stillImages = prepared.stillImageURLs();

    // A kept destination counts only while it was made for this arrangement.
    CompositionDestination destination;
    if (prepared.destination && prepared.destination->fits(prepared)) {
        destination = *prepared.destination;
    } else {
        using Found = OutputDestinationResult<CompositionDestination>;
        auto found = awaitValueOnMain<Found>(
            [&](std::function<void(Found)> done) { m_outputDestinations.compositionDestination(prepared, std::move(done)); },
            stop);
        if (auto* failure = std::get_if<OutputDestinationFailure>(&found)) throwDestinationFailure(*failure);
        destination = std::get<CompositionDestination>(std::move(found));
    }
    // A destination at this point still holds rules. Resolving it gives either a folder to write
    // to or the need to ask the user.
    const auto resolved = awaitValueOnMain<OutputDestination>(
        [&](std::function<void(OutputDestination)> done) {
            m_outputDestinations.resolveCompositionDestination(destination, std::move(done));
        },
        stop);
    std::filesystem::path folder;
    std::optional<std::string> destinationNote;
    if (resolved.kind == OutputDestination::Kind::folder) {
        folder = resolved.folderPath;
        destinationNote = resolved.note;
    } else {
        // Every kind other than a folder ends up here. destinationNote stays empty, since the user
        // picked the place.
        const auto chosen = chooseFolder(kMergedOutputChooserMessage);
        if (!chosen) throw CancellationError();
        folder = *chosen;
    }

    // The container decides the file extension, so a schedule without one stops here, before any
    // path is registered or written.
    if (!schedule.container) throw CompositionValidationFailure(MediaComposition::ValidationError::empty);
    const ClipExportOutputContainer container = clipExportOutputContainer(*schedule.container);
    const std::string& extension = container.fileExtension;

    const std::string baseName = mergedOutputBaseName(prepared, schedule, windows);

    // Blocking file-system work: this is already the export task, off the main thread.
    const std::string planned = availableOutputURL(folder, baseName, extension).string();
    // Registered before anything is written, so that a failure in any later step finds the path on
    // record.
    registerOutputArtifact(planned, operationID);

    const std::string renderingText = mergedRenderingText(schedule, windows.size(), stillImages.size());
    updateProgress(renderingText, std::nullopt, operationID);
    const ClipExportProgress progress = progressReporter(renderingText, operationID);
    StalledProgressWatch watch = startStalledProgressWatch(operationID);
    // The destructor cancels the watch on every way out, exceptions included. It is declared after
    // watch and therefore destroyed first, while its reference is still valid. The watch thus also
    // covers the move and the transcript work.
    struct WatchEnd {
        StalledProgressWatch& watch;
        ~WatchEnd() { watch.cancel(); }
    } watchEnd{watch};

    // Registering the partial file records it with the job, so a crash leaves it to the next launch.
    const std::string partial = partialOutputURL(planned).string();
    registerOutputArtifact(partial, operationID);

    const auto& worker = m_worker;
    const bool strips = prepared.options.stripsIdentifyingMetadata;
    switch (schedule.strategy) {
    case MediaComposition::Strategy::sameSource: {
        // windows.front() below is undefined on an empty vector, so this check has to come first.
        if (windows.empty()) throw CompositionValidationFailure(MediaComposition::ValidationError::empty);
        std::vector<ClipRange> ranges;
        for (const auto& window : windows) ranges.push_back(window.range);
        // All ranges are cut from the first window's file, which holds only for the sameSource
        // strategy. Progress is not passed to this call.
        worker.exportComposition(windows.front().mediaURL, ranges, schedule.mode, container, strips, partial, stop);
        break;
    }
    case MediaComposition::Strategy::pictured:
        worker.exportPicturedComposition(windows, stillImages, schedule, partial, progress, stop);
        break;
    default:
        worker.exportSupercutComposition(prepared, schedule, outputIsVideo, container, strips, partial, progress, stop);
        break;
    }

    // Chapters go into the partial file before the move, so the output never appears under its
    // final name without them. Pictured merges get none, whatever their chapter policy says.
    if (schedule.strategy != MediaComposition::Strategy::pictured &&
        schedule.chapterPolicy == MediaComposition::ChapterPolicy::wholeAudioFiles) {
        checkCancellation(stop);
        // The writer's temporary folder beside the partial file is recorded with the job too.
        worker.addAudioChapters(ClipExportService::audioChapters(windows, timedPlacements), partial, stop,
                                [&](const std::filesystem::path& folder) {
                                    registerOutputArtifact(folder.string(), operationID);
                                });
    }

    checkCancellation(stop);
    // Rendering can take long. An operation that stopped being the active one in the meantime must
    // not put a file in place.
    ensureActive(operationID);
    // Never replaces a file that took the planned name meanwhile; the output
    // takes the next free number instead and becomes the artifact there.
    const std::string output = moveOutputIntoPlace(partial, planned, baseName, operationID);
    // The file has its final name by now but is not yet recorded as completed. Later steps must
    // use output, since it can differ from planned.
    checkCancellation(stop);

    std::optional<std::string> note = destinationNote;
    if (schedule.transcriptPolicy != MediaComposition::TranscriptPolicy::none) {
        const auto [sidecarWindows, sourceTranscripts] = readSidecarSources(worker, windows, timedPlacements, stop);
        // Starts as true, so it also holds when no source is referenced.
        bool allSourcesAreImages = true;
        for (const auto& source : prepared.referencedSources())
            allSourcesAreImages = allSourcesAreImages && source.kind == MediaKind::image;

        const auto& options = prepared.options;
        const auto inheritance = BlockingFrameworkWork::exportTranscript().run(stop, [&] {
            return ExportTranscriptSidecars::compositionTranscript(
                schedule, sidecarWindows, output, schedule.mode, options.writesSidecar, options.stripsIdentifyingMetadata,
                prepared, sourceTranscripts, options.paddingSeconds);
        });
        // A transcript that cannot be inherited does not fail the export. Its reason is appended
        // to any destination note after a space, so "A" and "B" become "A B".
        if (const auto* reason = inheritance.unavailableReason()) {
            note = note ? *note + " " + *reason : *reason;
        } else if (const auto* document = inheritance.inheritedDocument()) {
            // A transcript without segments is written only for the completeParents policy or when
            // all sources are images. In other cases an empty one is dropped without a note.
            if (schedule.transcriptPolicy == MediaComposition::TranscriptPolicy::completeParents ||
                !document->segments.empty() || allSourcesAreImages) {
                checkCancellation(stop);
                // With requiresSidecarWrite set, a failed write throws and ends the export.
                // Otherwise it returns false and the user gets a note beside the finished output.
                if (!writeOutputSidecar(*document, output, operationID, schedule.requiresSidecarWrite)) {
                    const std::string unsaved = unsavedTranscriptsNote({output});
                    note = note ? *note + " " + unsaved : unsaved;
                }
            }
        }
    }

    // Recorded only once the transcript is settled. This body makes no further cancellation check
    // from here on.
    recordCompletedOutput(output, operationID);
    publishOutputs({output}, operationID);
    setOperationNote(note, operationID);
    revealOutputsAfterSaving(operationID);
}

}  // namespace tovrin

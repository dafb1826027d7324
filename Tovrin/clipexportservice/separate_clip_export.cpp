// Every placement of a separate export as a clip of its own: cut from its
// source into a hidden partial file in the folder its source's rules give
// (or the one folder the user picked), moved to a free name made of the
// source's name and the clip's times, with the transcript slice beside it.
#include "Tovrin/clipexportservice/clip_export_service.h"

#include "Tovrin/clipexport/worker/export_transcript_inheritance.h"
#include "Tovrin/core/blocking_framework_work.h"
#include "Tovrin/mergerender/merge_render_errors.h"
#include "Tovrin/outputs/destination/output_destination_service.h"
#include "Tovrin/outputs/destination/output_naming.h"
#include "Tovrin/transcriptclips/clip_export_naming.h"

#include <filesystem>
#include <map>
#include <set>
#include <variant>

namespace tovrin {

namespace {

using Composition = MediaComposition;

[[noreturn]] void throwClipDestinationFailure(OutputDestinationFailure failure) {
    if (auto* error = std::get_if<std::exception_ptr>(&failure.reason)) std::rethrow_exception(*error);
    if (auto* error = std::get_if<Composition::ValidationError>(&failure.reason))
        throw CompositionValidationFailure(*error);
    throw failure;
}

// Returns a pointer into composition.sources, valid only while that vector is unchanged, or null
// when no source has the ID.
const Composition::Source* sourceWithID(const Composition& composition, const Uuid& id) {
    for (const auto& source : composition.sources)
        if (source.id == id) return &source;
    return nullptr;
}

}  // namespace

// Finishes each clip, transcript included, before starting the next. Publishing, the note and the
// reveal happen once after the loop, so an exception midway leaves earlier clips recorded as
// completed but not published by this method.
void ClipExportService::exportSeparateClips(const MediaComposition& composition,
                                            const MediaComposition::Schedule& schedule, const Uuid& id,
                                            std::stop_token stop) {
    checkCancellation(stop);
    // Set only when the composition forces the question. It then serves every clip, and the
    // destination rules of the sources are not consulted.
    std::optional<std::filesystem::path> sharedFolder;
    if (composition.forceAsk) {
        sharedFolder = chooseFolder("Choose where to save the selected Moments.");
        if (!sharedFolder) throw CancellationError();
    }

    const double padding = composition.options.paddingSeconds;
    const bool strips = composition.options.stripsIdentifyingMetadata;
    const ClipExportMode mode = schedule.mode;
    const bool readsTranscripts = schedule.transcriptPolicy != Composition::TranscriptPolicy::none;
    const auto& placements = schedule.placements;
    const std::size_t n = placements.size();

    // Keyed by source, so five Moments from one file resolve its destination, and ask the user if
    // needed, only once.
    std::map<Uuid, std::filesystem::path> folders;
    std::map<Uuid, TranscriptDocument> transcripts;
    // Kept apart from transcripts because a source without a transcript leaves no entry there and
    // would otherwise be read again for each of its clips.
    std::set<Uuid> sourcesSeen;
    // A set, so the same note from several sources is shown once. The notes are joined in sorted
    // order, not in the order they came up.
    std::set<std::string> notes;
    std::vector<std::string> outputs;
    std::vector<std::string> unsavedTranscripts;

    for (std::size_t index = 0; index < n; ++index) {
        const auto& placement = placements[index];
        ensureActive(id);
        const Composition::Source* source = sourceWithID(composition, placement.sourceID);
        // Each clip is cut from a source, so a placement without a range is an error here, whereas
        // a merge leaves it out of its windows.
        if (!source || !placement.sourceRange) throw CompositionValidationFailure(Composition::ValidationError::missingSource);
        const ClipRange range = *placement.sourceRange;

        std::filesystem::path folder;
        if (sharedFolder) {
            folder = *sharedFolder;
        } else if (const auto it = folders.find(source->id); it != folders.end()) {
            folder = it->second;
        } else {
            auto& destinations = m_outputDestinations;
            const std::string sourcePath = source->url;
            auto result = awaitValueOnMain<OutputDestinationResult<OutputDestination>>(
                [&destinations, sourcePath](std::function<void(OutputDestinationResult<OutputDestination>)> done) {
                    destinations.resolveDestination(OutputType::clip, sourcePath, std::move(done));
                },
                stop);
            if (auto* failure = std::get_if<OutputDestinationFailure>(&result)) throwClipDestinationFailure(*failure);
            const auto& destination = std::get<OutputDestination>(result);
            if (destination.kind == OutputDestination::Kind::ask) {
                const auto chosen = chooseFolder("Choose where to save Moments from " +
                                                 std::filesystem::path(source->url).filename().string() + ".");
                if (!chosen) throw CancellationError();
                folder = *chosen;
            } else {
                folder = destination.folderPath;
                if (destination.note) notes.insert(*destination.note);
            }
            folders[source->id] = folder;
        }

        // The fraction counts finished clips: the third of four shows "Exporting Moment 3 of 4" at
        // 0.5. The loop body runs only when n is above zero, so the division is defined.
        updateProgress("Exporting Moment " + std::to_string(index + 1) + " of " + std::to_string(n) + "\u2026",
                       static_cast<double>(index) / static_cast<double>(n), id);

        if (readsTranscripts && sourcesSeen.insert(source->id).second) {
            if (auto transcript = m_worker.prepareTranscript(source->url, stop))
                transcripts.emplace(source->id, std::move(*transcript));
        }

        checkCancellation(stop);
        // Chosen per clip from its source and the mode, so clips of one export can differ in
        // extension.
        const auto container = clipExportOutputContainer(Composition::container(source->url, mode));
        const std::string baseName = ClipExportNaming::clipBaseName(source->url, range.start, range.end);
        // The clip before this one has already been moved into place, so two Moments with the same
        // source and times do not settle on the same name.
        const std::string planned = availableOutputURL(folder, baseName, container.fileExtension).string();
        registerOutputArtifact(planned, id);
        const std::string partial = partialOutputURL(planned).string();
        // Both paths are registered before the cut starts, so a failure during it finds them on
        // record.
        registerOutputArtifact(partial, id);

        m_worker.exportRange(source->url, range, mode, container, strips, partial, stop);

        checkCancellation(stop);
        // The cut can take long, so the operation is checked again before a file gets its final
        // name.
        ensureActive(id);
        const std::string output = moveOutputIntoPlace(partial, planned, baseName, id);

        checkCancellation(stop);
        if (const auto it = transcripts.find(source->id); readsTranscripts && it != transcripts.end()) {
            const TranscriptDocument& sourceTranscript = it->second;
            const auto sliced = BlockingFrameworkWork::exportTranscript().run(stop, [&] {
                return ExportTranscriptSidecars::clipTranscript(sourceTranscript, range, source->url, output, mode,
                                                                padding, strips, composition.query, placement.duration);
            });
            // A Moment whose slice has no segments gets no transcript file, and no note says so.
            if (!sliced.segments.empty()) {
                checkCancellation(stop);
                // The final false makes the transcript optional: a failed write keeps the clip,
                // and its path is collected for one shared note at the end.
                if (!writeOutputSidecar(sliced, output, id, false)) unsavedTranscripts.push_back(output);
            }
        }
        recordCompletedOutput(output, id);
        outputs.push_back(output);
    }

    publishOutputs(outputs, id);
    std::optional<std::string> note;
    // Notes "A" and "B" with an unsaved-transcripts text "C" become "A B C". With none of them,
    // note stays empty and is still passed on.
    for (const auto& text : notes) note = note ? *note + " " + text : text;
    if (!unsavedTranscripts.empty()) {
        const std::string unsaved = unsavedTranscriptsNote(unsavedTranscripts);
        note = note ? *note + " " + unsaved : unsaved;
    }
    setOperationNote(note, id);
    revealOutputsAfterSaving(id);
}

}  // namespace tovrin

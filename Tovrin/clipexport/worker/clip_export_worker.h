#pragma once
// The clip export service reaches the media libraries only through these
// two values: the worker (seven replaceable operations that read or write
// media) and the boundary hooks (three steps at which the service hands
// control out). The service keeps both for its lifetime; every composition
// root passes production(). Tests pass scripted ones.
//
//   ClipExportWorker worker = ClipExportWorker::production();
//   worker.exportRange("/m/talk.mov", {2, 5}, ClipExportMode::original, ClipExportOutputContainer::mov(),
//                      true, "/out/.tovrin-partial-1F2E.mov", stop);
//
// Every operation blocks the calling thread (the service's export task) and
// checks stop before and after each expensive step, throwing
// CancellationError. Operations may be called from any thread.
//
// Metadata rule of the strip flag (the sharing filter): global tags and
// every stream's tags are dropped (creation time, location, make, model,
// encoder, comments, vendor keys) and so are chapters; a stream's
// "language" tag and its display matrix (rotation) are kept, because
// players need them to present the media. Without the flag the source's
// global and stream tags and its chapters inside the range are copied.

#include "Tovrin/clipexport/clip_export_request.h"
#include "Tovrin/clipexport/worker/audio_chapter_writer.h"
#include "Tovrin/composition/composition_schedule.h"
#include "Tovrin/composition/media_composition.h"
#include "Tovrin/composition/merge_selection.h"
#include "Tovrin/composition/merge_source_summary.h"
#include "Tovrin/transcripts/transcript_document.h"

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tovrin {

using ClipExportProgress = std::function<void(double fraction)>;

struct ClipExportWorker {
    // One range of one file into one output file. original: stream copy,
    // frame-exact (clip_stream_copy.h; falls back to a re-encode when the
    // container cannot hold the streams as they are or the copy cannot be
    // exact); webPlayback: re-encoded by the sequential merge renderer
    // at the render size. Throws ClipExportFailure (sessionUnavailable,
    // unsupportedContainer), MediaReadError, MediaWriteError, CancellationError.
    std::function<void(const std::string& sourcePath, const ClipRange& range, ClipExportMode mode,
                       const ClipExportOutputContainer& container, bool stripsIdentifyingMetadata,
                       const std::string& outputPath, std::stop_token stop)>
        exportRange;
    // Several ranges of one file joined in the given order into one output.
    std::function<void(const std::string& sourcePath, const std::vector<ClipRange>& ranges, ClipExportMode mode,
                       const ClipExportOutputContainer& container, bool stripsIdentifyingMetadata,
                       const std::string& outputPath, std::stop_token stop)>
        exportComposition;
    // The composition with its sources probed, once its schedule is known to
    // be computable. Throws the probes' errors, or the schedule's reason as
    // CompositionValidationFailure or ClipExportFailure (noAudio, noMedia).
    std::function<MediaComposition(const MediaComposition& composition, std::stop_token stop)> prepareComposition;
    // Renders a sequential schedule; any other strategy throws
    // ClipExportFailure sessionUnavailable before anything is written.
    std::function<void(const MediaComposition& composition, const MediaComposition::Schedule& schedule, bool outputIsVideo,
                       const ClipExportOutputContainer& container, bool stripsIdentifyingMetadata,
                       const std::string& outputPath, const ClipExportProgress& progress, std::stop_token stop)>
        exportSupercutComposition;
    // The source's validated transcript, or nullopt (missing, unreadable or
    // invalid sidecar: never an error).
    std::function<std::optional<TranscriptDocument>(const std::string& mediaPath, std::stop_token stop)> prepareTranscript;
    // Adds a chapter track to a merged audio file in place; the writer's
    // temporary folder is handed to recordTemporaryFolder before it is made.
    std::function<void(const std::vector<AudioChapterWriter::Chapter>& chapters, const std::string& filePath,
                       std::stop_token stop, const AudioChapterWriter::TemporaryFolderObserver& recordTemporaryFolder)>
        addAudioChapters;
    // Renders a pictured schedule (still images over sound).
    std::function<void(const std::vector<SupercutWindow>& windows, const std::vector<std::string>& imagePaths,
                       const MediaComposition::Schedule& schedule, const std::string& outputPath,
                       const ClipExportProgress& progress, std::stop_token stop)>
        exportPicturedComposition;

    // The FFmpeg implementations. prepareTranscript runs the given function
    // (ExportTranscriptSidecars::loadSourceTranscript: the source's sidecar,
    // nothing on any failure) on the "export-transcript" gate; without one,
    // it yields nullopt.
    using LoadTranscript = std::optional<TranscriptDocument> (*)(const std::string& mediaPath);
    static ClipExportWorker production(LoadTranscript loadTranscript = nullptr);
};

struct ClipExportBoundaryHooks {
    // Writes the document as the sidecar of the output (output path +
    // ".transcript.json"); throws the write's error.
    std::function<void(const TranscriptDocument& document, const std::string& outputPath, std::stop_token stop)> writeSidecar;
    // Just before the outputs become the service's last outputs.
    std::function<void(std::stop_token stop)> beforePublication;
    // Just before the published outputs are shown in the file manager.
    std::function<void(std::stop_token stop)> beforeAutomaticFileManagerReveal;

    // writeSidecar runs saveTranscript (ExportTranscriptSidecars::writeSidecar)
    // on the "export-transcript" gate; the other two return at once.
    using SaveTranscript = void (*)(const TranscriptDocument& document, const std::string& mediaPath);
    static ClipExportBoundaryHooks production(SaveTranscript saveTranscript);  // saveTranscript: not null
};

// The output container of a composition's container, through the
// renderers' one file-type table.
ClipExportOutputContainer clipExportOutputContainer(MediaComposition::Container container);

// The picture size of a re-encoded export: the largest video among the
// windows' files (each distinct standardized file asked once), shrunk to fit
// 1920 × 1080 and never enlarged, each side even and at least 2 (an odd side
// rounds up); 1920 × 1080 without video. summary is the shared merge source
// summaries' summary by default. Throws the summary's error or
// CancellationError.
using ClipExportSourceSummary = std::function<MergeSourceSummary(const std::string& path)>;
DisplaySize clipExportRenderSize(const std::vector<SupercutWindow>& windows, std::stop_token stop,
                                 const ClipExportSourceSummary& summary = {});

}  // namespace tovrin

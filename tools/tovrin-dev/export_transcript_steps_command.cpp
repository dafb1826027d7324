// The transcript steps of an export, run on the "export-transcript" gate as
// the export service runs them.
//
//   tovrin-dev export transcript-steps load-source MEDIA
//     {"document": <the source's transcript, with its asset ID> | null, "reason"?}
//   tovrin-dev export transcript-steps clip --source MEDIA --start S --end E --output OUT
//       [--mode fast|webPlayback] [--padding SECONDS] [--strip] [--query TEXT]
//     the clip's transcript written beside OUT: {"sidecar", "document"}, or
//     {"sidecar": null, "reason"} when there is nothing to write
//   tovrin-dev export transcript-steps composition --plan FILE.json --output OUT
//     the same for the merged output of the composition in FILE (the test
//     form of "composition build"), its sources' transcripts loaded first
//
// A failing step exits 1 with its message on standard error.
#include "command_registry.h"
#include "composition_arguments.h"

#include "Tovrin/clipexport/worker/export_transcript_inheritance.h"
#include "Tovrin/core/blocking_framework_work.h"
#include "Tovrin/transcripts/transcript_for_export.h"
#include "Tovrin/transcripts/transcript_sidecar.h"

#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

namespace Steps = ExportTranscriptSidecars;

template <typename Body>
auto onTranscriptGate(Body&& body) {
    std::stop_source stop;
    return BlockingFrameworkWork::exportTranscript().run(stop.get_token(), std::forward<Body>(body));
}

std::optional<TranscriptDocument> loadOnGate(const std::string& media) {
    return onTranscriptGate([&] { return Steps::loadSourceTranscript(media); });
}

Json notWritten(const std::string& reason) { return {{"sidecar", nullptr}, {"reason", reason}}; }

Json writtenBeside(const TranscriptDocument& document, const std::string& output) {
    try {
        onTranscriptGate([&] { Steps::writeSidecar(document, output); });
    } catch (const TranscriptForExportError& e) {
        throw CommandError(e.what());
    }
    return {{"sidecar", TranscriptSidecar::url(output).string()}, {"document", document.toJson()}};
}

constexpr const char* kNoSourceTranscript = "The source has no readable transcript.";

int loadSource(Arguments& a) {
    const std::string media = a.positional(1, "export transcript-steps load-source MEDIA")[0];
    const auto document = loadOnGate(media);
    printJson(document ? Json{{"document", document->toJson()}}
                       : Json{{"document", nullptr}, {"reason", kNoSourceTranscript}});
    return 0;
}

int clip(Arguments& a) {
    const std::string source = a.required("source");
    const std::string output = a.required("output");
    const double start = parseDouble(a.required("start"), "--start");
    const double end = parseDouble(a.required("end"), "--end");
    if (!(end > start)) throw CommandError("--end must come after --start");
    ClipExportMode mode = ClipExportMode::webPlayback;
    if (const auto text = a.value("mode")) {
        const auto parsed = clipExportModeFromRawValue(*text);
        if (!parsed) throw CommandError("--mode is fast or webPlayback: " + *text);
        mode = *parsed;
    }
    const double padding = a.value("padding") ? parseDouble(*a.value("padding"), "--padding") : 0.0;
    const auto transcript = loadOnGate(source);
    if (!transcript) {
        printJson(notWritten(kNoSourceTranscript));
        return 0;
    }
    const auto document = onTranscriptGate([&] {
        return Steps::clipTranscript(*transcript, {start, end}, source, output, mode, padding, a.has("strip"),
                                     a.value("query"), end - start);
    });
    // As the export: a clip without words gets no sidecar.
    printJson(document.segments.empty() ? notWritten("No transcript segment falls inside the clip.")
                                        : writtenBeside(document, output));
    return 0;
}

int composition(Arguments& a) {
    const MediaComposition composition = readComposition(a.required("plan"));
    const std::string output = a.required("output");
    auto scheduled = composition.schedule();
    if (auto* refusal = std::get_if<MediaComposition::ScheduleFailure>(&scheduled)) refuse(*refusal);
    const auto& schedule = std::get<MediaComposition::Schedule>(scheduled);
    if (schedule.transcriptPolicy == MediaComposition::TranscriptPolicy::none) {
        printJson(notWritten("The composition inherits no transcript."));
        return 0;
    }
    std::vector<SupercutSidecarWindow> windows;
    std::map<std::string, TranscriptDocument> sourceTranscripts;
    std::map<std::string, std::optional<TranscriptDocument>> loaded;
    for (const auto& placement : schedule.placements) {
        if (!placement.sourceRange) continue;
        const MediaComposition::Source* source = nullptr;
        for (const auto& candidate : composition.sources)
            if (candidate.id == placement.sourceID) source = &candidate;
        if (!source) refuse({MediaComposition::ValidationError::missingSource});
        auto it = loaded.find(source->url);
        if (it == loaded.end()) {
            it = loaded.emplace(source->url, loadOnGate(source->url)).first;
            if (it->second) sourceTranscripts.emplace(source->url, *it->second);
        }
        windows.push_back({source->url, it->second, *placement.sourceRange, placement.offset, placement.duration});
    }
    const auto& options = composition.options;
    const auto inheritance = [&] {
        try {
            return onTranscriptGate([&] {
                return Steps::compositionTranscript(schedule, windows, output, schedule.mode, options.writesSidecar,
                                                    options.stripsIdentifyingMetadata, composition, sourceTranscripts,
                                                    options.paddingSeconds);
            });
        } catch (const std::exception& e) {
            throw CommandError(std::string("origin: ") + e.what());
        }
    }();
    if (const auto* reason = inheritance.unavailableReason()) {
        printJson(notWritten(*reason));
        return 0;
    }
    const auto& document = *inheritance.inheritedDocument();
    // The step answers the slices as they are when nothing is worth a sidecar.
    printJson(document.compositionOrigin ? writtenBeside(document, output)
                                         : notWritten("No transcript segment falls inside the merged ranges."));
    return 0;
}

TOVRIN_DEV_COMMAND("export transcript-steps load-source",
                   "The source transcript an export takes from MEDIA (an asset ID is given and written back when "
                   "missing), run on the export-transcript gate",
                   {}, loadSource);

TOVRIN_DEV_COMMAND("export transcript-steps clip",
                   "The transcript of a clip of --source MEDIA from --start S to --end E, written beside --output OUT "
                   "[--mode fast|webPlayback] [--padding P] [--strip] [--query Q]",
                   {"strip"}, clip);

TOVRIN_DEV_COMMAND("export transcript-steps composition",
                   "The transcript of the merged output of the composition in --plan FILE.json, written beside "
                   "--output OUT",
                   {}, composition);

}  // namespace

// The entry points of every Moment export: selected Moments or one file's
// Moments become a composition, and a composition becomes the service's one
// running operation, or a refusal in lastNote.
#include "Tovrin/clipexportservice/clip_export_service.h"
#include "Tovrin/clipexportservice/moment_export_texts.h"

#include "Tovrin/momentinterval/moment_interval.h"

#include <algorithm>
#include <variant>

namespace tovrin {

namespace {

using Composition = MediaComposition;

// The traits of a composition that choose its noun, title, job kind and failure prefix, gathered
// once so that those choices agree.
struct CompositionFacts {
    bool composed = false;
    bool wholeFilesOnly = false;
    bool allAudio = false;
    bool hasStills = false;
};

CompositionFacts factsOf(const Composition& composition) {
    CompositionFacts facts;
    facts.composed = composition.output == CompositionOutput::composed;
    facts.hasStills = !composition.stillImageURLs().empty();
    const auto sequence = composition.sequenceOccurrences();
    // One still image makes this false, as does one timed Moment among whole files. std::all_of is
    // true for an empty range, so an empty sequence without stills counts as whole files only.
    facts.wholeFilesOnly = !facts.hasStills && std::all_of(sequence.begin(), sequence.end(), [](const auto& o) {
                               return o.content.kind == Composition::Content::Kind::wholeFile;
                           });
    const auto referenced = composition.referencedSources();
    // Also true when no source is referenced, for the same reason.
    facts.allAudio = std::all_of(referenced.begin(), referenced.end(),
                                 [](const Composition::Source& s) { return s.kind == MediaKind::audio; });
    return facts;
}

// Only words for the summary: no folder is resolved or asked for here. A forced question wins,
// then a kept destination that still fits, then a general phrase.
std::string destinationText(const Composition& composition) {
    if (composition.forceAsk) return "Choose destination";
    // The fits test is the one exportMergedOutput uses to decide whether a kept destination
    // counts, so the summary does not name a folder that was kept for another arrangement.
    if (const auto& destination = composition.destination; destination && !destination->forceAsk &&
                                                            destination->fits(composition)) {
        switch (destination->rule.mode) {
        case OutputRuleMode::nextToSource:
            return destination->fallbackDirectory;
        case OutputRuleMode::fixedFolder:
            // A fixed-folder rule without a path shows the fallback directory.
            return destination->rule.folderPath.value_or(destination->fallbackDirectory);
        case OutputRuleMode::askEveryTime:
            return "Choose a folder before the merge starts";
        }
    }
    return composition.output == CompositionOutput::composed ? "Configured output rules" : "Per-source output rules";
}

}  // namespace

MediaComposition momentExportComposition(const std::vector<SourceClipRanges>& selections, CompositionOutput output,
                                         const ClipExportOptions& options, bool forceAsk,
                                         const std::optional<std::string>& query) {
    std::vector<Composition::Input> inputs;
    // Keeps the order of files and of ranges within each. Ranges 2–5 and 9–12 of one file followed
    // by 0–1 of another give three inputs in that order, and a selection without ranges adds
    // nothing.
    for (const auto& selection : selections)
        for (const auto& range : selection.ranges) inputs.push_back(Composition::Input::timed({selection.mediaURL, range}));
    return Composition(inputs, output, options, forceAsk, query, Composition::TranscriptPolicy::selectedSlices,
                       Composition::ChapterPolicy::none);
}

MomentExportNoun momentExportNoun(const MediaComposition& composition) {
    const auto facts = factsOf(composition);
    // Stills under any other behavior fall through to "Moments", because wholeFilesOnly is false
    // whenever stills exist.
    if (facts.hasStills && composition.behavior == Composition::Behavior::inOrder) return {"entry", "entries"};
    if (!facts.hasStills && facts.wholeFilesOnly) {
        // One video among audio files is enough for "videos".
        if (facts.allAudio) return {"audio file", "audio files"};
        return {"video", "videos"};
    }
    return {"Moment", "Moments"};
}

MomentExportDescription describeMomentExport(const MediaComposition& composition,
                                             const MediaComposition::Schedule& schedule) {
    const auto facts = factsOf(composition);
    MomentExportDescription description;
    description.kind = facts.composed ? BackgroundActivityKind::supercut : BackgroundActivityKind::clipExport;
    description.failurePrefix = facts.composed ? "Merge failed" : "Export failed";
    // Whole files affect the title only when merging. A separate export stays "Export Moments",
    // even where its noun is "videos".
    description.title = !facts.composed          ? "Export Moments"
                        : !facts.wholeFilesOnly ? "Merge Moments"
                        : facts.allAudio        ? "Merge Audio"
                                                : "Merge Videos";

    const auto noun = momentExportNoun(composition);
    const std::size_t placements = schedule.placements.size();
    const std::size_t sources = composition.referencedSources().size();
    const std::size_t images = composition.stillOccurrences().size();
    // Three placements from one source with two stills, not played inOrder, begin "3 Moments from
    // 1 file · 2 images". The image part is left out when there are none.
    std::string text = std::to_string(placements) + " " + (placements == 1 ? noun.singular : noun.plural) + " from " +
                       std::to_string(sources) + (sources == 1 ? " file" : " files");
    if (images > 0) text += " \u00B7 " + std::to_string(images) + (images == 1 ? " image" : " images");
    text += " \u00B7 " + MomentCitation::timestamp(schedule.duration);
    text += " \u00B7 ";
    text += schedule.mode == ClipExportMode::original ? kOriginalModeLabel : kWebPlaybackModeLabel;
    text += " \u00B7 " + destinationText(composition);
    description.magnitude = std::move(text);
    return description;
}

std::optional<TaskHandle> ClipExportService::exportSelections(const std::vector<SourceClipRanges>& selections,
                                                              const ClipExportOptions& options, bool forceAsk,
                                                              const std::optional<std::string>& query) {
    return runComposition(momentExportComposition(selections, CompositionOutput::separate, options, forceAsk, query));
}

std::optional<TaskHandle> ClipExportService::exportRequest(const Request& request) {
    // The request's single file becomes a one-element selection, so it follows the same path as
    // several selected files.
    return runComposition(momentExportComposition({{request.mediaURL, request.ranges}},
                                                  request.merged ? CompositionOutput::composed
                                                                 : CompositionOutput::separate,
                                                  request.options, request.forceAsk, request.query));
}

std::optional<TaskHandle> ClipExportService::runComposition(const MediaComposition& composition) {
    // Checked and started in this one main-thread turn, so two calls cannot both start.
    if (m_activeTask || m_isExporting) {
        setLastNote(std::string(kAlreadyRunningNote));
        return std::nullopt;
    }
    // Scheduling before the job starts turns an invalid composition into a refusal with its
    // message in lastNote, rather than a job that starts and fails.
    auto scheduled = composition.schedule();
    if (const auto* failure = std::get_if<Composition::ScheduleFailure>(&scheduled)) {
        setLastNote(failure->message());
        return std::nullopt;
    }
    const auto schedule = std::get<Composition::Schedule>(std::move(scheduled));
    auto description = describeMomentExport(composition, schedule);
    std::vector<std::string> sourcePaths;
    for (const auto& source : composition.referencedSources()) sourcePaths.push_back(source.url);
    const bool composed = composition.output == CompositionOutput::composed;
    // The composition and schedule are captured by value because the work can outlive this call
    // and its reference parameter. The service is captured as a bare pointer and must outlive the
    // task.
    return startOperation(description.kind, std::move(description.title), std::move(description.magnitude),
                          std::move(description.failurePrefix), sourcePaths,
                          [this, composed, composition, schedule](const Uuid& id, std::stop_token stop) {
                              performComposition(composed, composition, schedule, id, stop);
                          });
}

void ClipExportService::performComposition(bool composed, const MediaComposition& composition,
                                           const MediaComposition::Schedule& schedule, const Uuid& id,
                                           std::stop_token stop) {
    // A merge ignores the schedule passed in and computes its own after preparing the sources.
    // Separate clips use this one as it stands.
    if (composed)
        exportMergedOutput(composition, id, stop);
    else
        exportSeparateClips(composition, schedule, id, stop);
}

}  // namespace tovrin

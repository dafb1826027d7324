#include "Tovrin/composition/composition_schedule.h"

#include "Tovrin/composition/media_time.h"

#include <cmath>

namespace tovrin {

namespace {

using Composition = MediaComposition;
using ValidationError = Composition::ValidationError;

// 2^63: every output time t must keep t × 48000 below it.
constexpr double kInt64Limit = 9223372036854775808.0;

bool fitsOutputTimeline(double running, double duration) {
    const double end = running + duration;
    return std::isfinite(end) && end * Composition::Schedule::kSamplesPerSecond < kInt64Limit;
}

std::optional<std::int64_t> exactInt64(double value) {
    if (!(value >= -kInt64Limit && value < kInt64Limit)) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

Composition::ScheduleFailure scheduleFailure(ValidationError error) {
    return {error};
}

}  // namespace

std::string Composition::ScheduleFailure::caseName() const {
    if (const auto* error = std::get_if<ValidationError>(&reason)) return json::enumRaw(*error, kCompositionValidationErrorNames);
    return json::enumRaw(std::get<ClipExportError>(reason).kind, kClipExportErrorCaseNames);
}

std::string Composition::ScheduleFailure::message() const {
    if (const auto* error = std::get_if<ValidationError>(&reason)) return Composition::message(*error);
    return std::get<ClipExportError>(reason).description();
}

std::optional<std::vector<Composition::FramePlacement>> Composition::FramePlacement::placements(
    const std::vector<double>& durations, std::int64_t frameRate, double sampleRate) {
    std::vector<FramePlacement> result;
    result.reserve(durations.size());
    const auto rate = static_cast<double>(frameRate);
    double sum = 0;
    for (double duration : durations) {
        const auto firstFrame = exactInt64(std::ceil(sum * rate - 1e-9));
        const auto firstSample = exactInt64(std::round(sampleRate * sum));
        if (duration > 0) sum += duration;
        const auto endFrame = exactInt64(std::ceil(sum * rate - 1e-9));
        const auto endSample = exactInt64(std::round(sampleRate * sum));
        if (!firstFrame || !firstSample || !endFrame || !endSample) return std::nullopt;
        result.push_back({*firstFrame, std::max(*endFrame, *firstFrame) - *firstFrame, *firstSample,
                          std::max(*endSample, *firstSample) - *firstSample});
    }
    return result;
}

Composition::Schedule Composition::Schedule::resolvingContainer(bool hasVideo) const {
    Schedule resolved = *this;
    if (strategy == Strategy::sequential) {
        const bool video = mediaPolicy.fixesOutputTracks ? mediaPolicy.output == OutputMedia::video : hasVideo;
        resolved.container = video ? Container::mp4 : Container::m4a;
    } else if (strategy == Strategy::pictured) {
        resolved.container = Container::mp4;
    }
    return resolved;
}

std::optional<std::vector<Composition::FramePlacement>> Composition::Schedule::framePlacements() const {
    std::vector<double> durations;
    durations.reserve(placements.size());
    for (const auto& placement : placements) durations.push_back(placement.duration);
    if (strategy != Strategy::separate) return FramePlacement::placements(durations, kFramesPerSecond, kSamplesPerSecond);
    std::vector<FramePlacement> result;
    result.reserve(durations.size());
    for (double duration : durations) {
        const auto alone = FramePlacement::placements({duration}, kFramesPerSecond, kSamplesPerSecond);
        if (!alone) return std::nullopt;
        result.push_back(alone->front());
    }
    return result;
}

std::variant<Composition::Schedule, Composition::ScheduleFailure> Composition::schedule() const {
    // 1-2: the policy from the effective kinds of the referenced sources.
    const auto referenced = referencedSources();
    std::set<MediaKind> kinds;
    for (const auto& s : referenced) kinds.insert(s.effectiveKind());
    auto resolved = MediaPolicy::resolve(kinds, behavior, outputMedia, canvas, output == Output::separate);
    if (const auto* error = std::get_if<ValidationError>(&resolved)) return scheduleFailure(*error);
    const MediaPolicy policy = std::get<MediaPolicy>(resolved);

    // 3: probed sources that lack the tracks the output needs.
    for (const auto& s : referenced) {
        if (s.kind == MediaKind::image || !s.capabilities) continue;
        if (!s.capabilities->hasVideo && !s.capabilities->hasAudio)
            return ScheduleFailure{ClipExportError::noMedia(clipExportFileName(s.url))};
        if ((policy.output == OutputMedia::audio || policy.pictured) && !s.capabilities->hasAudio)
            return ScheduleFailure{ClipExportError::noAudio(clipExportFileName(s.url))};
    }

    // 4
    const auto sequence = sequenceOccurrences();
    if (sequence.empty()) return scheduleFailure(ValidationError::empty);

    // 5: snapping, decided once.
    std::set<Uuid> namedSources;
    for (const auto& o : sequence) namedSources.insert(o.sourceID);
    bool snapping = false;
    if (policy.pictured)
        snapping = true;
    else if (output == Output::separate)
        snapping = options.mode == ClipExportMode::original;
    else
        snapping = options.mode == ClipExportMode::original && !policy.requiresRenderedOutput && namedSources.size() == 1;

    // 6: the placements of the sequence.
    Schedule schedule;
    schedule.mediaPolicy = policy;
    double running = 0;
    std::set<MediaKind> usedKinds;
    std::set<Uuid> usedSources;
    for (const auto& o : sequence) {
        const Source* s = source(o);
        if (!s) return scheduleFailure(ValidationError::missingSource);
        const auto range = o.content.timeRange();
        if (!range) {
            const bool shown = !policy.pictured && s->kind == MediaKind::image && o.displayDuration &&
                               std::isfinite(*o.displayDuration) && *o.displayDuration >= 0 &&
                               fitsOutputTimeline(running, *o.displayDuration);
            if (!shown) return scheduleFailure(ValidationError::invalidRange);
            schedule.placements.push_back({o.id, s->id, std::nullopt, running, *o.displayDuration});
            usedKinds.insert(MediaKind::image);
            running += *o.displayDuration;
            continue;
        }
        if (s->kind != MediaKind::video && s->kind != MediaKind::audio)
            return scheduleFailure(policy.pictured ? ValidationError::soundtrackNeedsMedia : ValidationError::unsupportedSource);
        if (!std::isfinite(range->start) || !std::isfinite(range->end) || !(0 <= range->start && range->start < range->end))
            return scheduleFailure(ValidationError::invalidRange);
        double duration = std::max(0.0, range->end - range->start);
        if (!fitsOutputTimeline(running, duration)) return scheduleFailure(ValidationError::invalidRange);
        usedKinds.insert(s->effectiveKind());
        usedSources.insert(s->id);
        if (snapping) {
            const auto snapped = snappedDurationSeconds(range->start, range->end);
            // Snapping moves each end by at most 1/1200 s, less than half a
            // double's step at the output time limit, so the check above holds.
            if (!snapped || !std::isfinite(*snapped) || !(*snapped > 0))
                return scheduleFailure(ValidationError::invalidRange);
            duration = *snapped;
        }
        schedule.placements.push_back({o.id, s->id, *range, output == Output::separate ? 0.0 : running, duration});
        running += duration;
    }

    // 7
    if (!(running > 0)) return scheduleFailure(ValidationError::invalidRange);

    // 8: strategy and mode.
    if (output == Output::separate) {
        schedule.strategy = Strategy::separate;
        schedule.mode = options.mode;
    } else if (policy.pictured || policy.requiresRenderedOutput) {
        schedule.strategy = policy.pictured ? Strategy::pictured : Strategy::sequential;
        schedule.mode = ClipExportMode::webPlayback;
    } else if (usedSources.size() == 1) {
        schedule.mode = options.mode;
        schedule.strategy = options.mode == ClipExportMode::original ? Strategy::sameSource : Strategy::sequential;
    } else {
        schedule.strategy = Strategy::sequential;
        schedule.mode = ClipExportMode::webPlayback;
    }

    // 9: every still, whatever its role, shows an image source.
    const auto stills = stillOccurrences();
    for (const auto& o : stills) {
        const Source* s = source(o);
        if (!s || s->kind != MediaKind::image) return scheduleFailure(ValidationError::invalidImages);
    }

    // 10: the image timeline.
    if (!policy.pictured) {
        for (const auto& placement : schedule.placements)
            if (!placement.sourceRange) schedule.imagePlacements.push_back(placement);
    } else {
        auto pictured = PicturedMergeSchedule::evenlyDistributed(stillImageURLs(), running);
        const bool authored = std::any_of(stills.begin(), stills.end(), [](const Occurrence& o) { return o.displayDuration.has_value(); });
        if (authored) {
            const auto even = pictured.spans();
            std::vector<double> durations;
            durations.reserve(stills.size());
            double total = 0;
            for (std::size_t i = 0; i < stills.size(); ++i) {
                double d = 0;
                if (stills[i].displayDuration)
                    d = *stills[i].displayDuration;
                else if (i < even.size())
                    d = even[i].end - even[i].start;
                if (!std::isfinite(d) || d < 0 || !fitsOutputTimeline(total, d))
                    return scheduleFailure(ValidationError::invalidRange);
                total += d;
                durations.push_back(d);
            }
            pictured = PicturedMergeSchedule::authored(stillImageURLs(), durations, running);
        }
        const auto spans = pictured.spans();
        for (std::size_t i = 0; i < std::min(stills.size(), spans.size()); ++i)
            schedule.imagePlacements.push_back(
                {stills[i].id, stills[i].sourceID, std::nullopt, spans[i].start, spans[i].end - spans[i].start});
        schedule.picturedSchedule = std::move(pictured);
    }

    // 11-12: container and chapters.
    const bool wholeFiles = std::all_of(sequence.begin(), sequence.end(), [](const Occurrence& o) {
        return o.content.kind == Content::Kind::wholeFile;
    });
    if (output == Output::separate) {
        schedule.container = std::nullopt;
        schedule.chapterPolicy = ChapterPolicy::none;
    } else {
        const bool audioOnly = usedKinds.size() == 1 && usedKinds.count(MediaKind::audio);
        schedule.chapterPolicy = policy.output == OutputMedia::audio && !policy.pictured && wholeFiles && audioOnly
                                     ? chapterPolicy
                                     : ChapterPolicy::none;
        if (policy.fixesOutputTracks)
            schedule.container = policy.output == OutputMedia::video ? Container::mp4 : Container::m4a;
        else
            schedule.container = container(source(sequence.front())->url, schedule.mode);
    }

    // 13-14: transcript policy and sidecar.
    TranscriptPolicy transcript = transcriptPolicy;
    if (transcript == TranscriptPolicy::completeParents && usedSources.empty()) transcript = TranscriptPolicy::selectedSlices;
    schedule.transcriptPolicy = options.writesSidecar ? transcript : TranscriptPolicy::none;
    if (output == Output::separate)
        schedule.requiresSidecarWrite = false;
    else if (transcript == TranscriptPolicy::completeParents)
        schedule.requiresSidecarWrite = true;
    else
        schedule.requiresSidecarWrite = (policy.pictured ? usedSources.size() : referenced.size()) > 1;

    // 15
    schedule.duration = schedule.picturedSchedule ? schedule.picturedSchedule->durationSeconds : running;
    return schedule;
}

}  // namespace tovrin

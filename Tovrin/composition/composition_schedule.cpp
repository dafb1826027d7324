/*
 * Turns a composition into a timed schedule, or into the first reason it cannot be produced.
 * Control runs through a fixed chain of steps: resolve the media policy, check tracks, lay the
 * sequence end to end, then derive strategy, images, container and transcript handling from what
 * the placing found. The steps share one schedule being filled in and one extent that carries the
 * running time and the kinds and sources used, so later steps rely on earlier ones having
 * succeeded. Frame and sample positions are computed afterwards from the stored durations.
 */
#include "Tovrin/composition/composition_schedule.h"

#include "Tovrin/composition/media_time.h"

#include <cmath>

namespace tovrin {

namespace {

using Composition = MediaComposition;
using ValidationError = Composition::ValidationError;

// 2^63: every output time t must keep t × 48000 below it.
constexpr double kInt64Limit = 9223372036854775808.0;

// Checking in samples covers frames as well, because 48,000 per second is the finer of the two
// grids. The limit is about 1.9 × 10¹⁴ seconds. A NaN or infinite end fails the finiteness test.
bool fitsOutputTimeline(double running, double duration) {
    const double end = running + duration;
    return std::isfinite(end) && end * Composition::Schedule::kSamplesPerSecond < kInt64Limit;
}

// The upper bound is exclusive because 2^63 itself does not fit, while -2^63 does. NaN fails both
// comparisons and gives nullopt. The cast drops any fraction, so callers round first.
std::optional<std::int64_t> exactInt64(double value) {
    if (!(value >= -kInt64Limit && value < kInt64Limit)) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

Composition::ScheduleFailure scheduleFailure(ValidationError error) {
    return {error};
}

using Occurrence = Composition::Occurrence;
using Schedule = Composition::Schedule;
using ScheduleFailure = Composition::ScheduleFailure;
using MediaPolicy = Composition::MediaPolicy;
using OutputMedia = Composition::OutputMedia;
using Output = Composition::Output;
using Strategy = Composition::Strategy;

// 3: a probed source that lacks the tracks the output needs.
std::optional<ScheduleFailure> missingTracks(const std::vector<Composition::Source>& referenced,
                                             const MediaPolicy& policy) {
    for (const auto& s : referenced) {
        // Stills have no tracks to check, and an unprobed source gets the benefit of the doubt:
        // its missing tracks are not reported here.
        if (s.kind == MediaKind::image || !s.capabilities) continue;
        if (!s.capabilities->hasVideo && !s.capabilities->hasAudio)
            return ScheduleFailure{ClipExportError::noMedia(clipExportFileName(s.url))};
        // A pictured output takes its sound from the sequence, so a source without audio is
        // refused there even though the output is video.
        if ((policy.output == OutputMedia::audio || policy.pictured) && !s.capabilities->hasAudio)
            return ScheduleFailure{ClipExportError::noAudio(clipExportFileName(s.url))};
    }
    return std::nullopt;
}

// 5: snapping, decided once.
bool snapsToFrames(const Composition& c, const MediaPolicy& policy, const std::vector<Occurrence>& sequence) {
    // Counts the sources of the whole sequence, stills included, unlike the extent's usedSources,
    // which holds time-based ones. One video plus one still therefore counts as two here and is
    // not snapped.
    std::set<Uuid> namedSources;
    for (const auto& o : sequence) namedSources.insert(o.sourceID);
    if (policy.pictured) return true;
    if (c.output == Output::separate) return c.options.mode == ClipExportMode::original;
    return c.options.mode == ClipExportMode::original && !policy.requiresRenderedOutput && namedSources.size() == 1;
}

// What placing the sequence found out besides its placements.
struct SequenceExtent {
    double running = 0;  // the output time after the last placement
    std::set<MediaKind> usedKinds;
    std::set<Uuid> usedSources;  // the time-based sources
};

// 6: the placements of the sequence.
std::optional<ScheduleFailure> placeSequence(const Composition& c, const MediaPolicy& policy,
                                             const std::vector<Occurrence>& sequence, bool snapping,
                                             Schedule& schedule, SequenceExtent& extent) {
    // A reference, so the extent holds the final output time when the loop ends.
    double& running = extent.running;
    for (const auto& o : sequence) {
        const Composition::Source* s = c.source(o);
        if (!s) return scheduleFailure(ValidationError::missingSource);
        const auto range = o.content.timeRange();
        // Without a time range an occurrence is accepted just as a still image in an output that
        // is not pictured, and it must carry its own display duration. Zero is allowed and yields
        // an empty placement that does not move what follows.
        if (!range) {
            const bool shown = !policy.pictured && s->kind == MediaKind::image && o.displayDuration &&
                               std::isfinite(*o.displayDuration) && *o.displayDuration >= 0 &&
                               fitsOutputTimeline(running, *o.displayDuration);
            if (!shown) return scheduleFailure(ValidationError::invalidRange);
            schedule.placements.push_back({o.id, s->id, std::nullopt, running, *o.displayDuration});
            extent.usedKinds.insert(MediaKind::image);
            running += *o.displayDuration;
            continue;
        }
        if (s->kind != MediaKind::video && s->kind != MediaKind::audio)
            return scheduleFailure(policy.pictured ? ValidationError::soundtrackNeedsMedia : ValidationError::unsupportedSource);
        // Rejects NaN, infinite, negative, reversed and empty ranges, so the subtraction below
        // gives a positive length.
        if (!std::isfinite(range->start) || !std::isfinite(range->end) || !(0 <= range->start && range->start < range->end))
            return scheduleFailure(ValidationError::invalidRange);
        double duration = std::max(0.0, range->end - range->start);
        if (!fitsOutputTimeline(running, duration)) return scheduleFailure(ValidationError::invalidRange);
        extent.usedKinds.insert(s->effectiveKind());
        extent.usedSources.insert(s->id);
        if (snapping) {
            const auto snapped = snappedDurationSeconds(range->start, range->end);
            // Snapping moves each end by at most 1/1200 s, less than half a
            // double's step at the output time limit, so the check above holds.
            if (!snapped || !std::isfinite(*snapped) || !(*snapped > 0))
                return scheduleFailure(ValidationError::invalidRange);
            duration = *snapped;
        }
        // Snapping changes the duration alone; the range is stored as authored. Separate outputs
        // each start at zero, yet running still adds up: lengths 5 and 3 get offsets 0 and 0 and
        // leave running at 8.
        schedule.placements.push_back({o.id, s->id, *range, c.output == Output::separate ? 0.0 : running, duration});
        running += duration;
    }
    return std::nullopt;
}

// 8: strategy and mode.
void chooseStrategy(const Composition& c, const MediaPolicy& policy, const std::set<Uuid>& usedSources,
                    Schedule& schedule) {
    // The order of the branches matters. Separate output keeps the chosen mode whatever the policy
    // says, and a policy that needs rendering forces web playback before the number of sources is
    // considered. The last branch takes several time-based sources, and also none at all, as in a
    // sequence of stills.
    if (c.output == Output::separate) {
        schedule.strategy = Strategy::separate;
        schedule.mode = c.options.mode;
    } else if (policy.pictured || policy.requiresRenderedOutput) {
        schedule.strategy = policy.pictured ? Strategy::pictured : Strategy::sequential;
        schedule.mode = ClipExportMode::webPlayback;
    } else if (usedSources.size() == 1) {
        schedule.mode = c.options.mode;
        schedule.strategy = c.options.mode == ClipExportMode::original ? Strategy::sameSource : Strategy::sequential;
    } else {
        schedule.strategy = Strategy::sequential;
        schedule.mode = ClipExportMode::webPlayback;
    }
}

// 10: the image timeline: the shown stills of the sequence, or the stills
// over the sound, spread evenly unless their durations are authored.
std::optional<ScheduleFailure> placeImages(const Composition& c, const MediaPolicy& policy,
                                           const std::vector<Occurrence>& stills, double running, Schedule& schedule) {
    // Stills of an ordinary sequence already have their place on the output timeline, so their
    // placements are copied unchanged. A missing source range is what marks them.
    if (!policy.pictured) {
        for (const auto& placement : schedule.placements)
            if (!placement.sourceRange) schedule.imagePlacements.push_back(placement);
        return std::nullopt;
    }
    auto pictured = PicturedMergeSchedule::evenlyDistributed(c.stillImageURLs(), running);
    // One authored duration is enough to switch the whole image timeline to authored durations.
    const bool authored = std::any_of(stills.begin(), stills.end(), [](const Occurrence& o) { return o.displayDuration.has_value(); });
    if (authored) {
        const auto even = pictured.spans();
        std::vector<double> durations;
        durations.reserve(stills.size());
        double total = 0;
        // Stills without a duration of their own take their share of the even spread. If that
        // spread gives three stills 10 seconds each and the first is authored at 4, the durations
        // are 4, 10 and 10.
        for (std::size_t i = 0; i < stills.size(); ++i) {
            double d = 0;
            if (stills[i].displayDuration)
                d = *stills[i].displayDuration;
            else if (i < even.size())
                d = even[i].end - even[i].start;
            // Checks the authored values, which have not been validated before this point, and
            // their running total against the same limit as the sequence.
            if (!std::isfinite(d) || d < 0 || !fitsOutputTimeline(total, d))
                return scheduleFailure(ValidationError::invalidRange);
            total += d;
            durations.push_back(d);
        }
        pictured = PicturedMergeSchedule::authored(c.stillImageURLs(), durations, running);
    }
    const auto spans = pictured.spans();
    // Pairs stills and spans by index, bounded by the shorter list. Each placement carries the
    // still's own occurrence ID, which the preview uses to find it.
    for (std::size_t i = 0; i < std::min(stills.size(), spans.size()); ++i)
        schedule.imagePlacements.push_back(
            {stills[i].id, stills[i].sourceID, std::nullopt, spans[i].start, spans[i].end - spans[i].start});
    schedule.picturedSchedule = std::move(pictured);
    return std::nullopt;
}

// 11-12: container and chapters.
void chooseContainer(const Composition& c, const MediaPolicy& policy, const std::vector<Occurrence>& sequence,
                     const std::set<MediaKind>& usedKinds, Schedule& schedule) {
    const bool wholeFiles = std::all_of(sequence.begin(), sequence.end(), [](const Occurrence& o) {
        return o.content.kind == Composition::Content::Kind::wholeFile;
    });
    // Must come before the container choice below, since separate outputs have no common container
    // and no chapters.
    if (c.output == Output::separate) {
        schedule.container = std::nullopt;
        schedule.chapterPolicy = Composition::ChapterPolicy::none;
        return;
    }
    // Chapters survive just when the output is audio without pictures, every occurrence is a whole
    // file and every used source is effectively audio. One trimmed range is enough to drop them.
    const bool audioOnly = usedKinds.size() == 1 && usedKinds.count(MediaKind::audio);
    schedule.chapterPolicy = policy.output == OutputMedia::audio && !policy.pictured && wholeFiles && audioOnly
                                 ? c.chapterPolicy
                                 : Composition::ChapterPolicy::none;
    if (policy.fixesOutputTracks)
        schedule.container = policy.output == OutputMedia::video ? Composition::Container::mp4 : Composition::Container::m4a;
    else
        schedule.container = Composition::container(c.source(sequence.front())->url, schedule.mode);
}

// 13-14: transcript policy and sidecar.
void chooseTranscript(const Composition& c, const MediaPolicy& policy, const std::set<Uuid>& usedSources,
                      std::size_t referencedCount, Schedule& schedule) {
    using TranscriptPolicy = Composition::TranscriptPolicy;
    TranscriptPolicy transcript = c.transcriptPolicy;
    // With stills alone there is no time-based parent whose transcript could be complete, so the
    // policy falls back to slices.
    if (transcript == TranscriptPolicy::completeParents && usedSources.empty()) transcript = TranscriptPolicy::selectedSlices;
    // The option clears just the stored policy. The decisions below still use the local value, so
    // completeParents requires a sidecar write in a merged output even when the stored policy is
    // none.
    schedule.transcriptPolicy = c.options.writesSidecar ? transcript : TranscriptPolicy::none;
    if (c.output == Output::separate)
        schedule.requiresSidecarWrite = false;
    else if (transcript == TranscriptPolicy::completeParents)
        schedule.requiresSidecarWrite = true;
    else
        schedule.requiresSidecarWrite = (policy.pictured ? usedSources.size() : referencedCount) > 1;
}

}  // namespace

// The reason holds one of two error types, so once the validation error is ruled out the export
// error can be read directly. The message is chosen the same way.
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
        // The small tolerance absorbs rounding in the sum. Three durations of 0.1 add up to
        // slightly more than 0.3, which at 30 frames gives a hair over 9; without it the ceiling
        // would be 10 instead of 9.
        const auto firstFrame = exactInt64(std::ceil(sum * rate - 1e-9));
        const auto firstSample = exactInt64(std::round(sampleRate * sum));
        // The end of one entry and the start of the next are computed from the same sum, so
        // neighbours meet without gap or overlap and rounding does not build up. Two durations of
        // 0.05 at 30 frames per second get frames 0 to 1 and frame 2, counts 2 and 1.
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
    // The sameSource and separate strategies keep the container they already have. When the policy
    // fixes the tracks, its output decides and hasVideo is ignored.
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
    // Each separate output is its own file, so each duration is laid out alone and starts at frame
    // and sample zero. One duration in gives one entry out, which makes front valid.
    for (double duration : durations) {
        const auto alone = FramePlacement::placements({duration}, kFramesPerSecond, kSamplesPerSecond);
        if (!alone) return std::nullopt;
        result.push_back(alone->front());
    }
    return result;
}

// The order of the checks decides which reason the caller sees when several apply. Missing tracks,
// for example, are reported before an empty sequence.
std::variant<Composition::Schedule, Composition::ScheduleFailure> Composition::schedule() const {
    // 1-2: the policy from the effective kinds of the referenced sources.
    const auto referenced = referencedSources();
    std::set<MediaKind> kinds;
    for (const auto& s : referenced) kinds.insert(s.effectiveKind());
    auto resolved = MediaPolicy::resolve(kinds, behavior, outputMedia, canvas, output == Output::separate);
    if (const auto* error = std::get_if<ValidationError>(&resolved)) return scheduleFailure(*error);
    const MediaPolicy policy = std::get<MediaPolicy>(resolved);

    if (auto failure = missingTracks(referenced, policy)) return *failure;

    // 4
    const auto sequence = sequenceOccurrences();
    // Later steps read the first element of the sequence, so an empty one must stop here.
    if (sequence.empty()) return scheduleFailure(ValidationError::empty);

    const bool snapping = snapsToFrames(*this, policy, sequence);
    Schedule schedule;
    schedule.mediaPolicy = policy;
    SequenceExtent extent;
    if (auto failure = placeSequence(*this, policy, sequence, snapping, schedule, extent)) return *failure;

    // 7
    if (!(extent.running > 0)) return scheduleFailure(ValidationError::invalidRange);

    chooseStrategy(*this, policy, extent.usedSources, schedule);

    // 9: every still, whatever its role, shows an image source.
    const auto stills = stillOccurrences();
    // Must precede placeImages, which puts these occurrences on the image timeline without looking
    // at their source. The test uses the source's plain kind, not its effective kind.
    for (const auto& o : stills) {
        const Source* s = source(o);
        if (!s || s->kind != MediaKind::image) return scheduleFailure(ValidationError::invalidImages);
    }

    // Here running is the length of the sound, over which the stills are spread in a pictured
    // output.
    if (auto failure = placeImages(*this, policy, stills, extent.running, schedule)) return *failure;
    chooseContainer(*this, policy, sequence, extent.usedKinds, schedule);
    chooseTranscript(*this, policy, extent.usedSources, referenced.size(), schedule);

    // 15
    schedule.duration = schedule.picturedSchedule ? schedule.picturedSchedule->durationSeconds : extent.running;
    return schedule;
}

}  // namespace tovrin

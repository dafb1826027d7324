/*
 * Builds a composition from the chosen inputs and answers questions about its sources, order,
 * removals and output policy. The constructor gives files with the same standardized path one
 * shared source and each input its own occurrence; later queries walk the occurrences and reach
 * the file through source(). An occurrence whose source cannot be found is skipped by the queries
 * that need one. For output, MediaPolicy::resolve first turns the kinds present and the user's
 * choices into a policy or an error, and treatment then applies that policy to one kind at a time.
 */
#include "Tovrin/composition/media_composition.h"

#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/standardized_path.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

namespace tovrin {

// There is no default label, which lets a compiler warn when an enumerator is added without a
// text. The empty string at the end is reached just for values outside the listed cases.
std::string MediaComposition::message(ValidationError error) {
    switch (error) {
    case ValidationError::empty:
        return "Select at least one Moment or media file to export.";
    case ValidationError::missingSource:
        return "A selected source is unavailable. Select the media again.";
    case ValidationError::invalidRange:
        return "A selected range is empty or cannot be rendered. Adjust its start and end times.";
    case ValidationError::unsupportedSource:
        return "Choose supported audio or video files to export.";
    case ValidationError::invalidImages:
        return "Images require a composed video output.";
    case ValidationError::soundtrackNeedsMedia:
        return "Select at least one audio file or video with audio to accompany the images.";
    case ValidationError::imagesNeedVideo:
        return "Images need video output. Choose Video or remove the images.";
    }
    return {};
}

// Known capabilities outrank the kind derived earlier: a source classed as video whose
// capabilities say hasVideo is false counts as audio. Images are settled first, so capabilities
// cannot turn a picture into a video.
MediaKind MediaComposition::Source::effectiveKind() const {
    if (kind == MediaKind::image) return MediaKind::image;
    if (capabilities) return capabilities->hasVideo ? MediaKind::video : MediaKind::audio;
    return kind;
}

// Callers should ask here and not read range directly, since for a still that member does not
// describe anything.
std::optional<ClipRange> MediaComposition::Content::timeRange() const {
    if (kind == Kind::still) return std::nullopt;
    return range;
}

// The reference points into this Input and lasts no longer than it does.
const std::string& MediaComposition::Input::url() const {
    if (const auto* timed = std::get_if<Timed>(&value)) return timed->window.mediaURL;
    return std::get<Still>(value).url;
}

MediaComposition::MediaComposition(const std::vector<Input>& inputs, Output output, ClipExportOptions options,
                                   bool forceAsk, std::optional<std::string> query, TranscriptPolicy transcriptPolicy,
                                   ChapterPolicy chapterPolicy)
    : output(output),
      options(options),
      forceAsk(forceAsk),
      query(std::move(query)),
      transcriptPolicy(transcriptPolicy),
      chapterPolicy(chapterPolicy) {
    const bool anyStill = std::any_of(inputs.begin(), inputs.end(),
                                      [](const Input& i) { return std::holds_alternative<Input::Still>(i.value); });
    const bool anyTimed = std::any_of(inputs.begin(), inputs.end(),
                                      [](const Input& i) { return std::holds_alternative<Input::Timed>(i.value); });
    // Must be settled before the loop, which picks the role of each still from it. Two stills and
    // one clip give imagesOverSound; stills alone or clips alone give inOrder.
    behavior = anyStill && anyTimed ? Behavior::imagesOverSound : Behavior::inOrder;

    // Stores positions and not pointers, because sources grows during the loop and may move its
    // elements.
    std::unordered_map<std::string, std::size_t> sourceByPath;
    for (const auto& input : inputs) {
        // sources.size() is the position where a new source will land, and an existing entry keeps
        // its old one. For inputs a, b, a the first two get 0 and 1, and the third finds 0 and
        // adds nothing. The source keeps the URL as it was first spelled.
        const auto [it, added] = sourceByPath.try_emplace(standardizedPath(input.url()), sources.size());
        if (added)
            sources.push_back({Uuid::random(), input.url(), classifyMediaKind(input.url(), std::nullopt, false).kind,
                               std::nullopt});
        Occurrence occurrence;
        occurrence.id = Uuid::random();
        occurrence.sourceID = sources[it->second].id;
        // Counted before the push, so the ordinals run 0, 1, 2 in input order.
        occurrence.openingOrdinal = static_cast<std::int64_t>(openingOccurrences.size());
        if (const auto* timed = std::get_if<Input::Timed>(&input.value)) {
            occurrence.content = timed->wholeFile ? Content::wholeFile(timed->window.range)
                                                  : Content::interval(timed->window.range);
            occurrence.role = Role::sequence;
        } else {
            occurrence.content = Content::still();
            // An image over sound gets no displayDuration, since it does not take a turn in the
            // sequence. In an ordinary sequence a still has no length of its own, so it starts
            // with 5.0.
            if (behavior == Behavior::imagesOverSound) {
                occurrence.role = Role::soundtrackImage;
            } else {
                occurrence.role = Role::sequence;
                occurrence.displayDuration = 5.0;
            }
        }
        openingOccurrences.push_back(occurrence);
    }
    // Copied after the loop so that both lists begin with the same ids; later edits to occurrences
    // then leave the opening list as it was.
    occurrences = openingOccurrences;
}

// Returns a pointer into sources, which adding or removing sources can invalidate, or null when no
// id matches.
const MediaComposition::Source* MediaComposition::source(const Occurrence& occurrence) const {
    for (const auto& s : sources)
        if (s.id == occurrence.sourceID) return &s;
    return nullptr;
}

// Follows the order of first use: occurrences of B, A, B give B, A. Sources that no occurrence
// refers to any longer are left out.
std::vector<MediaComposition::Source> MediaComposition::referencedSources() const {
    std::vector<Source> result;
    std::set<Uuid> seen;
    for (const auto& occurrence : occurrences) {
        const Source* s = source(occurrence);
        if (s && seen.insert(s->id).second) result.push_back(*s);
    }
    return result;
}

// Selects by role, so stills that take a turn in the sequence are included.
std::vector<MediaComposition::Occurrence> MediaComposition::sequenceOccurrences() const {
    std::vector<Occurrence> result;
    std::copy_if(occurrences.begin(), occurrences.end(), std::back_inserter(result),
                 [](const Occurrence& o) { return o.role == Role::sequence; });
    return result;
}

// Selects by content, so a still is included whether it plays in sequence or over a soundtrack.
std::vector<MediaComposition::Occurrence> MediaComposition::stillOccurrences() const {
    std::vector<Occurrence> result;
    std::copy_if(occurrences.begin(), occurrences.end(), std::back_inserter(result),
                 [](const Occurrence& o) { return o.content.kind == Content::Kind::still; });
    return result;
}

std::vector<std::string> MediaComposition::stillImageURLs() const {
    std::vector<std::string> result;
    for (const auto& occurrence : occurrences)
        if (occurrence.content.kind == Content::Kind::still)
            if (const Source* s = source(occurrence)) result.push_back(s->url);
    return result;
}

// Repeats are kept and paths standardized, because CompositionDestination::fits compares this list
// element by element. With images over sound, just the sequence items count.
std::vector<std::string> MediaComposition::orderedSourceURLs() const {
    std::vector<std::string> result;
    for (const auto& occurrence : occurrences) {
        if (behavior == Behavior::imagesOverSound && occurrence.role != Role::sequence) continue;
        if (const Source* s = source(occurrence)) result.push_back(standardizedPath(s->url));
    }
    return result;
}

// Stills in the sequence drop out here because they have no time range.
std::vector<SupercutWindow> MediaComposition::supercutWindows() const {
    std::vector<SupercutWindow> result;
    for (const auto& occurrence : occurrences) {
        if (occurrence.role != Role::sequence) continue;
        const auto range = occurrence.content.timeRange();
        const Source* s = source(occurrence);
        if (range && s) result.push_back({s->url, *range});
    }
    return result;
}

// Refuses ids that match nothing. With images over sound it also refuses a removal that would
// leave a video in the sequence but no soundtrack image. Given one image and one video, removing
// the image is refused while removing both is allowed; with an audio file in place of the video,
// the image may go.
bool MediaComposition::canRemove(const std::set<Uuid>& occurrenceIDs) const {
    const bool matchesAny = std::any_of(occurrences.begin(), occurrences.end(),
                                        [&](const Occurrence& o) { return occurrenceIDs.count(o.id) > 0; });
    if (!matchesAny) return false;
    const bool anyStill = std::any_of(occurrences.begin(), occurrences.end(),
                                      [](const Occurrence& o) { return o.content.kind == Content::Kind::still; });
    if (behavior != Behavior::imagesOverSound || !anyStill) return true;
    bool soundtrackImageRemains = false;
    bool videoRemainsInSequence = false;
    for (const auto& o : occurrences) {
        if (occurrenceIDs.count(o.id)) continue;
        if (o.role == Role::soundtrackImage) soundtrackImageRemains = true;
        if (o.role == Role::sequence)
            if (const Source* s = source(o); s && s->kind == MediaKind::video) videoRemainsInSequence = true;
    }
    return soundtrackImageRemains || !videoRemainsInSequence;
}

// An empty index list counts as valid.
bool MediaComposition::hasValidOffsets(const std::vector<int>& indexSet, const std::vector<Occurrence>& list) {
    return std::all_of(indexSet.begin(), indexSet.end(),
                       [&](int index) { return index >= 0 && static_cast<std::size_t>(index) < list.size(); });
}

// Web playback ignores the extension, so "a.mov" becomes mp4. In other modes "CLIP.MOV" keeps mov,
// an mp3 goes to m4a, and a file that is neither a listed extension nor audio falls back to mov.
MediaComposition::Container MediaComposition::container(const std::string& sourceURL, ClipExportMode mode) {
    if (mode == ClipExportMode::webPlayback)
        return classifyMediaKind(sourceURL, std::nullopt, false).kind == MediaKind::audio ? Container::m4a
                                                                                          : Container::mp4;
    std::string extension(pathExtension(sourceURL));
    // The character is taken as unsigned because std::tolower is undefined for negative values
    // other than EOF, which bytes beyond ASCII can be.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "mov") return Container::mov;
    if (extension == "mp4") return Container::mp4;
    if (extension == "m4v") return Container::m4v;
    // "m4a", "aac", "mp3", "wav", "aiff" and the other audio the classifier names (FLAC, Ogg, Opus, ...).
    if (classifyMediaKind(sourceURL, std::nullopt, false).kind == MediaKind::audio) return Container::m4a;
    return Container::mov;
}

std::variant<MediaComposition::MediaPolicy, MediaComposition::ValidationError> MediaComposition::MediaPolicy::resolve(
    const std::set<MediaKind>& kinds, Behavior behavior, OutputMedia outputMedia, Canvas canvas, bool separate) {
    if (kinds.empty()) return ValidationError::empty;
    const bool image = kinds.count(MediaKind::image) > 0;
    const bool video = kinds.count(MediaKind::video) > 0;
    const bool audio = kinds.count(MediaKind::audio) > 0;
    const bool pictured = behavior == Behavior::imagesOverSound && image;
    const bool otherKind = std::any_of(kinds.begin(), kinds.end(), [](MediaKind k) {
        return k != MediaKind::video && k != MediaKind::audio && k != MediaKind::image;
    });
    // This and the next two checks run in order of precedence, so a set with several problems
    // reports the first one that applies.
    if (otherKind) return pictured ? ValidationError::soundtrackNeedsMedia : ValidationError::unsupportedSource;
    if (separate && image) return ValidationError::invalidImages;
    if (pictured && !audio && !video) return ValidationError::soundtrackNeedsMedia;

    // Counts kinds, not files: ten videos are one kind, a video and an audio file are two.
    const bool several = kinds.size() > 1;
    MediaPolicy policy;
    policy.pictured = pictured;
    policy.canvas = canvas;
    switch (outputMedia) {
    case OutputMedia::video:
        policy.output = OutputMedia::video;
        // Rendering is avoided just for video alone on the automatic canvas. Audio alone still
        // needs it, since a picture has to be made.
        policy.requiresRenderedOutput = image || several || (audio && kinds.size() == 1) || canvas != Canvas::automatic;
        policy.fixesOutputTracks = true;
        break;
    case OutputMedia::audio:
        if (image) return ValidationError::imagesNeedVideo;
        policy.output = OutputMedia::audio;
        policy.requiresRenderedOutput = several || video;
        policy.fixesOutputTracks = true;
        break;
    case OutputMedia::automatic:
        if (pictured) {
            policy.output = OutputMedia::video;
            policy.requiresRenderedOutput = true;
            policy.fixesOutputTracks = true;
        } else {
            policy.output = image || video ? OutputMedia::video : OutputMedia::audio;
            // The canvas matters here for video output alone: {audio} with a fixed canvas needs no
            // rendering, {video} with the same canvas does.
            policy.requiresRenderedOutput =
                image || several || (policy.output == OutputMedia::video && canvas != Canvas::automatic);
            policy.fixesOutputTracks = policy.requiresRenderedOutput;
        }
        break;
    }
    return policy;
}

// Expects the effective kind, so that a video file without a picture is treated as sound. When
// images supply the picture, a video contributes just its sound; otherwise audio within a video
// output plays over black.
MediaComposition::MediaPolicy::Treatment MediaComposition::MediaPolicy::treatment(MediaKind effectiveKind,
                                                                                  const MediaPolicy& policy) {
    if (effectiveKind == MediaKind::image)
        return policy.pictured ? Treatment::soundtrackImage : Treatment::imageWithSilence;
    if (policy.pictured || policy.output == OutputMedia::audio) return Treatment::soundOnly;
    return effectiveKind == MediaKind::video ? Treatment::pictureAndSound : Treatment::soundOnBlack;
}

// The URL comparison is sensitive to order and repeats, so reordering the sequence makes a kept
// destination stop fitting. The stored sourceURLs need the standardized form that
// orderedSourceURLs returns.
bool CompositionDestination::fits(const MediaComposition& composition) const {
    return sourceURLs == composition.orderedSourceURLs() && output == composition.output &&
           forceAsk == composition.forceAsk;
}

}  // namespace tovrin

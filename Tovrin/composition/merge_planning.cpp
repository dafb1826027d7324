/*
 * Turns picked ranges, whole files and stills into ordered composition inputs, sorts them into an
 * intent, and words the review's title and output name. The intent is fixed when a review is built
 * and picks its transcript and chapter policies. The composition stays editable, so the texts are
 * worked out again from its current occurrences and windows on each call. File kinds are judged
 * from the path through one helper, which classification and the texts share.
 */
#include "Tovrin/composition/merge_planning.h"

#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/standardized_path.h"
#include "TovrinInteractionTypes/tovrin_action_titles.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace tovrin {

namespace {

using Composition = MediaComposition;
using Input = Composition::Input;

MediaKind kindByExtension(const std::string& path) {
    return classifyMediaKind(path, std::nullopt, false).kind;
}

// The count, a space and the singular or plural.
std::string counted(std::size_t count, const char* one, const char* many) {
    // Only a count of exactly 1 takes the singular, so 0 reads "0 Videos".
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Occurrences in any role but sequence are passed over, so an interval elsewhere does not make a
// merge count as trimmed.
bool anySequenceOccurrence(const Composition& c, bool (*test)(const Composition::Occurrence&)) {
    return std::any_of(c.occurrences.begin(), c.occurrences.end(), [test](const Composition::Occurrence& o) {
        return o.role == Composition::Role::sequence && test(o);
    });
}

bool isInterval(const Composition::Occurrence& o) {
    return o.content.kind == Composition::Content::Kind::interval;
}

bool isCopy(const Composition::Occurrence& o) {
    return o.copyOrdinal > 0;
}

}  // namespace

// Works in two passes: the first gathers the inputs of each standardised path, the second emits
// them path by path. With order {b} and ranges for a then b, the result holds all of b's ranges,
// then a's.
std::vector<Input> mergeSelectionInputs(const std::vector<SourceClipRanges>& clipRanges,
                                        const std::vector<std::string>& stills, const std::vector<std::string>& order,
                                        const std::vector<SupercutWindow>& wholeFiles) {
    std::unordered_map<std::string, std::vector<Input>> byKey;
    for (const auto& entry : clipRanges) {
        // Entries that spell one path differently share a list, so their ranges add up here, while
        // each input keeps the spelling it came with.
        auto& list = byKey[standardizedPath(entry.mediaURL)];
        for (const auto& range : entry.ranges) list.push_back(Input::timed({entry.mediaURL, range}));
    }
    // Assignment, not appending, is what lets a whole file replace its ranges. Stills must come
    // after this loop to win over both.
    for (const auto& window : wholeFiles) byKey[standardizedPath(window.mediaURL)] = {Input::timed(window, true)};
    for (const auto& url : stills) byKey[standardizedPath(url)] = {Input::still(url)};

    std::vector<Input> result;
    std::unordered_set<std::string> emitted;
    const auto emitURL = [&](const std::string& url) {
        auto key = standardizedPath(url);
        // The first mention of a path settles its position. Later mentions, from the order or from
        // the three lists, add nothing, so no input is emitted twice.
        if (!emitted.insert(key).second) return;
        const auto it = byKey.find(key);
        if (it != byKey.end()) result.insert(result.end(), it->second.begin(), it->second.end());
    };
    for (const auto& url : order) emitURL(url);
    for (const auto& entry : clipRanges) emitURL(entry.mediaURL);
    for (const auto& window : wholeFiles) emitURL(window.mediaURL);
    for (const auto& url : stills) emitURL(url);
    return result;
}

// One timed input that is not a whole file decides the result at once, whatever the others are.
// Otherwise the set of kinds decides: video and image give completeSoundtrack, while video and
// audio without images, or images alone, fall through to completeMedia.
SupercutIntent classifySupercutIntent(const std::vector<Input>& inputs) {
    if (inputs.empty()) return SupercutIntent::selectedMoments;
    std::set<MediaKind> kinds;
    for (const auto& input : inputs) {
        if (const auto* timed = std::get_if<Input::Timed>(&input.value); timed && !timed->wholeFile)
            return SupercutIntent::selectedMoments;
        kinds.insert(kindByExtension(input.url()));
    }
    if (kinds == std::set{MediaKind::video}) return SupercutIntent::completeVideos;
    if (kinds == std::set{MediaKind::audio}) return SupercutIntent::completeAudio;
    if (kinds.count(MediaKind::image) && (kinds.count(MediaKind::video) || kinds.count(MediaKind::audio)))
        return SupercutIntent::completeSoundtrack;
    return SupercutIntent::completeMedia;
}

PendingMergeReview::PendingMergeReview(const std::vector<Input>& inputs, const ClipExportOptions& options,
                                       std::optional<std::string> query, bool forceAsk, SupercutIntent intent)
    : m_id(Uuid::random()), m_intent(intent) {
    // Selected moments and soundtracks take the transcript slices; the other three intents take
    // complete parents. Whole-file chapters go to completeAudio and completeMedia only, so
    // completeVideos gets complete parents without chapters.
    const bool slices = intent == SupercutIntent::selectedMoments || intent == SupercutIntent::completeSoundtrack;
    const bool chapters = intent == SupercutIntent::completeAudio || intent == SupercutIntent::completeMedia;
    composition = Composition(inputs, Composition::Output::composed, options, forceAsk, std::move(query),
                              slices ? Composition::TranscriptPolicy::selectedSlices
                                     : Composition::TranscriptPolicy::completeParents,
                              chapters ? Composition::ChapterPolicy::wholeAudioFiles : Composition::ChapterPolicy::none);
}

bool PendingMergeReview::includesVideo() const {
    const auto windows = composition.supercutWindows();
    return std::any_of(windows.begin(), windows.end(),
                       [](const SupercutWindow& w) { return kindByExtension(w.mediaURL) == MediaKind::video; });
}

// The intent keeps what the merge was at the start, so an interval found in the sequence now must
// come from a later state of the composition. For selectedMoments ranges are normal and never
// count as trimming.
bool PendingMergeReview::isTrimmedCompleteMerge() const {
    return m_intent != SupercutIntent::selectedMoments && anySequenceOccurrence(composition, isInterval);
}

std::optional<std::string> PendingMergeReview::combinedOutputName() const {
    const auto windows = composition.supercutWindows();
    // A trimmed piece or a copy means the windows no longer stand one for one for whole files, so
    // the name counts entries instead: three videos with one trimmed give "Combined Videos [3
    // entries]".
    const bool edited = isTrimmedCompleteMerge() || anySequenceOccurrence(composition, isCopy);
    const std::string entries = " [" + std::to_string(windows.size()) + " entries]";
    switch (m_intent) {
    case SupercutIntent::completeVideos: {
        if (edited) return "Combined Videos" + entries;
        // Distinct standardised paths are counted here, not windows.
        std::set<std::string> files;
        for (const auto& w : windows) files.insert(standardizedPath(w.mediaURL));
        return "Combined Videos [" + std::to_string(files.size()) + " videos]";
    }
    case SupercutIntent::completeAudio:
        if (edited) return "Combined Audio" + entries;
        return "Combined Audio [" + counted(windows.size(), "file", "files") + "]";
    case SupercutIntent::completeMedia:
        return "Combined Media [" + counted(composition.occurrences.size(), "entry", "entries") + "]";
    case SupercutIntent::selectedMoments:
    case SupercutIntent::completeSoundtrack:
        break;
    }
    return std::nullopt;
}

std::string PendingMergeReview::title() const {
    const std::size_t images = composition.stillImageURLs().size();
    const auto windows = composition.supercutWindows();
    const std::size_t n = windows.size();
    // In-order merges with images, or of mixed media, count every occurrence and return early, so
    // images are not named a second time by the shared title helper below.
    if (composition.behavior == Composition::Behavior::inOrder &&
        (images > 0 || m_intent == SupercutIntent::completeMedia))
        return "Merge " + counted(composition.occurrences.size(), "Entry", "Entries");

    std::string phrase;
    if (isTrimmedCompleteMerge()) {
        phrase = counted(n, "Entry", "Entries");
    } else {
        switch (m_intent) {
        case SupercutIntent::selectedMoments:
            phrase = counted(n, "Moment", "Moments");
            break;
        case SupercutIntent::completeVideos:
            phrase = counted(n, "Video", "Videos");
            break;
        case SupercutIntent::completeAudio:
            phrase = counted(n, "Audio File", "Audio Files");
            break;
        case SupercutIntent::completeSoundtrack: {
            const bool allVideo = std::all_of(windows.begin(), windows.end(), [](const SupercutWindow& w) {
                return kindByExtension(w.mediaURL) == MediaKind::video;
            });
            // Must be tested before allVideo, which is also true for an empty list; without
            // windows the phrase is therefore "0 Audio Files". The last branch needs a video and
            // another kind, hence at least two windows and a fixed plural.
            if (!includesVideo())
                phrase = counted(n, "Audio File", "Audio Files");
            else if (allVideo)
                phrase = counted(n, "Video", "Videos");
            else
                phrase = std::to_string(n) + " Sound Sources";
            break;
        }
        case SupercutIntent::completeMedia:
            phrase = std::to_string(n) + " Entries";
            break;
        }
    }
    return mergeActionTitle(phrase, static_cast<std::int64_t>(images));
}

}  // namespace tovrin

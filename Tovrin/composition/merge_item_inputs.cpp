/*
 * Turns a file selection into composition inputs, or into the first error that rules it out.
 * mergeInputsFromItems first has mergeSelectionMix check and classify the items, then builds one
 * input per item in selection order. Timed items need a usable duration by then;
 * itemsMissingDuration applies the same test, so it tells beforehand which items would be refused.
 */
#include "Tovrin/composition/merge_item_inputs.h"

#include <cmath>
#include <set>

namespace tovrin {

std::string MergeSelectionError::message() const {
    switch (kind) {
    case Kind::emptySelection: return "Select at least one video, audio file, or image to arrange.";
    case Kind::containsFolders: return "Select files only; folders cannot be merged.";
    case Kind::unsupportedKinds:
        return "Select videos, audio files, or images; documents and other files cannot be merged.";
    case Kind::imagesNeedSound: return "Select at least one audio file or video with audio to accompany the images.";
    case Kind::unreadableDuration:
        return "Tovrin could not read the length of " + name + ". Check that it plays, then try again.";
    }
    return {};
}

const char* mergeSelectionMixName(MergeSelectionMix mix) {
    switch (mix) {
    case MergeSelectionMix::videosOnly: return "videosOnly";
    case MergeSelectionMix::audioOnly: return "audioOnly";
    case MergeSelectionMix::imagesWithSound: return "imagesWithSound";
    case MergeSelectionMix::mixed: return "mixed";
    }
    return "mixed";
}

// Rejects an absent, NaN, infinite, zero or negative length, so a whole-file range built from an
// accepted one is finite and not empty.
bool isUsableMediaDuration(const std::optional<double>& seconds) {
    return seconds && std::isfinite(*seconds) && *seconds > 0;
}

std::variant<MergeSelectionMix, MergeSelectionError> mergeSelectionMix(const std::vector<FileItem>& items) {
    using Kind = MergeSelectionError::Kind;
    if (items.empty()) return MergeSelectionError{Kind::emptySelection};
    // A separate pass over all items, so a folder anywhere wins over an unsupported kind: a
    // document followed by a folder reports containsFolders.
    for (const FileItem& item : items)
        if (item.isDirectory) return MergeSelectionError{Kind::containsFolders};
    // A set, so repeated kinds count once and the order of the items does not affect the mix.
    std::set<MediaKind> kinds;
    for (const FileItem& item : items) {
        if (item.mediaKind != MediaKind::video && item.mediaKind != MediaKind::audio &&
            item.mediaKind != MediaKind::image)
            return MergeSelectionError{Kind::unsupportedKinds};
        kinds.insert(item.mediaKind);
    }
    if (kinds == std::set{MediaKind::video}) return MergeSelectionMix::videosOnly;
    if (kinds == std::set{MediaKind::audio}) return MergeSelectionMix::audioOnly;
    // Judged by kind alone, without looking at tracks: an image with a video counts as sound here,
    // and so does an image with both video and audio.
    if (kinds.contains(MediaKind::image) && (kinds.contains(MediaKind::video) || kinds.contains(MediaKind::audio)))
        return MergeSelectionMix::imagesWithSound;
    // What is left is video with audio, or images alone.
    return MergeSelectionMix::mixed;
}

std::variant<MergeItemInputs, MergeSelectionError> mergeInputsFromItems(const std::vector<FileItem>& items) {
    auto mix = mergeSelectionMix(items);
    if (const auto* error = std::get_if<MergeSelectionError>(&mix)) return *error;
    MergeItemInputs planned{{}, std::get<MergeSelectionMix>(mix)};
    for (const FileItem& item : items) {
        if (item.mediaKind == MediaKind::image) {
            planned.inputs.push_back(MediaComposition::Input::still(item.url.string()));
            continue;
        }
        // Must come before the duration is dereferenced below. The first unusable item ends the
        // whole conversion, and the inputs planned so far are discarded.
        if (!isUsableMediaDuration(item.durationSeconds))
            return MergeSelectionError{MergeSelectionError::Kind::unreadableDuration, item.displayName};
        planned.inputs.push_back(
            MediaComposition::Input::timed({item.url.string(), {0, *item.durationSeconds}}, /*wholeFile=*/true));
    }
    return planned;
}

std::vector<FileItem> itemsMissingDuration(const std::vector<FileItem>& items) {
    std::vector<FileItem> missing;
    for (const FileItem& item : items)
        if ((item.mediaKind == MediaKind::video || item.mediaKind == MediaKind::audio) &&
            !isUsableMediaDuration(item.durationSeconds))
            missing.push_back(item);
    return missing;
}

// Stills are skipped, so positions can differ from those in inputs: still, timed, timed gives two
// windows, the first from input 1.
std::vector<SupercutWindow> timedSupercutWindows(const std::vector<MediaComposition::Input>& inputs) {
    std::vector<SupercutWindow> windows;
    for (const auto& input : inputs)
        if (const auto* timed = std::get_if<MediaComposition::Input::Timed>(&input.value)) windows.push_back(timed->window);
    return windows;
}

}  // namespace tovrin

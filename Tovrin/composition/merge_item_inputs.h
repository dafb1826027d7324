#pragma once
// Whole files the user picked in a listing, checked for a merge and turned
// into composition inputs: what kind of merge they make, why they cannot be
// merged, and which of them still need their length read.
//
//   auto mix = mergeSelectionMix(items);          // MergeSelectionMix::videosOnly, or a MergeSelectionError
//   auto planned = mergeInputsFromItems(items);   // the inputs in item order with the mix, or the error
//   if (const auto* error = std::get_if<MergeSelectionError>(&planned)) show(error->message());
//   itemsMissingDuration(items);                  // the videos and audio files to measure first
//
// Pure functions of their arguments; any thread.

#include "Tovrin/composition/media_composition.h"
#include "Tovrin/files/file_item.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tovrin {

// Why a selection cannot be merged.
struct MergeSelectionError {
    enum class Kind {
        emptySelection = 1,
        containsFolders,
        // A file that is neither video, audio nor image.
        unsupportedKinds,
        // Images with nothing to play under them; the checks below never give
        // it, callers that need a sound track do.
        imagesNeedSound,
        // A video or audio file without a usable length; name is its display name.
        unreadableDuration,
    };
    Kind kind = Kind::emptySelection;
    std::string name = {};

    // The text the user reads.
    std::string message() const;

    friend bool operator==(const MergeSelectionError&, const MergeSelectionError&) = default;
};

// The kind of merge an acceptable selection makes, tested in this order.
enum class MergeSelectionMix {
    videosOnly = 1,
    audioOnly,
    // Images with at least one video or audio file.
    imagesWithSound,
    // Videos with audio files and no images, or images alone.
    mixed,
};

// "videosOnly", "audioOnly", "imagesWithSound", "mixed".
const char* mergeSelectionMixName(MergeSelectionMix mix);

// A length a merge can use: present, finite and greater than 0.
bool isUsableMediaDuration(const std::optional<double>& seconds);

// Empty selection, then any folder, then any kind but video, audio and
// image are refused; otherwise the mix.
std::variant<MergeSelectionMix, MergeSelectionError> mergeSelectionMix(const std::vector<FileItem>& items);

struct MergeItemInputs {
    std::vector<MediaComposition::Input> inputs;  // one per item, in item order
    MergeSelectionMix mix = MergeSelectionMix::mixed;
    friend bool operator==(const MergeItemInputs&, const MergeItemInputs&) = default;
};

// The mix's refusal unchanged; else images become stills of their URL and
// videos and audio files timed inputs from 0 to their length, marked whole.
// The first video or audio file without a usable length refuses the whole
// selection with unreadableDuration naming it.
std::variant<MergeItemInputs, MergeSelectionError> mergeInputsFromItems(const std::vector<FileItem>& items);

// The video and audio items without a usable length, in order; other kinds never.
std::vector<FileItem> itemsMissingDuration(const std::vector<FileItem>& items);

// The window of each timed input, in order; stills contribute nothing.
std::vector<SupercutWindow> timedSupercutWindows(const std::vector<MediaComposition::Input>& inputs);

}  // namespace tovrin

#pragma once
// What a clip export is asked for: the options, the ranges it cuts, the
// failures it shows the user, and the one rule that pads, clamps and joins
// ranges of a file.
//
//   auto kept = normalizedClipRanges({{12, 15}, {10, 12.2}}, 0.5, 30);  // {9.5, 15.5}
//   ClipExportError::noAudio("Talk.mov").description();                  // "Talk.mov has no audio to merge."
//
// Plain values; everything here is pure and may run on any thread.

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

enum class ClipExportMode {
    webPlayback = 1,
    original,
};

inline constexpr json::EnumNames<ClipExportMode, 2> kClipExportModeNames{{
    {ClipExportMode::webPlayback, "webPlayback"},
    {ClipExportMode::original, "original"},
}};

struct ClipExportOptions {
    ClipExportMode mode = ClipExportMode::webPlayback;
    double paddingSeconds = 0;
    // A transcript sidecar is written beside outputs.
    bool writesSidecar = false;
    bool stripsIdentifyingMetadata = false;

    friend bool operator==(const ClipExportOptions&, const ClipExportOptions&) = default;
};

// Seconds within a media file.
struct ClipRange {
    double start = 0;
    double end = 0;

    friend bool operator==(const ClipRange&, const ClipRange&) = default;
};

// One media file with several ranges, in the producer's order: what a merge
// cuts and what the Moments playlist plays.
struct SourceClipRanges {
    std::string mediaURL;  // a file path
    std::vector<ClipRange> ranges;

    friend bool operator==(const SourceClipRanges&, const SourceClipRanges&) = default;
};

// A failure of an export, with the sentence shown to the user.
struct ClipExportError {
    enum class Case {
        imageUnreadable = 1,
        noAudio,
        noMedia,
        sessionUnavailable,
        unsupportedContainer,
    };

    Case kind = Case::sessionUnavailable;
    // The file's last path component; empty for the cases without one.
    std::string fileName;

    static ClipExportError imageUnreadable(std::string fileName);
    static ClipExportError noAudio(std::string fileName);
    static ClipExportError noMedia(std::string fileName);
    static ClipExportError sessionUnavailable();
    static ClipExportError unsupportedContainer();

    std::string description() const;

    friend bool operator==(const ClipExportError&, const ClipExportError&) = default;
};

inline constexpr json::EnumNames<ClipExportError::Case, 5> kClipExportErrorCaseNames{{
    {ClipExportError::Case::imageUnreadable, "imageUnreadable"},
    {ClipExportError::Case::noAudio, "noAudio"},
    {ClipExportError::Case::noMedia, "noMedia"},
    {ClipExportError::Case::sessionUnavailable, "sessionUnavailable"},
    {ClipExportError::Case::unsupportedContainer, "unsupportedContainer"},
}};

// The name an error shows for a file path: its last component, a trailing
// separator ignored ("/a/Talk.mov/" gives "Talk.mov").
std::string clipExportFileName(std::string_view path);

// Sorts by start (stable), pads each range by paddingSeconds, clamps it below
// at 0 and, when durationSeconds > 0, above at the duration; drops a range
// that is then empty or inverted and joins one that starts at or before the
// end of the range kept before it. Never fails.
std::vector<ClipRange> normalizedClipRanges(std::vector<ClipRange> ranges, double paddingSeconds, double durationSeconds);

}  // namespace tovrin

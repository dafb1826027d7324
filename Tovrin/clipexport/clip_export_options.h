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

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QSettings;

namespace tovrin {

enum class ClipExportMode {
    webPlayback = 1,
    original,
};

// The case names, for the developers' test forms and tools. What is stored
// (user defaults, transcript origins) is clipExportModeRawValue.
inline constexpr json::EnumNames<ClipExportMode, 2> kClipExportModeNames{{
    {ClipExportMode::webPlayback, "webPlayback"},
    {ClipExportMode::original, "original"},
}};

// Every case in declaration order, for pickers.
inline constexpr std::array<ClipExportMode, 2> kAllClipExportModes{ClipExportMode::webPlayback, ClipExportMode::original};

// The stored form: "webPlayback", and "fast" for original (what earlier
// releases wrote, so every reader keeps it).
const char* clipExportModeRawValue(ClipExportMode mode);
// The exact raw value's case; nullopt for any other text ("original" too).
std::optional<ClipExportMode> clipExportModeFromRawValue(std::string_view raw);
// How a stored text reads: "precise" (an older value) and anything that is
// not a raw value read as webPlayback.
ClipExportMode clipExportModeFromStored(std::string_view stored);
// "Web Playback", "Original (lossless, for editing)".
const char* clipExportModeTitle(ClipExportMode mode);

inline constexpr const char* kClipExportModeKey = "preferences.clipExport.mode";
inline constexpr const char* kClipExportPaddingSecondsKey = "preferences.clipExport.paddingSeconds";
inline constexpr const char* kClipExportWritesSidecarKey = "preferences.clipExport.writesSidecar";
inline constexpr const char* kClipExportStripsIdentifyingMetadataKey = "preferences.clipExport.stripsIdentifyingMetadata";

struct ClipExportOptions {
    ClipExportMode mode = ClipExportMode::webPlayback;
    double paddingSeconds = 0;
    // A transcript sidecar is written beside outputs.
    bool writesSidecar = false;
    bool stripsIdentifyingMetadata = false;

    // The options stored in the user defaults; an absent key gives its
    // default (webPlayback, 0.5 s, sidecar on, stripping on), a present one
    // is kept as stored (a padding of 0 or a false stays). Never fails.
    static ClipExportOptions load(const QSettings& defaults);
    // Writes all four keys, in the order of the fields. Never fails.
    void save(QSettings& defaults) const;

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

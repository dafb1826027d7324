/*
 * Holds the export options' stored form, the user-facing error sentences and the arithmetic on
 * clip ranges. load and save share the same four keys, and the mode travels as text through the
 * raw-value functions, so a change to one direction needs the same change in the other. The range
 * and file-name functions work on their arguments alone and touch no settings.
 */
#include "Tovrin/clipexport/clip_export_options.h"

#include "Tovrin/core/stored_preference.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace tovrin {

// These texts are what save writes and clipExportModeFromRawValue must read back; changing one
// makes stored choices read as webPlayback.
const char* clipExportModeRawValue(ClipExportMode mode) {
    return mode == ClipExportMode::original ? "fast" : "webPlayback";
}

std::optional<ClipExportMode> clipExportModeFromRawValue(std::string_view raw) {
    if (raw == "webPlayback") return ClipExportMode::webPlayback;
    if (raw == "fast") return ClipExportMode::original;
    return std::nullopt;
}

// A stored "original" is a case name, not a raw value, so it ends up as webPlayback; only "fast"
// gives original.
ClipExportMode clipExportModeFromStored(std::string_view stored) {
    if (stored == "precise") return ClipExportMode::webPlayback;
    return clipExportModeFromRawValue(stored).value_or(ClipExportMode::webPlayback);
}

const char* clipExportModeTitle(ClipExportMode mode) {
    return mode == ClipExportMode::original ? "Original (lossless, for editing)" : "Web Playback";
}

ClipExportOptions ClipExportOptions::load(const QSettings& defaults) {
    // These are the values for absent keys. They differ from a default-constructed
    // ClipExportOptions, which has no padding and both flags off.
    ClipExportOptions options{ClipExportMode::webPlayback, 0.5, true, true};
    // Asking for presence first keeps a stored 0 or false distinct from a key that was never
    // written.
    const auto present = [&](const char* key) { return defaults.contains(QString::fromLatin1(key)); };
    if (present(kClipExportModeKey))
        options.mode = clipExportModeFromStored(defaults.value(QString::fromLatin1(kClipExportModeKey)).toString().toStdString());
    // A present key that does not read as its type counts as 0 or false, as
    // the store converts it; it never falls back to the default.
    if (present(kClipExportPaddingSecondsKey)) options.paddingSeconds = storedDouble(defaults, kClipExportPaddingSecondsKey).value_or(0);
    if (present(kClipExportWritesSidecarKey)) options.writesSidecar = storedBoolean(defaults, kClipExportWritesSidecarKey).value_or(false);
    if (present(kClipExportStripsIdentifyingMetadataKey))
        options.stripsIdentifyingMetadata = storedBoolean(defaults, kClipExportStripsIdentifyingMetadataKey).value_or(false);
    return options;
}

// Once this has run all four keys are present, so load no longer applies its own defaults to them.
void ClipExportOptions::save(QSettings& defaults) const {
    defaults.setValue(QString::fromLatin1(kClipExportModeKey), QString::fromLatin1(clipExportModeRawValue(mode)));
    defaults.setValue(QString::fromLatin1(kClipExportPaddingSecondsKey), paddingSeconds);
    defaults.setValue(QString::fromLatin1(kClipExportWritesSidecarKey), writesSidecar);
    defaults.setValue(QString::fromLatin1(kClipExportStripsIdentifyingMetadataKey), stripsIdentifyingMetadata);
}

ClipExportError ClipExportError::imageUnreadable(std::string fileName) {
    return {Case::imageUnreadable, std::move(fileName)};
}

ClipExportError ClipExportError::noAudio(std::string fileName) {
    return {Case::noAudio, std::move(fileName)};
}

ClipExportError ClipExportError::noMedia(std::string fileName) {
    return {Case::noMedia, std::move(fileName)};
}

ClipExportError ClipExportError::sessionUnavailable() {
    return {Case::sessionUnavailable, {}};
}

ClipExportError ClipExportError::unsupportedContainer() {
    return {Case::unsupportedContainer, {}};
}

// The last two sentences leave fileName out, so a name set on a sessionUnavailable error, as
// ClipExportFailure::protectedSource does, does not show here.
std::string ClipExportError::description() const {
    switch (kind) {
    case Case::imageUnreadable:
        return "Tovrin couldn\u2019t read the image " + fileName + ". Remove it from the merge and try again.";
    case Case::noAudio:
        return fileName + " has no audio to merge.";
    case Case::noMedia:
        return fileName + " has no readable video or audio to merge.";
    case Case::sessionUnavailable:
        return "The Moment export session could not be created for this file.";
    case Case::unsupportedContainer:
        return "This file\u2019s format can\u2019t be written losslessly to its container.";
    }
    // Reached only if kind holds a value outside the named cases, as each of them returns above.
    return {};
}

std::string clipExportFileName(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    // The size test keeps "/" as its own name, where the substring after the slash would be empty;
    // "//" is trimmed to the same. A bare "Talk.mov" or an empty path has no slash and comes back
    // whole.
    if (slash == std::string_view::npos || path.size() == 1) return std::string(path);
    return std::string(path.substr(slash + 1));
}

// One pass over the sorted ranges is enough: the same padding is taken from every start, so lower
// never decreases and a new range can only touch the last one kept.
std::vector<ClipRange> normalizedClipRanges(std::vector<ClipRange> ranges, double paddingSeconds, double durationSeconds) {
    // A NaN start sorts last (and is dropped below), so the order stays a strict weak one.
    std::stable_sort(ranges.begin(), ranges.end(), [](const ClipRange& a, const ClipRange& b) {
        if (std::isnan(a.start)) return false;
        return std::isnan(b.start) || a.start < b.start;
    });
    std::vector<ClipRange> kept;
    for (const auto& range : ranges) {
        double lower = range.start - paddingSeconds;
        if (lower <= 0) lower = 0;
        // An end before the start counts as the start: {10, 8} padded by 0.5 becomes {9.5, 10.5},
        // while with no padding it is empty and is dropped.
        double upper = std::max(range.start, range.end) + paddingSeconds;
        // A duration of 0 or less means no upper limit. With a duration of 30 and padding 0.5,
        // {31, 33} gets lower 30.5 and upper 30, so it is dropped below.
        if (durationSeconds > 0) upper = std::min(upper, durationSeconds);
        // Written as a negation so that a NaN end drops the range.
        if (!(lower < upper)) continue;
        // Touching ranges join too: unpadded {1, 2} and {2, 3} become {1, 3}. Taking the larger
        // end matters when one range lies inside another: {0, 10} followed by {2, 3} must still
        // end at 10.
        if (!kept.empty() && lower <= kept.back().end)
            kept.back().end = std::max(kept.back().end, upper);
        else
            kept.push_back({lower, upper});
    }
    return kept;
}

}  // namespace tovrin

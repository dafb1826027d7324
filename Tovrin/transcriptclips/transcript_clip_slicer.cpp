/*
 * Derives transcripts for exported output and time ranges for selections from existing transcript
 * segments. A merged output first goes through the completeness checks and reaches
 * inheritedTranscript when they all pass; that function can also be called directly and accepts
 * windows without a transcript. On the selection side, selectionSpans takes its ranges from
 * rangesForSegments and then gathers the text for each, so the spans match the clip ranges made
 * from the same arguments.
 */
#include "Tovrin/transcriptclips/transcript_clip_slicer.h"

#include "Tovrin/transcriptclips/clip_export_naming.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace tovrin::TranscriptClipSlicer {
namespace {

// The cast to unsigned char is required: tolower is undefined for negative values other than EOF,
// which a plain char can hold.
std::string lowercasedAscii(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A negative duration gives an end equal to the start, not one before it.
double segmentEnd(const TranscriptSegment& segment) {
    return std::max(segment.startSeconds, segment.startSeconds + segment.durationSeconds);
}

}  // namespace

std::string missingTranscriptsReason(std::size_t windowsWithoutTranscript) {
    return "No inherited transcript was created because " + std::to_string(windowsWithoutTranscript) + " source " +
           (windowsWithoutTranscript == 1 ? "video has" : "videos have") + " no canonical transcript.";
}

TranscriptDocument inheritedTranscript(const std::vector<SupercutSidecarWindow>& windows, const std::string& outputPath,
                                       const ClipExportOptions& options, const std::optional<std::string>& query) {
    TranscriptDocument result;
    std::vector<ClipOriginEntry> origin;
    origin.reserve(windows.size());
    std::string fullText;
    // The position on the output's time line where the current window begins.
    double t = 0;
    for (const auto& window : windows) {
        // A given offset replaces the running sum, and later windows without one continue from it.
        if (window.outputOffset) t = *window.outputOffset;
        const double a = window.range.start;
        const double b = window.range.end;
        if (window.source) {
            const TranscriptDocument& source = *window.source;
            // The first non-empty engine and language in window order win; the defaults are filled
            // in after the loop.
            if (result.engine.empty()) result.engine = source.engine;
            if (result.languageCode.empty()) result.languageCode = source.languageCode;
            for (const auto& segment : source.segments) {
                const double s = segment.startSeconds;
                const double e = segmentEnd(segment);
                // Both tests are strict, so a segment that merely touches an edge of the window is
                // left out.
                if (!(a < e && s < b)) continue;
                const double clippedStart = std::max(s, a);
                const double length = std::min(e, b) - clippedStart;
                TranscriptSegment taken;
                taken.index = static_cast<std::int64_t>(result.segments.size());
                // For a window of 10 to 20 placed at 5, a segment of 8 to 12 is clipped to 10 to
                // 12 and lands at 5 with length 2. Its text is taken whole even when its time is
                // clipped.
                taken.startSeconds = t + clippedStart - a;
                taken.durationSeconds = length > 0 ? length : 0;
                taken.confidence = segment.confidence;
                taken.text = segment.text;
                // Must run before the push_back below, as an empty list means no separator is due.
                if (!result.segments.empty()) fullText.push_back(' ');
                fullText += segment.text;
                result.segments.push_back(std::move(taken));
            }
        }
        ClipOriginEntry entry;
        entry.sourcePath = window.sourcePath;
        if (window.source) entry.sourceAssetID = window.source->assetID;
        entry.sourceStart = a;
        entry.sourceEnd = b;
        entry.clipOffset = t;
        origin.push_back(std::move(entry));
        // Moves on by the given output duration when there is one, else by the range's length. A
        // reversed range adds nothing, so t does not run backwards.
        if (window.outputDuration)
            t += *window.outputDuration;
        else if (b - a > 0)
            t += b - a;
    }
    result.schemaVersion = 4;
    if (result.engine.empty()) result.engine = "unknown";
    result.sourceURL = outputPath;
    if (result.languageCode.empty()) result.languageCode = "und";
    result.createdAt = std::chrono::system_clock::now();
    // After the loop t is the end of the last window on the output.
    result.durationSeconds = t;
    result.processingSeconds = 0;
    result.fullText = std::move(fullText);
    result.assetID = Uuid::random().string();
    result.origin = std::move(origin);
    result.originContext = ClipOriginContext{clipExportModeRawValue(options.mode), options.paddingSeconds, query};
    return result;
}

CompleteSupercutInheritance completeSupercutInheritance(const std::vector<SupercutSidecarWindow>& windows,
                                                        const std::string& outputPath, const ClipExportOptions& options) {
    const auto missing = static_cast<std::size_t>(
        std::count_if(windows.begin(), windows.end(), [](const auto& window) { return !window.source; }));
    // Must come first: the loops below dereference each window's source without a check.
    if (missing > 0) return CompleteSupercutInheritance::unavailable(missingTranscriptsReason(missing));
    for (const auto& window : windows) {
        const TranscriptDocument& source = *window.source;
        const bool complete = !source.completion || source.completion->state == TranscriptCompletion::State::complete;
        // A source with no completion record counts as complete. With a duration of 60, a window
        // ending at 61 passes and one at 61.5 does not. The negated comparison also rejects NaN.
        if (!complete || !(window.range.end <= source.durationSeconds + 1))
            return CompleteSupercutInheritance::unavailable(kIncompleteTranscriptReason);
    }
    std::set<std::string> languages;
    for (const auto& window : windows) {
        std::string code = lowercasedAscii(window.source->languageCode);
        // Unknown languages are left out, so "EN", "en" and "und" together count as one language
        // and pass.
        if (!code.empty() && code != "und") languages.insert(std::move(code));
    }
    if (languages.size() > 1) return CompleteSupercutInheritance::unavailable(kIncompatibleLanguagesReason);
    return CompleteSupercutInheritance::document(inheritedTranscript(windows, outputPath, options));
}

std::vector<ClipRange> rangesForSegments(const std::vector<TranscriptSegment>& segments,
                                         const std::set<std::int64_t>& selectedIndexes, double paddingSeconds,
                                         double mediaDurationSeconds) {
    std::vector<ClipRange> ranges;
    for (const auto& segment : segments)
        if (selectedIndexes.count(segment.index)) ranges.push_back({segment.startSeconds, segmentEnd(segment)});
    // Padding can join neighbours, so fewer ranges than selected segments may come back.
    return paddedRanges(std::move(ranges), paddingSeconds, mediaDurationSeconds);
}

std::vector<ClipSelectionSpan> selectionSpans(const std::vector<TranscriptSegment>& segments,
                                              const std::set<std::int64_t>& selectedIndexes, double paddingSeconds,
                                              double mediaDurationSeconds) {
    // Counts the requested indexes, not the segments found for them.
    if (selectedIndexes.size() < 2) return {};
    std::vector<const TranscriptSegment*> selected;
    for (const auto& segment : segments)
        if (selectedIndexes.count(segment.index)) selected.push_back(&segment);
    std::vector<ClipSelectionSpan> spans;
    for (const auto& range : rangesForSegments(segments, selectedIndexes, paddingSeconds, mediaDurationSeconds)) {
        std::string text;
        bool any = false;
        for (const TranscriptSegment* each : selected) {
            const TranscriptSegment& segment = *each;
            // Tested against the padded and joined range, so one span can collect several
            // segments, in transcript order.
            if (range.start < segment.startSeconds + segment.durationSeconds && segment.startSeconds < range.end) {
                // The flag, unlike a test for empty text, still puts a space after a first segment
                // whose text is empty.
                if (any) text.push_back(' ');
                text += segment.text;
                any = true;
            }
        }
        spans.push_back({range, ClipExportNaming::firstCharacters(text, kSelectionSpanTextCharacters)});
    }
    return spans;
}

}  // namespace TranscriptClipSlicer

/*
 * Describes each transcript export format by title and file extension, and builds the export
 * action's title from the former.
 */
#include "TovrinInteractionTypes/transcript_export_format.h"

namespace tovrin {

std::string title(TranscriptExportFormat value) {
    switch (value) {
    case TranscriptExportFormat::srt:
        return "SubRip Subtitles (.srt)";
    case TranscriptExportFormat::webVTT:
        return "WebVTT Captions (.vtt)";
    case TranscriptExportFormat::json:
        return "Transcript JSON (.json)";
    }
    return {};
}

// The extension has no leading dot: webVTT gives "vtt", while its title shows "(.vtt)". Keep the
// two in step when changing either.
std::string fileExtension(TranscriptExportFormat value) {
    switch (value) {
    case TranscriptExportFormat::srt:
        return "srt";
    case TranscriptExportFormat::webVTT:
        return "vtt";
    case TranscriptExportFormat::json:
        return "json";
    }
    return {};
}

// For json this reads "Export as Transcript JSON (.json)".
std::string exportActionTitle(TranscriptExportFormat value) { return "Export as " + title(value); }

}  // namespace tovrin

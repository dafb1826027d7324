/*
 * Holds the catalogue of outside actions as one constant table, and translates what a file
 * parameter accepts into media kinds.
 */
#include "Tovrin/shell/intent_parameters.h"

namespace tovrin {

// An empty result means no restriction, not that nothing is accepted, so test for it before
// filtering by the list.
std::vector<MediaKind> acceptedMediaKinds(IntentAcceptedItems accepted) {
    if (accepted == IntentAcceptedItems::audioVisual) return {MediaKind::audio, MediaKind::video};
    return {};
}

const std::vector<IntentAction>& intentActions() {
    // Built on the first call, which the language makes thread-safe. The titles are views of
    // string literals; text assembled at run time would dangle here. As a default value, {} means
    // none, whereas false is a real default.
    static const std::vector<IntentAction> actions{
        {"TranscribeOnceIntent",
         false,
         {{"files", IntentValueType::files, "Files", {}, IntentAcceptedItems::audioVisual},
          {"replaceExisting", IntentValueType::boolean, "Replace Existing Transcripts", false, std::nullopt}},
         "Transcribe Once",
         "Transcribes audio or video files once, without turning on transcription for their folders. Existing "
         "transcripts are kept unless you choose to replace them."},
        {"GetTranscriptIntent",
         false,
         {{"file", IntentValueType::file, "File", {}, IntentAcceptedItems::audioVisual},
          {"format", IntentValueType::transcriptFormat, "Format", TranscriptIntentFormat::plainText, std::nullopt}},
         "Get Transcript",
         "Returns the saved transcript of an audio or video file as text. It never starts transcription."},
        {"OpenInTovrinIntent",
         true,
         {{"target", IntentValueType::file, "File or Folder", {}, IntentAcceptedItems::anyPath}},
         "Open in Tovrin",
         "Opens a file or folder in Tovrin."},
    };
    return actions;
}

}  // namespace tovrin

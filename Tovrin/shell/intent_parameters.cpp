#include "Tovrin/shell/intent_parameters.h"

namespace tovrin {

std::vector<MediaKind> acceptedMediaKinds(IntentAcceptedItems accepted) {
    if (accepted == IntentAcceptedItems::audioVisual) return {MediaKind::audio, MediaKind::video};
    return {};
}

const std::vector<IntentAction>& intentActions() {
    static const std::vector<IntentAction> actions{
        {"TranscribeOnceIntent",
         false,
         {{"files", IntentValueType::files, "Files", {}, IntentAcceptedItems::audioVisual},
          {"replaceExisting", IntentValueType::boolean, "Replace Existing Transcripts", false, std::nullopt}}},
        {"GetTranscriptIntent",
         false,
         {{"file", IntentValueType::file, "File", {}, IntentAcceptedItems::audioVisual},
          {"format", IntentValueType::transcriptFormat, "Format", TranscriptIntentFormat::plainText, std::nullopt}}},
        {"OpenInTovrinIntent",
         true,
         {{"target", IntentValueType::file, "File or Folder", {}, IntentAcceptedItems::anyPath}}},
    };
    return actions;
}

}  // namespace tovrin

#pragma once
// The parameters of the three outside actions ("Transcribe Once", "Get
// Transcript", "Open in Tovrin") as plain data: what the command-line verbs
// take, under which titles, with which defaults and which items they accept.
// The actions' bodies live with external entry. Pure, any thread.
//
//   for (const auto& action : intentActions())
//       for (const auto& parameter : action.parameters) std::cout << parameter.title;  // "Files", ...

#include "Tovrin/externalopen/transcript_intent_format.h"
#include "Tovrin/files/media_kind.h"
#include "TovrinInteractionTypes/choice_enumeration.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tovrin {

enum class IntentValueType {
    files = 1,         // a list of files
    file,              // one file (or folder, as accepted)
    boolean,
    transcriptFormat,  // a TranscriptIntentFormat
};

template <>
struct ChoiceEnumerationTraits<IntentValueType> {
    static constexpr std::array<std::pair<IntentValueType, const char*>, 4> names{{
        {IntentValueType::files, "files"},
        {IntentValueType::file, "file"},
        {IntentValueType::boolean, "boolean"},
        {IntentValueType::transcriptFormat, "transcriptFormat"},
    }};
};

// What a file parameter takes: audio and video files only, or any path
// (a file of any kind or a folder).
enum class IntentAcceptedItems { audioVisual = 1, anyPath };

template <>
struct ChoiceEnumerationTraits<IntentAcceptedItems> {
    static constexpr std::array<std::pair<IntentAcceptedItems, const char*>, 2> names{{
        {IntentAcceptedItems::audioVisual, "audioVisual"},
        {IntentAcceptedItems::anyPath, "anyPath"},
    }};
};

// The media kinds audio-visual items are: audio and video. Empty for any path.
std::vector<MediaKind> acceptedMediaKinds(IntentAcceptedItems accepted);

struct IntentParameter {
    std::string_view property;  // "files"
    IntentValueType valueType;
    std::string_view title;  // "Files"
    // None, or false, or plainText.
    std::variant<std::monostate, bool, TranscriptIntentFormat> defaultValue;
    // For file parameters; none for the others.
    std::optional<IntentAcceptedItems> accepted;
};

struct IntentAction {
    std::string_view type;  // "TranscribeOnceIntent"
    bool opensApplicationWhenRun = false;
    std::vector<IntentParameter> parameters;
    std::string_view title;        // "Transcribe Once"
    std::string_view description;  // what the action does, in a sentence or two
};

// The three actions in their order, each with its parameters in order.
const std::vector<IntentAction>& intentActions();

}  // namespace tovrin

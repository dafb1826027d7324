/*
 * Holds the fixed table of shortcuts and joins it with the intent actions into one JSON catalogue.
 * intentCatalogJson walks the actions, turns each parameter into a row through parameterJson, and
 * looks up the action's shortcut by its type name. Optional parts start as null and are filled in
 * only when they apply.
 */
#include "Tovrin/shell/app_shortcuts.h"

#include "Tovrin/files/media_kind.h"

#include <algorithm>

namespace tovrin {

namespace {

// Adds no space of its own, so each literal must end with one: "Open in " becomes "Open in
// ${applicationName}".
std::string phrase(const char* literal) { return std::string(literal) + kApplicationNamePhraseToken; }

// Tries the alternatives that have a JSON form in turn; a default holding neither a bool nor a
// format is written as null.
Json defaultJson(const IntentParameter& parameter) {
    if (const bool* flag = std::get_if<bool>(&parameter.defaultValue)) return *flag;
    if (const auto* format = std::get_if<TranscriptIntentFormat>(&parameter.defaultValue)) return *format;
    return nullptr;
}

Json parameterJson(const IntentParameter& parameter) {
    Json row{{"property", std::string(parameter.property)},
             {"valueType", parameter.valueType},
             {"title", std::string(parameter.title)},
             {"default", defaultJson(parameter)},
             {"accepted", nullptr}};
    // The key is present either way: it stays null for a parameter without an accepted set, and
    // otherwise lists both the items and the media kinds they expand to.
    if (parameter.accepted) {
        Json kinds = Json::array();
        for (MediaKind kind : acceptedMediaKinds(*parameter.accepted)) kinds.push_back(mediaKindName(kind));
        row["accepted"] = {{"items", *parameter.accepted}, {"mediaKinds", kinds}};
    }
    // Only format parameters get these extra keys. One loop fills both arrays, so the entry at a
    // given index in "cases" is the "rawValue" at the same index in "formats".
    if (parameter.valueType == IntentValueType::transcriptFormat) {
        Json cases = Json::array();
        Json formats = Json::array();
        for (TranscriptIntentFormat format : allCases<TranscriptIntentFormat>()) {
            cases.push_back(format);
            formats.push_back({{"rawValue", format}, {"displayName", transcriptIntentFormatDisplayName(format)}});
        }
        row["cases"] = cases;
        row["formats"] = formats;
        row["typeDisplayName"] = kTranscriptIntentFormatTypeDisplayName;
    }
    return row;
}

}  // namespace

const std::vector<AppShortcut>& tovrinAppShortcuts() {
    // Built on the first call and shared afterwards, so the returned reference stays valid for
    // callers. The string_view fields point at literals; text from a temporary string would leave
    // them dangling.
    static const std::vector<AppShortcut> shortcuts{
        {"TranscribeOnceIntent",
         {phrase("Transcribe with "), phrase("Transcribe files once with ")},
         "Transcribe Once",
         "waveform"},
        {"GetTranscriptIntent", {phrase("Get a transcript from ")}, "Get Transcript", "text.quote"},
        {"OpenInTovrinIntent", {phrase("Open in ")}, "Open in Tovrin", "macwindow"},
    };
    return shortcuts;
}

Json intentCatalogJson() {
    Json actions = Json::array();
    for (const IntentAction& action : intentActions()) {
        Json parameters = Json::array();
        for (const IntentParameter& parameter : action.parameters) parameters.push_back(parameterJson(parameter));
        Json row{{"type", std::string(action.type)},
                 {"title", std::string(action.title)},
                 {"description", std::string(action.description)},
                 {"opensApplicationWhenRun", action.opensApplicationWhenRun},
                 {"parameters", parameters},
                 {"shortcut", nullptr}};
        const auto& shortcuts = tovrinAppShortcuts();
        // The match is on the exact type text, so renaming an action in only one of the two tables
        // leaves its "shortcut" null without any error.
        const auto shortcut = std::find_if(shortcuts.begin(), shortcuts.end(),
                                           [&](const AppShortcut& s) { return s.intentType == action.type; });
        if (shortcut != shortcuts.end())
            row["shortcut"] = {{"phrases", shortcut->phrases},
                               {"shortTitle", std::string(shortcut->shortTitle)},
                               {"systemImageName", std::string(shortcut->systemImageName)}};
        actions.push_back(std::move(row));
    }
    return {{"applicationNameToken", kApplicationNamePhraseToken}, {"actions", actions}};
}

}  // namespace tovrin

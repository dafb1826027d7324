#pragma once
// The shortcuts of the three outside actions (phrases, short titles, symbol
// names), in their fixed order, and the catalogue `tovrin --list-actions`
// prints: each action's title, description, parameters with their titles,
// defaults and accepted items, the formats with their display names, and
// its shortcut. Nothing on this system reads the phrases: they stay data.
// Each phrase is its literal text followed by the application-name token,
// which a reader replaces by the application's name.
//
//   for (const auto& shortcut : tovrinAppShortcuts()) shortcut.phrases;  // {"Transcribe with ${applicationName}", ...}
//   std::puts(json::encodePretty(intentCatalogJson()).c_str());
//
// Pure, any thread.

#include "Tovrin/shell/intent_parameters.h"

#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

inline constexpr const char* kApplicationNamePhraseToken = "${applicationName}";

struct AppShortcut {
    std::string_view intentType;  // "TranscribeOnceIntent"
    std::vector<std::string> phrases;
    std::string_view shortTitle;
    std::string_view systemImageName;
};

const std::vector<AppShortcut>& tovrinAppShortcuts();

// {"applicationNameToken": "${applicationName}", "actions": [{"type", "title", "description",
//  "opensApplicationWhenRun", "parameters": [...], "shortcut": {"phrases", "shortTitle", "systemImageName"}}]}
Json intentCatalogJson();

}  // namespace tovrin

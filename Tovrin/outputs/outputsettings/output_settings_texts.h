#pragma once
// What the Output panel and the inspector's output card say about a rule,
// as pure functions of the rule and its type.
//
//   destinationHelp(OutputRuleMode::askEveryTime, OutputType::clip)
//       // "Show a save dialog whenever new moments are created"
//   cardDestinationLine({OutputRuleMode::fixedFolder, "/home/u/Exports"}, "/home/u")   // "~/Exports"
//   cardReloadKey("/home/u/Media", 3)                                                 // "/home/u/Media|3"
//
// Any thread.

#include "Tovrin/outputs/destination/output_destination_service.h"
#include "Tovrin/outputs/output_rule.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tovrin {

inline constexpr const char* kNoFolderChosen = "No folder chosen";
inline constexpr const char* kChooseFolderButtonTitle = "Choose\u2026";
inline constexpr const char* kDestinationPickerTitle = "Destination";
inline constexpr const char* kDefaultDestinationsHeading = "Default Destinations";
inline constexpr const char* kAfterSavingHeading = "After Saving";
inline constexpr const char* kRevealAfterSavingTitle = "Show in file manager after saving";
inline constexpr const char* kRevealAfterSavingDetail = "Saved files also appear as clickable links in the viewer.";
inline constexpr const char* kRevealAfterSavingHelp =
    "Automatically show each newly saved snapshot, Moment, or transcript export in the file manager";
inline constexpr const char* kOutputSettingsClosingText =
    "Folder-specific destinations override these defaults. Select a folder in the browser and use Output in the "
    "Inspector. Alt-click when saving to choose a destination once. Transcript files always stay beside their media; "
    "these settings apply only to exported copies.";

inline constexpr const char* kClearRulesTitle = "Clear Rules";
inline constexpr const char* kClearRulesHelp = "Remove this folder\u2019s custom rules; app defaults apply again";
inline constexpr const char* kCustomBadge = "Custom";
inline constexpr const char* kAppDefaultBadge = "App default";
inline constexpr const char* kOutputLocationName = "Output Location";
inline constexpr const char* kUseAppDefaultItem = "Use App Default";
inline constexpr const char* kNextToSourceItem = "Next to Source Media";
inline constexpr const char* kCustomFolderItem = "Custom Folder\u2026";
inline constexpr const char* kAllTypesItem = "Set All Types to This Folder\u2026";
inline constexpr const char* kAllTypesChooserMessage = "Choose where all output from this folder is saved.";

// The type's title in lower case, as sentences use it ("merged moments").
std::string lowerTitle(OutputType type);

// The app-wide rule of the type, nextToSource without a folder when it has none.
OutputRule appRuleFor(const OutputRules& rules, OutputType type);

// The panel's row: the picker's help, the second line (only for a fixed
// folder: its path, else kNoFolderChosen), the Choose… button's help and
// the chooser's message.
std::string destinationHelp(OutputRuleMode mode, OutputType type);
std::optional<std::string> settingsRowSecondLine(const OutputRule& rule);
std::string chooseFolderHelp(OutputType type);
std::string appFolderChooserMessage(OutputType type);

// The card's row: the destination line of the effective rule (a fixed
// folder with the home folder written "~" at a component boundary), the
// badge, the menu's help and the Custom Folder… chooser's message.
std::string cardDestinationLine(const OutputRule& effective, const std::filesystem::path& home);
std::string cardBadge(bool hasFolderRule);
std::string cardMenuHelp(OutputType type);
std::string cardFolderChooserMessage(OutputType type);
// The key the card's load follows: the folder's path, "|", the revision.
std::string cardReloadKey(const std::string& folderPath, std::uint64_t revision);

}  // namespace tovrin

/*
 * Builds the labels, help sentences and chooser messages for output destinations, as pure
 * functions with no shared state. Sentences that name a type get it through lowerTitle, so the
 * wording stays the same between the settings rows and the cards. A rule without a folder path is
 * legal even in fixedFolder mode: both lines that show the path then fall back to kNoFolderChosen.
 */
#include "Tovrin/outputs/outputsettings/output_settings_texts.h"

#include "Tovrin/files/folder_path_chain.h"

#include <QString>

namespace tovrin {

std::string lowerTitle(OutputType type) {
    // The titles are ASCII today; QString keeps a translated one right.
    return QString::fromUtf8(title(type).data(), static_cast<qsizetype>(title(type).size())).toLower().toStdString();
}

OutputRule appRuleFor(const OutputRules& rules, OutputType type) {
    const auto it = rules.find(type);
    // A type without an entry gets a default rule by value; the map is const, so a lookup cannot
    // add one.
    return it == rules.end() ? OutputRule{} : it->second;
}

std::string destinationHelp(OutputRuleMode mode, OutputType type) {
    const std::string t = lowerTitle(type);
    switch (mode) {
    case OutputRuleMode::nextToSource: return "Save new " + t + " in the same folder as their source media";
    case OutputRuleMode::fixedFolder: return "Save new " + t + " in the selected fixed folder";
    case OutputRuleMode::askEveryTime: return "Show a save dialog whenever new " + t + " are created";
    }
    // Reached only by a mode that matches none of the cases above; the help is then empty.
    return {};
}

std::optional<std::string> settingsRowSecondLine(const OutputRule& rule) {
    // No value means no second line at all, which differs from a fixed folder that still lacks a
    // path.
    if (rule.mode != OutputRuleMode::fixedFolder) return std::nullopt;
    return rule.folderPath.value_or(kNoFolderChosen);
}

std::string chooseFolderHelp(OutputType type) {
    return "Choose the fixed folder where new " + lowerTitle(type) + " will be saved";
}

std::string appFolderChooserMessage(OutputType type) { return "Choose the folder where " + lowerTitle(type) + " are saved."; }

std::string cardDestinationLine(const OutputRule& effective, const std::filesystem::path& home) {
    switch (effective.mode) {
    case OutputRuleMode::nextToSource: return kNextToSourceItem;
    case OutputRuleMode::fixedFolder:
        // Unlike settingsRowSecondLine, which gives the path as stored, this shortens the home
        // folder.
        return effective.folderPath ? FolderPathChain::abbreviatingHome(*effective.folderPath, home) : kNoFolderChosen;
    case OutputRuleMode::askEveryTime: return std::string(title(OutputRuleMode::askEveryTime));
    }
    return {};
}

std::string cardBadge(bool hasFolderRule) { return hasFolderRule ? kCustomBadge : kAppDefaultBadge; }

std::string cardMenuHelp(OutputType type) { return "Change where " + lowerTitle(type) + " from this folder are saved"; }

std::string cardFolderChooserMessage(OutputType type) {
    return "Choose where " + lowerTitle(type) + " from this folder are saved.";
}

std::string cardReloadKey(const std::string& folderPath, std::uint64_t revision) {
    // A new revision changes the key for an unchanged folder: "/a|3" becomes "/a|4".
    return folderPath + "|" + std::to_string(revision);
}

}  // namespace tovrin

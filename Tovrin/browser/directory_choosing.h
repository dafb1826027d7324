#pragma once
// Asking the user for a folder: where to move files, and which folder or
// drive to read again after access was lost. The application state asks
// through this interface and never shows a dialog itself, so the confined
// automation configuration can answer without one.
//
//   ConfinedDirectoryChooser chooser{"/tmp/root/Moved"};
//   chooser.chooseMoveDestination({"/tmp/root/a.mov"})   -> "/tmp/root/Moved"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

class DirectoryChoosing {
public:
    virtual ~DirectoryChoosing() = default;
    // Absent when the user cancelled or there is nothing to move.
    virtual std::optional<std::filesystem::path> chooseMoveDestination(
        const std::vector<std::filesystem::path>& sources) = 0;
    // Absent when the user cancelled.
    virtual std::optional<std::filesystem::path> chooseAccessRestoration(
        const std::optional<std::filesystem::path>& suggestedFolder) = 0;
    // A folder to browse in place of a location that failed, starting in
    // `startFolder`; absent as above. By default the access restoration's.
    virtual std::optional<std::filesystem::path> chooseFolderToBrowse(const std::filesystem::path& startFolder) {
        return chooseAccessRestoration(startFolder);
    }
    // A folder to give intelligence capabilities; absent when the user
    // cancelled or this chooser offers none (the default).
    virtual std::optional<std::filesystem::path> chooseIntelligenceFolder() { return std::nullopt; }
    // The saved folder chosen again, starting in `startFolder`; absent as above.
    virtual std::optional<std::filesystem::path> chooseIntelligenceReconnection(const std::filesystem::path& startFolder) {
        (void)startFolder;
        return std::nullopt;
    }
    // A folder outputs are saved into (folders may be made in the dialog),
    // asked for with the message; absent as above.
    virtual std::optional<std::filesystem::path> chooseOutputFolder(const std::string& message) {
        (void)message;
        return std::nullopt;
    }
};

// Every move goes to one folder; access is never restored. Shows nothing.
class ConfinedDirectoryChooser final : public DirectoryChoosing {
public:
    explicit ConfinedDirectoryChooser(std::filesystem::path destinationURL)
        : m_destinationURL(std::move(destinationURL)) {}

    const std::filesystem::path& destinationURL() const { return m_destinationURL; }
    std::optional<std::filesystem::path> chooseMoveDestination(
        const std::vector<std::filesystem::path>& sources) override;
    std::optional<std::filesystem::path> chooseAccessRestoration(
        const std::optional<std::filesystem::path>& suggestedFolder) override;

private:
    std::filesystem::path m_destinationURL;
};

// The texts a folder dialog shows. sources must not be empty.
std::string moveDestinationMessage(const std::vector<std::filesystem::path>& sources);
inline constexpr const char* kMoveDestinationPrompt = "Move";
inline constexpr const char* kAccessRestorationMessage =
    "Select the folder or drive again to restore Tovrin\u2019s access.";
inline constexpr const char* kAccessRestorationPrompt = "Restore Access";
inline constexpr const char* kFolderToBrowseMessage = "Choose a folder to browse.";
inline constexpr const char* kFolderToBrowsePrompt = "Choose";
inline constexpr const char* kIntelligenceFolderMessage =
    "Choose a folder, then turn on Transcription, Visual Search, or both.";
inline constexpr const char* kIntelligenceFolderPrompt = "Choose";
inline constexpr const char* kIntelligenceReconnectionMessage =
    "Choose the saved folder on the correct volume. Tovrin keeps existing media, transcripts, and derived search data "
    "unchanged; a replacement volume will not inherit them.";
inline constexpr const char* kIntelligenceReconnectionPrompt = "Reconnect";
inline constexpr const char* kOutputFolderPrompt = "Use Folder";

}  // namespace tovrin

/*
 * Answers folder questions from one fixed destination, and words the request a move dialog shows.
 */
#include "Tovrin/browser/directory_choosing.h"

namespace tovrin {

std::optional<std::filesystem::path> ConfinedDirectoryChooser::chooseMoveDestination(
    const std::vector<std::filesystem::path>& sources) {
    if (sources.empty()) return std::nullopt;
    return m_destinationURL;
}

std::optional<std::filesystem::path> ConfinedDirectoryChooser::chooseAccessRestoration(
    const std::optional<std::filesystem::path>&) {
    return std::nullopt;
}

// One source is named by its last path component, so "/tmp/root/a.mov" appears as "a.mov"; three
// sources appear as "3 selected files".
std::string moveDestinationMessage(const std::vector<std::filesystem::path>& sources) {
    if (sources.size() == 1)
        return "Choose where to move \u201C" + sources.front().filename().string() +
               "\u201D. Its transcript moves with it.";
    return "Choose where to move " + std::to_string(sources.size()) +
           " selected files. Their transcripts move with them.";
}

}  // namespace tovrin

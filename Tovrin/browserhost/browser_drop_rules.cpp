/*
 * Decides whether dropped files may go to a folder and words the pending drop.
 * browserDropOperation first picks copy or move, then puts that choice to
 * isRefusedDropDestination, since one of the refusals applies to moves alone.
 */
#include "Tovrin/browserhost/browser_drop_rules.h"

#include "Tovrin/files/standardized_path.h"

#include <system_error>

namespace tovrin {

bool isRefusedDropDestination(const std::vector<std::filesystem::path>& files, const std::filesystem::path& destination,
                              LibraryDropOperation operation) {
    // Without this return an empty drag would leave allAlreadyThere true and a move would be
    // refused on no evidence.
    if (files.empty()) return false;
    const std::string target = resolvedPath(destination);
    bool allAlreadyThere = true;
    for (const auto& file : files) {
        const std::string dragged = resolvedPath(file);
        if (target == dragged) return true;
        // Selects the overload that does not throw; a file that cannot be examined counts as no
        // directory and goes on to the parent check.
        std::error_code error;
        // A copy or move into its own descendant never ends well (a copy
        // would keep finding what it just wrote).
        if (std::filesystem::is_directory(file, error) && pathLiesAt(target, dragged)) return true;
        if (parentDirectoryPath(dragged) != target) allAlreadyThere = false;
    }
    // Moving /a/x and /b/y to /a is allowed, since y is not there yet; moving x alone is refused,
    // while copying it passes.
    return operation == LibraryDropOperation::move && allAlreadyThere;
}

std::optional<LibraryDropOperation> browserDropOperation(const BrowserDragInfo& drag,
                                                         const std::filesystem::path& destination,
                                                         const VolumeFactsProvider& volumes) {
    const auto operation = chooseLibraryDropOperation(drag.files, destination, drag.allowed, drag.modifiers, volumes);
    if (!operation || isRefusedDropDestination(drag.files, destination, *operation)) return std::nullopt;
    return operation;
}

std::string browserDropFeedbackText(LibraryDropOperation operation, const std::filesystem::path& destination) {
    std::string name = destination.filename().string();
    if (name.empty()) {
        // "/Media/Clips/" names Clips; only the root keeps its whole path.
        name = std::filesystem::path(standardizedPath(destination.string())).filename().string();
        if (name.empty()) name = destination.string();
    }
    return std::string(operation == LibraryDropOperation::move ? "Move" : "Copy") + " to " + name;
}

}  // namespace tovrin

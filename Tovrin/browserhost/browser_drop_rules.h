#pragma once
// Which operation a drop of files into the browser does, whether its
// destination is refused, and how the pending drop is described.
//
//   BrowserDragInfo drag{dropFileURLs(*event->mimeData()), event->possibleActions(), event->modifiers()};
//   auto op = browserDropOperation(drag, destination, volumes);  // none: refused
//   state.setBrowserDropFeedback(op ? std::optional(browserDropFeedbackText(*op, destination)) : std::nullopt);
//
// Pure apart from the file-system reads of the volume and link checks; main thread.

#include "Tovrin/browser/library_drop_operation.h"

#include <Qt>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

// What a drag offers: its local file URLs in drag order, what its source
// allows, and the keys held.
struct BrowserDragInfo {
    std::vector<std::filesystem::path> files;
    Qt::DropActions allowed = Qt::IgnoreAction;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// A destination no operation may go to: a dragged item itself, a folder
// inside a dragged folder (links resolved), or, for a move, the folder every
// dragged item already sits in.
bool isRefusedDropDestination(const std::vector<std::filesystem::path>& files, const std::filesystem::path& destination,
                              LibraryDropOperation operation);

// Ctrl copies and Shift moves where the source allows it; else a file from
// another volume copies and the destination's own volume moves. None without
// files, when the source allows neither, or at a refused destination.
std::optional<LibraryDropOperation> browserDropOperation(const BrowserDragInfo& drag,
                                                         const std::filesystem::path& destination,
                                                         const VolumeFactsProvider& volumes);

// "Move to Clips", "Copy to /": the destination's last component, its whole
// path when that is empty.
std::string browserDropFeedbackText(LibraryDropOperation operation, const std::filesystem::path& destination);

}  // namespace tovrin

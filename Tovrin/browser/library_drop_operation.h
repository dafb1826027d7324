#pragma once
// What a drop of files onto a library folder does, and the facts it is chosen
// from: the drag's local file URLs, the volumes involved, the keys held and
// what the drag's source allows. QtCore only; the drop view lives in the UI.
//
//   auto urls = dropFileURLs(*event->mimeData());
//   auto op = chooseLibraryDropOperation(urls, folder, event->possibleActions(), modifiers, volumes);

#include "Tovrin/volumes/volumes.h"

#include <QMimeData>
#include <Qt>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tovrin {

enum class LibraryDropOperation { copy = 1, move };

const char* rawValue(LibraryDropOperation operation);  // "copy", "move"
std::optional<LibraryDropOperation> libraryDropOperationFromRaw(std::string_view raw);
Qt::DropAction dropAction(LibraryDropOperation operation);

// The drag's file URLs that name local files, standardised, in drag order.
std::vector<std::filesystem::path> dropFileURLs(const QMimeData& data);

// The mount point holding the file (links resolved). Without one: the
// removable-media folder the path lies in ("/media/<user>/<name>",
// "/run/media/<user>/<name>", "/mnt/<name>"), else "/".
std::filesystem::path fileVolumeKey(const std::filesystem::path& file, const VolumeFactsProvider& volumes);

// Drag operations in the drag log, in Qt's numbering: copy 1, move 2, link 4
// (other flags dropped). A drop's result is one action of the set.
std::uint64_t dropActionsMask(Qt::DropActions allowed);

// Ctrl asks for a copy and Shift for a move when the source allows it;
// otherwise a file from another volume is copied and files of the
// destination's volume are moved. Absent without files or when the source
// allows neither.
std::optional<LibraryDropOperation> chooseLibraryDropOperation(const std::vector<std::filesystem::path>& files,
                                                               const std::filesystem::path& destination,
                                                               Qt::DropActions allowed,
                                                               Qt::KeyboardModifiers modifiers,
                                                               const VolumeFactsProvider& volumes);

}  // namespace tovrin

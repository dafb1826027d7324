/*
 * Decides whether dropped files are copied or moved, and converts that choice to text and to Qt's
 * action. chooseLibraryDropOperation looks at the held keys first and compares volumes only when
 * they settle nothing. The volumes are compared as paths from fileVolumeKey, which passes both
 * files and mount points through resolved so that they have one form.
 */
#include "Tovrin/browser/library_drop_operation.h"

#include "Tovrin/files/standardized_path.h"

#include <QUrl>

#include <system_error>

namespace tovrin {
namespace {

std::filesystem::path resolved(const std::filesystem::path& path) {
    std::error_code error;
    // weakly_canonical follows links in the part of the path that exists and keeps the rest, so a
    // path that does not exist yet still gets a result. On an error the standardised path is used
    // with its links unfollowed.
    auto canonical = std::filesystem::weakly_canonical(standardizedPath(path.native()), error);
    if (error) return standardizedPath(path.native());
    return standardizedPath(canonical.native());
}

}  // namespace

const char* rawValue(LibraryDropOperation operation) {
    return operation == LibraryDropOperation::copy ? "copy" : "move";
}

std::optional<LibraryDropOperation> libraryDropOperationFromRaw(std::string_view raw) {
    if (raw == "copy") return LibraryDropOperation::copy;
    if (raw == "move") return LibraryDropOperation::move;
    return std::nullopt;
}

Qt::DropAction dropAction(LibraryDropOperation operation) {
    return operation == LibraryDropOperation::copy ? Qt::CopyAction : Qt::MoveAction;
}

std::vector<std::filesystem::path> dropFileURLs(const QMimeData& data) {
    std::vector<std::filesystem::path> files;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile()) files.emplace_back(standardizedPath(url.toLocalFile().toStdString()));
    return files;
}

std::filesystem::path fileVolumeKey(const std::filesystem::path& file, const VolumeFactsProvider& volumes) {
    const std::filesystem::path path = resolved(file);
    if (auto facts = volumes.factsForPath(path)) return resolved(facts->mountPoint);
    // Two files without volume facts and outside the removable-media folders both get "/" and so
    // count as one volume.
    return removableMediaFolder(path).value_or("/");
}

std::uint64_t dropActionsMask(Qt::DropActions allowed) {
    // A source that allows copy and move gives 1 + 2 = 3.
    return static_cast<std::uint64_t>((allowed & (Qt::CopyAction | Qt::MoveAction | Qt::LinkAction)).toInt());
}

std::optional<LibraryDropOperation> chooseLibraryDropOperation(const std::vector<std::filesystem::path>& files,
                                                               const std::filesystem::path& destination,
                                                               Qt::DropActions allowed,
                                                               Qt::KeyboardModifiers modifiers,
                                                               const VolumeFactsProvider& volumes) {
    if (files.empty()) return std::nullopt;
    const bool canCopy = allowed.testFlag(Qt::CopyAction);
    const bool canMove = allowed.testFlag(Qt::MoveAction);
    // With both keys held, Ctrl wins if copying is allowed. A key whose action the source refuses
    // is ignored, and the volumes decide.
    if (modifiers.testFlag(Qt::ControlModifier) && canCopy) return LibraryDropOperation::copy;
    if (modifiers.testFlag(Qt::ShiftModifier) && canMove) return LibraryDropOperation::move;

    const auto destinationKey = fileVolumeKey(destination, volumes);
    // One file from another volume decides for the whole drop: with two files on the destination's
    // volume and one elsewhere, all three are copied.
    for (const auto& file : files) {
        if (fileVolumeKey(file, volumes) == destinationKey) continue;
        if (canCopy) return LibraryDropOperation::copy;
        if (canMove) return LibraryDropOperation::move;
        return std::nullopt;
    }
    if (canMove) return LibraryDropOperation::move;
    if (canCopy) return LibraryDropOperation::copy;
    return std::nullopt;
}

}  // namespace tovrin

/*
 * Turns dropped items and a destination folder into checked move plans, hands them to the mutation
 * executor as one batch and reports progress. Planning only reads the file system, and the plans
 * of a batch are completed and compared with one another before the first file changes, so a
 * refused item stops the whole batch. Moves take a transcript companion along, while copies do
 * not. The perform functions run on the calling thread; the functions returning a QFuture run the
 * same work detached on a copy of the service.
 */
#include "Tovrin/fileops/file_action_service.h"

#include "Tovrin/core/file_tree_copy.h"
#include "Tovrin/fileops/detail/detached_file_work.h"
#include "Tovrin/fileops/detail/path_names.h"
#include "Tovrin/fileops/detail/transcript_checkpoint_moves.h"
#include "Tovrin/fileops/file_mutation_journal_folder.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/transcripts/transcript_sidecar.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include "TovrinIntelligenceCore/foundation/real_path.h"

#include <QString>
#include <QUrl>

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <set>

namespace tovrin {

namespace {

// Only the two kinds concerning a particular item put the name into the text. The return after the
// switch covers a value outside the listed kinds.
std::string describe(FileActionError::Kind kind, const std::string& name) {
    using Kind = FileActionError::Kind;
    switch (kind) {
    case Kind::destinationExists:
        return "\u201c" + name + "\u201d already exists in the destination.";
    case Kind::conflictingBatchPaths:
        return "\u201c" + name + "\u201d overlaps another dropped item or transcript. Nothing changed.";
    case Kind::nonFileURL:
        return "Only files and folders on this computer can be organized.";
    case Kind::sourceMissing:
        return "The item no longer exists.";
    case Kind::destinationMissing:
        return "The destination folder no longer exists.";
    case Kind::destinationNotDirectory:
        return "The drop destination is not a folder.";
    case Kind::sameDirectory:
        return "The destination is the current folder.";
    case Kind::destinationInsideSource:
        return "A folder cannot be moved into itself or one of its subfolders.";
    case Kind::rollbackFailed:
        return "The move could not be completed or safely rolled back.";
    }
    return "The file action failed.";
}

// A path that cannot be resolved is used as it stands, so the containment check still has
// something to compare.
std::string resolved(const std::string& path) {
    return realPath(path).value_or(path);
}

// Supplies the item name for the opening progress report, before the items have been validated.
// Text that is no local file is therefore tolerated here and is refused later by makeMovePlan.
std::optional<std::string> nameOf(const std::string& pathOrUrl) {
    const auto local = localFilePath(pathOrUrl);
    const std::string name = detail::lastPathComponent(standardizedPath(local ? *local : pathOrUrl));
    return name.empty() ? std::nullopt : std::optional<std::string>(name);
}

void send(const FileActionService::ProgressHandler& progress, const FileTransferProgress& report) {
    if (progress) progress(report);
}

}  // namespace

// The base class is initialized before the members, so describe reads name before it is moved into
// m_name.
FileActionError::FileActionError(Kind kind, std::string name)
    : std::runtime_error(describe(kind, name)), m_kind(kind), m_name(std::move(name)) {}

// The item comes first, then its companion, then the checkpoint moves, which are added only when a
// companion travels along. The result goes into a single executor batch, so these files move or
// roll back together.
std::vector<FileMutationMove> FileMovePlan::mutationMoves() const {
    std::vector<FileMutationMove> moves{FileMutationMove::make(source, destination)};
    if (companionSource && companionDestination) {
        moves.push_back(FileMutationMove::make(*companionSource, *companionDestination));
        for (auto& move : detail::transcriptCheckpointMoves(source, destination)) moves.push_back(std::move(move));
    }
    return moves;
}

std::optional<std::string> localFilePath(const std::string& pathOrUrl) {
    if (pathOrUrl.starts_with("/")) return pathOrUrl;
    const QUrl url(QString::fromStdString(pathOrUrl), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile()) return std::nullopt;
    const std::string path = url.toLocalFile().toStdString();
    if (!path.starts_with("/")) return std::nullopt;
    return path;
}

std::filesystem::path fileMutationJournalDirectory(std::error_code& error) { return processFileMutationJournal(error); }

// Only text starting with "file:" is parsed as a URL, and the error below is thrown when that
// gives no local path. Other text goes to the trash function unchanged.
std::optional<std::string> FileActionService::performTrash(const std::string& path) const {
    // The path's bytes as they are: a name that is not UTF-8 is trashed too.
    const auto local = path.starts_with("file:") ? localFilePath(path) : std::optional<std::string>(path);
    if (!local) throw FileTrashError("Only files and folders on this computer can be moved to the Trash.");
    return moveToFreedesktopTrash(*local, TrashEnvironment::current()).pathInTrash;
}

// Accepts paths or file URLs and checks them without changing anything. The result describes the
// disk at the time of planning; a file that appears afterwards is left for the executor's own move
// to deal with.
FileMovePlan FileActionService::makeMovePlan(const std::string& source, const std::string& destinationFolder,
                                             bool includeCompanion) {
    using Kind = FileActionError::Kind;
    const auto sourceLocal = localFilePath(source);
    const auto folderLocal = localFilePath(destinationFolder);
    if (!sourceLocal || !folderLocal) throw FileActionError(Kind::nonFileURL);
    const std::string sourcePath = standardizedPath(*sourceLocal);
    const std::string folderPath = standardizedPath(*folderLocal);

    struct stat sourceStat{};
    // stat follows links, so a link whose target is gone counts as missing, and a link to a folder
    // counts as a directory until the lstat below tells them apart.
    if (::stat(sourcePath.c_str(), &sourceStat) != 0) throw FileActionError(Kind::sourceMissing);
    const bool sourceIsDirectory = S_ISDIR(sourceStat.st_mode);
    struct stat folderStat{};
    if (::stat(folderPath.c_str(), &folderStat) != 0) throw FileActionError(Kind::destinationMissing);
    if (!S_ISDIR(folderStat.st_mode)) throw FileActionError(Kind::destinationNotDirectory);
    if (parentDirectoryPath(sourcePath) == folderPath) throw FileActionError(Kind::sameDirectory);

    if (sourceIsDirectory) {
        struct stat linkStat{};
        // Moving a link relocates only the link, so it cannot end up inside itself and the
        // containment check does not apply.
        const bool isLink = ::lstat(sourcePath.c_str(), &linkStat) == 0 && S_ISLNK(linkStat.st_mode);
        if (!isLink) {
            // Both sides are resolved so that a destination reached through a symbolic link is
            // still recognized as lying inside the source.
            const std::string from = resolved(sourcePath);
            const std::string into = resolved(folderPath);
            // The added slash limits the match to whole path components: /a/b contains /a/b/c but
            // not /a/bc. The root already ends in a slash, and adding another would make it match
            // nothing.
            if (into == from || into.starts_with(from == "/" ? from : from + "/"))
                throw FileActionError(Kind::destinationInsideSource);
        }
    }

    FileMovePlan plan;
    plan.source = sourcePath;
    plan.destination = detail::childPath(folderPath, detail::lastPathComponent(sourcePath));
    if (detail::somethingAt(plan.destination)) throw FileActionError(Kind::destinationExists, detail::lastPathComponent(sourcePath));

    // A transcript dropped on its own is moved as an ordinary item and is not searched for a
    // companion of its own.
    if (includeCompanion && !sourceIsDirectory && !sourcePath.ends_with(TranscriptSidecar::kSuffix)) {
        const std::string companion = sourcePath + TranscriptSidecar::kSuffix;
        struct stat companionStat{};
        // A missing companion is no error; the plan then leaves both companion fields empty. They
        // are set together or not at all, as mutationMoves expects.
        if (::stat(companion.c_str(), &companionStat) == 0) {
            const std::string companionDestination = plan.destination + TranscriptSidecar::kSuffix;
            // A taken companion name refuses the whole item, so a file is not separated from its
            // transcript.
            if (detail::somethingAt(companionDestination))
                throw FileActionError(Kind::destinationExists, detail::lastPathComponent(companionDestination));
            plan.companionSource = companion;
            plan.companionDestination = companionDestination;
        }
    }
    return plan;
}

// Finds conflicts between plans that are each valid alone. Moving /a/x.txt and /b/x.txt into /c
// gives /c/x.txt twice, and the second plan throws with the name x.txt. Dropping a file together
// with its own transcript also conflicts, since the transcript is both a companion and an item.
// Paths are compared as exact text here; the executor repeats the check on normalized names and
// includes the checkpoint moves.
void FileActionService::checkBatch(const std::vector<FileMovePlan>& plans, FileTransferOperation operation) {
    std::set<std::string> seen;
    for (const auto& plan : plans) {
        std::vector<std::string> paths{plan.source, plan.destination};
        if (operation == FileTransferOperation::move) {
            if (plan.companionSource) paths.push_back(*plan.companionSource);
            if (plan.companionDestination) paths.push_back(*plan.companionDestination);
        }
        for (const auto& path : paths)
            if (!seen.insert(path).second)
                throw FileActionError(FileActionError::Kind::conflictingBatchPaths, detail::lastPathComponent(plan.source));
    }
}

// Returns the new path of each item in the order given; companions and checkpoints move too but
// are not listed.
std::vector<std::string> FileActionService::performMoveCore(const std::vector<std::string>& items,
                                                            const std::string& destinationFolder) const {
    if (items.empty()) return {};
    std::vector<FileMovePlan> plans;
    for (const auto& item : items) plans.push_back(makeMovePlan(item, destinationFolder, true));
    checkBatch(plans, FileTransferOperation::move);
    std::vector<FileMutationMove> moves;
    for (const auto& plan : plans)
        for (auto& move : plan.mutationMoves()) moves.push_back(std::move(move));
    mutationExecutor.moveItems(moves);
    std::vector<std::string> destinations;
    for (const auto& plan : plans) destinations.push_back(plan.destination);
    return destinations;
}

// Sends one report before and one after the batch, with byte counts of zero. The opening report
// precedes the cancellation check, so a cancelled move has still reported once. After that check
// the cancellation is not consulted again, and the batch runs to its end or rolls back.
std::vector<std::string> FileActionService::performMove(const std::vector<std::string>& items,
                                                      const std::string& destinationFolder,
                                                      const ProgressHandler& progress,
                                                      const std::shared_ptr<FileTransferCancellation>& cancellation) const {
    const auto count = std::int64_t(items.size());
    send(progress, {FileTransferOperation::move, destinationFolder, count, 0, 0, 0,
                    items.empty() ? std::nullopt : nameOf(items.front())});
    if (cancellation && cancellation->isCancelled()) throw CancellationError();
    auto destinations = performMoveCore(items, destinationFolder);
    send(progress, {FileTransferOperation::move, destinationFolder, count, count, 0, 0, std::nullopt});
    return destinations;
}

std::vector<std::string> FileActionService::performCopy(const std::vector<std::string>& items,
                                                      const std::string& destinationFolder,
                                                      const ProgressHandler& progress,
                                                      const std::shared_ptr<FileTransferCancellation>& cancellation) const {
    // Tested before the cancellation, so an empty copy returns normally, without a report, even if
    // it was cancelled.
    if (items.empty()) return {};
    if (cancellation && cancellation->isCancelled()) throw CancellationError();
    return performCopyBody(items, destinationFolder, progress, cancellation);
}

std::vector<std::string> FileActionService::performCopyBody(
    const std::vector<std::string>& items, const std::string& destinationFolder, const ProgressHandler& progress,
    const std::shared_ptr<FileTransferCancellation>& cancellation) const {
    if (items.empty()) return {};
    std::vector<FileMovePlan> plans;
    for (const auto& item : items) plans.push_back(makeMovePlan(item, destinationFolder, false));
    checkBatch(plans, FileTransferOperation::copy);

    // Lays the items end to end on one byte scale. Sizes of 100, 50 and 200 give offsets of 0, 100
    // and 150 and a total of 350, from which report computes the progress of the batch.
    FileCopyProgressMap map;
    map.destinationDirectory = destinationFolder;
    for (const auto& plan : plans) {
        const std::int64_t size = totalByteCount(plan.source);
        map.sourcePaths.push_back(plan.source);
        map.offsets.push_back(map.totalBytes);
        map.sizes.push_back(size);
        map.totalBytes += size;
    }
    const auto count = std::int64_t(plans.size());
    send(progress, {FileTransferOperation::copy, destinationFolder, count, 0, map.totalBytes, 0,
                    detail::lastPathComponent(plans.front().source)});

    std::vector<FileMutationMove> moves;
    for (const auto& plan : plans) moves.push_back(FileMutationMove::make(plan.source, plan.destination));
    // The lambdas refer to locals of this function, which is valid because copyItems runs
    // synchronously. A null cancellation means the copy cannot be cancelled.
    mutationExecutor.copyItems(
        moves,
        [&](const FileMutationMove& item, std::int64_t bytes) {
            if (const auto report = map.report(item.sourcePath, bytes)) send(progress, *report);
        },
        [&] { return cancellation && cancellation->isCancelled(); });

    // Sent after the executor has returned, with the planned total as the completed amount, so the
    // progress ends at full even if the last item report fell short of it.
    send(progress, {FileTransferOperation::copy, destinationFolder, count, count, map.totalBytes, map.totalBytes,
                    std::nullopt});
    std::vector<std::string> destinations;
    for (const auto& plan : plans) destinations.push_back(plan.destination);
    return destinations;
}

QFuture<std::optional<std::string>> FileActionService::moveToTrash(const std::string& path) const {
    // The lambda holds its own copy of the service and path, so the work does not depend on the
    // caller's object staying alive.
    return detail::runDetachedFileWork<std::optional<std::string>>([service = *this, path] {
        return service.performTrash(path);
    });
}

QFuture<std::vector<std::string>> FileActionService::moveItems(
    std::vector<std::string> items, std::string destinationFolder, ProgressHandler progress,
    std::shared_ptr<FileTransferCancellation> cancellation) const {
    const auto count = std::int64_t(items.size());
    // The opening report and the cancellation check run on the caller's thread before the work is
    // handed over. They must come before items and destinationFolder are moved into the lambda
    // below.
    send(progress, {FileTransferOperation::move, destinationFolder, count, 0, 0, 0,
                    items.empty() ? std::nullopt : nameOf(items.front())});
    // The cancellation reaches the caller through the future, like errors from the work itself,
    // and not as an exception from this call.
    if (cancellation && cancellation->isCancelled())
        return detail::failedFileWork<std::vector<std::string>>(std::make_exception_ptr(CancellationError()));
    return detail::runDetachedFileWork<std::vector<std::string>>(
        [service = *this, items = std::move(items), destinationFolder = std::move(destinationFolder),
         progress = std::move(progress), count] {
            // performMoveCore is called instead of performMove, which would send the opening
            // report a second time.
            auto destinations = service.performMoveCore(items, destinationFolder);
            send(progress, {FileTransferOperation::move, destinationFolder, count, count, 0, 0, std::nullopt});
            return destinations;
        });
}

QFuture<std::vector<std::string>> FileActionService::copyItems(
    std::vector<std::string> items, std::string destinationFolder, ProgressHandler progress,
    std::shared_ptr<FileTransferCancellation> cancellation) const {
    // Unlike moveItems, this sends nothing beforehand: the reports and the first cancellation
    // check happen inside the detached work, so the cancellation object is captured too.
    return detail::runDetachedFileWork<std::vector<std::string>>(
        [service = *this, items = std::move(items), destinationFolder = std::move(destinationFolder),
         progress = std::move(progress), cancellation = std::move(cancellation)] {
            return service.performCopy(items, destinationFolder, progress, cancellation);
        });
}

// Converts the running byte count of one item into progress for the whole batch. With sizes of
// 100, 50 and 200, 30 bytes of the second item give 130 completed bytes and 1 completed item; at
// 50 bytes this becomes 150 and 2. A path that is not in the map gives no value, and the caller
// then sends nothing.
std::optional<FileTransferProgress> FileCopyProgressMap::report(const std::string& sourcePath,
                                                                std::int64_t bytes) const {
    // The stored source paths were standardized during planning, so the incoming one must take the
    // same form to match.
    const std::string path = standardizedPath(sourcePath);
    for (std::size_t i = 0; i < sourcePaths.size(); ++i) {
        if (sourcePaths[i] != path) continue;
        const std::int64_t b = std::max<std::int64_t>(bytes, 0);
        const std::int64_t size = sizes[i];
        FileTransferProgress progress;
        progress.operation = operation;
        progress.destinationDirectory = destinationDirectory;
        progress.totalItems = std::int64_t(sourcePaths.size());
        // The items before this one count as done because the batch is copied in order. An empty
        // file has size 0 and so counts as complete at its first report.
        progress.completedItems = std::int64_t(i) + (b >= size ? 1 : 0);
        progress.totalBytes = totalBytes;
        // Clamped to the planned size, so an item that yields more bytes than were measured does
        // not run into the next item's range or past the total.
        progress.completedBytes = std::min(totalBytes, offsets[i] + std::min(size, b));
        progress.currentItemName = detail::lastPathComponent(sourcePaths[i]);
        return progress;
    }
    return std::nullopt;
}

}  // namespace tovrin

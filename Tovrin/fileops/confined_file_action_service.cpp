/*
 * Checks the paths of each trash, move and copy request against the allowed roots, then runs the
 * work on the file pool and reports through a future. The check happens on the calling thread
 * before any work is queued, and a refusal comes back as a future that has already failed, not as
 * a throw. Trashing is a plain rename done here, while moves and copies go to a FileActionService
 * built anew for each call. The queued work holds copies of what it needs, so it does not depend
 * on this object staying alive.
 */
#include "Tovrin/fileops/confined_file_action_service.h"

#include "Tovrin/core/decimal_text.h"
#include "Tovrin/fileops/detail/detached_file_work.h"
#include "Tovrin/fileops/detail/path_names.h"
#include "Tovrin/fileops/file_action_service.h"
#include "Tovrin/files/standardized_path.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace tovrin {

namespace fs = std::filesystem;

namespace {

// Standardised, then every link of the part that exists resolved.
std::string resolvedPath(const std::string& path) {
    // weakly_canonical accepts a path whose last parts do not exist yet, so a destination still to
    // be created can be checked too. The error overload keeps a failed lookup from throwing; the
    // standardised text then stands in.
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(fs::path(standardizedPath(path)), error);
    return error ? standardizedPath(path) : standardizedPath(resolved.string());
}

bool within(const std::string& path, const std::string& root) {
    if (path == root) return true;
    // The added slash makes the prefix end at a name boundary: with the root /tmp/run, /tmp/run/a
    // lies within but /tmp/run2/a does not. The root "/" already ends in its slash, and a second
    // one would match nothing.
    return path.starts_with(root == "/" ? root : root + "/");
}

fs::path freeTrashDestination(const fs::path& trash, const std::string& name) {
    if (!detail::somethingAt(trash / name)) return trash / name;
    const fs::path asPath(name);
    // The number goes before the last extension: clip.mov becomes "clip 2.mov" and a.tar.gz
    // becomes "a.tar 2.gz". A name such as .profile has no extension by the path rules, so the
    // number goes at its end.
    const std::string extension = asPath.has_extension() && asPath.stem() != "" ? asPath.extension().string() : "";
    const std::string base = extension.empty() ? name : asPath.stem().string();
    for (int n = 2; n <= 10000; ++n) {
        const fs::path candidate = trash / (base + " " + std::to_string(n) + extension);
        if (!detail::somethingAt(candidate)) return candidate;
    }
    return trash / Uuid::random().string();
}

}  // namespace

ConfinedFileActionError::ConfinedFileActionError(Kind kind)
    : std::runtime_error("The requested file operation is outside the isolated UI-test root."), m_kind(kind) {}

ConfinedFileActionService::ConfinedFileActionService(fs::path root, fs::path trash,
                                                     std::optional<fs::path> externalVolume,
                                                     std::optional<fs::path> journalDirectory, double delay)
    : rootURL(std::move(root)),
      trashURL(std::move(trash)),
      externalVolumeURL(std::move(externalVolume)),
      journalDirectoryURL(std::move(journalDirectory)),
      progressDelay(delay) {}

bool ConfinedFileActionService::isAllowed(const std::string& pathOrUrl) const {
    const auto local = localFilePath(pathOrUrl);
    if (!local) return false;
    // Both sides of the comparison are resolved, so a root that is itself reached through a link
    // still contains its items. The roots are resolved again at each call, because links can
    // change between calls.
    const std::string path = resolvedPath(*local);
    if (within(path, resolvedPath(rootURL.string()))) return true;
    return externalVolumeURL && within(path, resolvedPath(externalVolumeURL->string()));
}

double ConfinedFileActionService::progressDelayFromText(const char* text) {
    // strtod would take leading white space, hexadecimal and the locale's separator.
    return text ? decimalText(text).value_or(0) : 0;
}

QFuture<std::optional<std::string>> ConfinedFileActionService::moveToTrash(const std::string& path) const {
    // The trash folder must pass the check as well as the item. A path that passes has a local
    // form, which is why localFilePath can be dereferenced below without another test.
    if (!isAllowed(path) || !isAllowed(trashURL.string()))
        return detail::failedFileWork<std::optional<std::string>>(std::make_exception_ptr(ConfinedFileActionError()));
    return detail::runDetachedFileWork<std::optional<std::string>>([path = *localFilePath(path), trash = trashURL] {
        const fs::path destination = freeTrashDestination(trash, detail::lastStandardComponent(path));
        // The throwing form of rename is used on purpose: runDetachedFileWork catches the
        // exception and stores it in the future.
        fs::rename(fs::path(standardizedPath(path)), destination);  // a failure is the system's own error
        return std::optional<std::string>(destination.string());
    });
}

namespace {

FileActionService productionService(const std::optional<fs::path>& journal) {
    DurableFileMutationExecutor executor;
    // This must be set before the executor is moved into the service. An executor without a
    // journal folder refuses to copy a batch that is not empty.
    executor.journalDirectory = journal;  // no tag database: tags are not relocated here
    return FileActionService(std::move(executor));
}

}  // namespace

bool ConfinedFileActionService::isTransferAllowed(const std::vector<std::string>& items,
                                                  const std::string& destinationFolder) const {
    // One item outside the roots refuses the whole batch, so none of the others is touched. An
    // empty list passes when the destination does.
    return isAllowed(destinationFolder) &&
           std::all_of(items.begin(), items.end(), [this](const std::string& item) { return isAllowed(item); });
}

QFuture<std::vector<std::string>> ConfinedFileActionService::moveItems(
    std::vector<std::string> items, std::string destinationFolder, ProgressHandler progress,
    std::shared_ptr<FileTransferCancellation> cancellation) const {
    if (!isTransferAllowed(items, destinationFolder))
        return detail::failedFileWork<std::vector<std::string>>(std::make_exception_ptr(ConfinedFileActionError()));
    const FileActionService service = productionService(journalDirectoryURL);
    const std::string destination = resolvedPath(*localFilePath(destinationFolder));
    const auto count = std::int64_t(items.size());
    // This first report runs on the caller's thread, before the cancellation test, so a handler
    // that cancels in response still stops the move. The closing report comes from the pool
    // thread.
    if (progress)
        progress({FileTransferOperation::move, destination, count, 0, 0, 0,
                  items.empty() ? std::nullopt
                                : std::optional<std::string>(detail::lastStandardComponent(*localFilePath(items.front())))});
    // The last point at which a move can be cancelled: the token is not handed to the queued work,
    // which then runs to its end or its error.
    if (cancellation && cancellation->isCancelled())
        return detail::failedFileWork<std::vector<std::string>>(std::make_exception_ptr(CancellationError()));
    return detail::runDetachedFileWork<std::vector<std::string>>(
        [service, items = std::move(items), destination, progress = std::move(progress), count] {
            auto destinations = service.performMoveCore(items, destination);
            if (progress) progress({FileTransferOperation::move, destination, count, count, 0, 0, std::nullopt});
            return destinations;
        });
}

QFuture<std::vector<std::string>> ConfinedFileActionService::copyItems(
    std::vector<std::string> items, std::string destinationFolder, ProgressHandler progress,
    std::shared_ptr<FileTransferCancellation> cancellation) const {
    if (!isTransferAllowed(items, destinationFolder))
        return detail::failedFileWork<std::vector<std::string>>(std::make_exception_ptr(ConfinedFileActionError()));
    const FileActionService service = productionService(journalDirectoryURL);
    const std::string destination = resolvedPath(*localFilePath(destinationFolder));
    // The pause follows the handler and blocks the thread that reports, which slows the copy
    // itself. With a delay of 0.5, four reports add at least two seconds, even when the caller
    // passed no handler.
    ProgressHandler paced = [progress = std::move(progress), delay = progressDelay](const FileTransferProgress& report) {
        if (progress) progress(report);
        if (delay > 0) std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    };
    return detail::runDetachedFileWork<std::vector<std::string>>(
        [service, items = std::move(items), destination, paced = std::move(paced),
         cancellation = std::move(cancellation)] {
            return service.performCopy(items, destination, paced, cancellation);
        });
}

}  // namespace tovrin

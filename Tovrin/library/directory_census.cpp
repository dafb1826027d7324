/*
 * Lists the media files directly inside one folder and works out which of them have stopped
 * changing. A census resolves the folder, gathers volume facts and sidecar asset identifiers, then
 * builds one observation per accepted file, sorted by path. The reconciler takes two censuses with
 * a wait between them and keeps the files whose size and modification time agree in both. Paths
 * that differ, appear or vanish between the two are reported as unstable instead.
 */
#include "Tovrin/library/directory_census.h"

#include "Tovrin/files/document_kind.h"
#include "Tovrin/files/posix_directory_entry.h"
#include "Tovrin/files/standardized_path.h"
#include "Tovrin/transcripts/transcript_sidecar.h"
#include "Tovrin/volumes/volumes.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include "TovrinIntelligenceCore/foundation/real_path.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <unordered_map>

namespace tovrin {

namespace {

constexpr std::string_view kSidecarSuffix = ".transcript.json";
// The stop token is checked at entries 0, 256, 512 and so on, which bounds the work done after a
// stop without a check for every file.
constexpr std::size_t kCancellationStride = 256;

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A root of "/" already ends in the separator, so joining it plainly would give "//name".
std::string childPath(const std::string& root, const std::string& name) {
    return root == "/" ? "/" + name : root + "/" + name;
}

LibraryBytes bytesOf(std::string_view text) { return LibraryBytes(text.begin(), text.end()); }

// A relative path is completed from the process's current directory before it is standardized.
std::string standardizedAbsolute(const std::filesystem::path& path) {
    std::error_code ignored;
    const std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::absolute(path, ignored);
    return standardizedPath(absolute.string());
}

bool isObservedKind(MediaKind kind) {
    return kind == MediaKind::image || kind == MediaKind::video || kind == MediaKind::audio || kind == MediaKind::document;
}

// Media path to the asset identifier its sidecar records. A sidecar that
// cannot be read, decoded or validated, or names no UUID, is skipped quietly.
std::unordered_map<std::string, Uuid> sidecarAssetIDs(const std::string& root,
                                                      const std::vector<POSIXDirectoryEntry>& entries) {
    std::unordered_map<std::string, Uuid> ids;
    for (const auto& entry : entries) {
        if (!endsWith(entry.name, kSidecarSuffix)) continue;
        const std::string sidecar = childPath(root, entry.name);
        // Dropping the 16-character suffix leaves the media path: "/a/clip.mov.transcript.json"
        // becomes "/a/clip.mov".
        const std::string media = sidecar.substr(0, sidecar.size() - kSidecarSuffix.size());
        const auto bytes = TranscriptSidecar::read(media);
        if (!bytes) continue;
        const auto document = TranscriptSidecar::decodeAndValidate(bytes.value());
        if (!document || !document.value().assetID) continue;
        const auto uuid = Uuid::parse(*document.value().assetID);
        if (!uuid) continue;
        // The key is standardized in the same way as an observation's canonicalPath; otherwise the
        // lookup in census would miss it.
        ids.insert_or_assign(standardizedPath(media), *uuid);
    }
    return ids;
}

}  // namespace

DirectoryCensusError::DirectoryCensusError(Kind kind, std::string message, std::string path,
                                           std::optional<MonitoredDirectoryIdentityReason> reason)
    : std::runtime_error(std::move(message)), m_kind(kind), m_path(std::move(path)), m_reason(reason) {}

DirectoryCensusError DirectoryCensusError::unavailableRoot(std::string path) {
    // The message is built before path is moved into the error, since it needs the text.
    std::string message = "The monitored folder is unavailable: " + path;
    return DirectoryCensusError(Kind::unavailableRoot, std::move(message), std::move(path), std::nullopt);
}

DirectoryCensusError DirectoryCensusError::identityAmbiguous(MonitoredDirectoryIdentityReason reason) {
    return DirectoryCensusError(Kind::identityAmbiguous, "The monitored folder identity could not be verified.", {},
                                reason);
}

DirectoryCensusError DirectoryCensusError::identityConflict(MonitoredDirectoryIdentityReason reason) {
    return DirectoryCensusError(Kind::identityConflict, "Conflicting removable-volume identity evidence was found.", {},
                                reason);
}

DirectoryCensusService::DirectoryCensusService(std::shared_ptr<const VolumeFactsProvider> volumes)
    : m_volumes(std::move(volumes)) {
    if (!m_volumes) throw std::invalid_argument("DirectoryCensusService needs volume facts");
}

DirectoryCensus DirectoryCensusService::census(const std::filesystem::path& folder, const std::stop_token& stop) const {
    // Overlapping calls queue here, and the stop token is not looked at while they wait.
    std::lock_guard lock(m_oneAtATime);
    const std::string standardized = standardizedAbsolute(folder);
    // Links are resolved first, so every path built below starts from the real folder. A path that
    // cannot be resolved, or is not a directory, ends the census with unavailableRoot.
    const auto resolved = realPath(standardized);
    if (!resolved) throw DirectoryCensusError::unavailableRoot(standardized);
    const std::string root = *resolved;
    const auto rootStatus = fileStatusOf(root);
    if (!rootStatus || !rootStatus->isDirectory()) throw DirectoryCensusError::unavailableRoot(root);

    // Read once per census, from the folder; a failure only drops the evidence.
    const auto volume = m_volumes->factsForPath(root);
    const std::optional<std::string> identifier = volume ? volume->identifier() : std::nullopt;
    const bool hasEvidence = identifier.has_value();
    // The mount point is resolved like the root, so that the two can be compared as prefixes; if
    // that fails, it is used as given.
    const std::optional<std::string> volumeRoot =
        volume ? std::optional<std::string>(realPath(volume->mountPoint).value_or(volume->mountPoint)) : std::nullopt;
    const LibraryBytes volumeIdentifier = hasEvidence ? bytesOf(*identifier) : LibraryBytes();
    // File identifiers are dropped only when the volume says it does not support persistent ones.
    // With no volume facts this is true but has no effect, because hasEvidence is then false.
    const bool keepsInodes = !volume || volume->supportsPersistentIDs != false;

    const std::vector<POSIXDirectoryEntry> entries = readVisibleDirectoryEntries(root);
    const auto transcriptIDs = sidecarAssetIDs(root, entries);

    DirectoryCensus census;
    census.rootPath = root;
    census.deviceID = rootStatus->deviceID;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (index % kCancellationStride == 0) checkCancellation(stop);
        const std::string candidate = childPath(root, entries[index].name);
        if (endsWith(candidate, kSidecarSuffix)) continue;
        const auto status = fileStatusOf(candidate);
        // A file that vanished since the listing has no status and is skipped, as are folders and
        // other entries that are not regular files.
        if (!status || !status->isRegularFile()) continue;
        if (!isObservedKind(classifyMediaKind(entries[index].name, std::nullopt, false).kind)) continue;

        FilesystemAssetObservation observation;
        observation.canonicalPath = standardizedPath(candidate);
        observation.fileSize = status->size;
        observation.modifiedAt = status->modifiedSeconds();
        observation.changedAt = status->changedSeconds();
        // Without a volume identifier the three evidence fields stay unset. The same happens if
        // the file disappears before this second status call, but the observation itself is kept.
        if (hasEvidence) {
            if (const auto second = fileStatusOf(observation.canonicalPath)) {
                observation.volumeIdentifier = volumeIdentifier;
                if (keepsInodes) observation.fileResourceIdentifier = second->fileResourceIdentifier();
                observation.volumeRelativePath = relativePathBelowVolumeRoot(observation.canonicalPath, volumeRoot);
            }
        }
        if (const auto id = transcriptIDs.find(observation.canonicalPath); id != transcriptIDs.end())
            observation.transcriptAssetID = id->second;
        census.observations.push_back(std::move(observation));
    }
    // Gives an order that does not depend on how the directory was listed.
    std::sort(census.observations.begin(), census.observations.end(),
              [](const auto& a, const auto& b) { return a.canonicalPath < b.canonicalPath; });
    return census;
}

void DirectoryReconciler::defaultStabilityWait(const std::stop_token& stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // Nothing notifies this condition, so only the timeout or a stop request ends the wait. The
    // predicate is always false, which sends a spurious wakeup back to sleep and makes the result
    // the same in both cases; the stop therefore has to be checked afterwards.
    wake.wait_for(lock, stop, std::chrono::milliseconds(kStabilityWaitMs), [] { return false; });
    checkCancellation(stop);
}

DirectoryReconciler::DirectoryReconciler(std::shared_ptr<const DirectoryCensusing> census, StabilityWait stabilityWait)
    : m_census(std::move(census)), m_wait(std::move(stabilityWait)) {
    if (!m_census) throw std::invalid_argument("DirectoryReconciler needs a census provider");
    if (!m_wait) m_wait = defaultStabilityWait;
}

DirectoryReconciliation DirectoryReconciler::reconcile(const std::filesystem::path& folder,
                                                       const std::stop_token& stop) const {
    const DirectoryCensus first = m_census->census(folder, stop);
    // A census checks the token only inside its entry loop, so for an empty folder it returns
    // normally even after a stop. The checks around each step catch that.
    checkCancellation(stop);
    m_wait(stop);
    checkCancellation(stop);
    DirectoryCensus second = m_census->census(folder, stop);
    checkCancellation(stop);

    // Holds pointers into first.observations, which is const and outlives the map.
    std::unordered_map<std::string, const FilesystemAssetObservation*> before;
    before.reserve(first.observations.size());
    for (const auto& observation : first.observations) before.emplace(observation.canonicalPath, &observation);

    DirectoryReconciliation result;
    result.rootPath = std::move(second.rootPath);
    result.deviceID = second.deviceID;
    std::set<std::string> seen;
    for (auto& observation : second.observations) {
        // The path is recorded before the observation may be moved into the result, which would
        // empty it.
        seen.insert(observation.canonicalPath);
        const auto earlier = before.find(observation.canonicalPath);
        // A file of 10 bytes in the first census and 12 in the second is still being written, so
        // it goes to unstablePaths. So does a file that is new in the second census, as it has
        // nothing to be compared with.
        if (earlier != before.end() && earlier->second->fileSize == observation.fileSize &&
            earlier->second->modifiedAt == observation.modifiedAt)
            result.observations.push_back(std::move(observation));
        else
            result.unstablePaths.insert(observation.canonicalPath);
    }
    // Files seen only in the first census were removed or renamed during the wait.
    for (const auto& observation : first.observations)
        if (!seen.count(observation.canonicalPath)) result.unstablePaths.insert(observation.canonicalPath);
    // Sorted here as well, because another census provider need not return its observations in
    // path order.
    std::sort(result.observations.begin(), result.observations.end(),
              [](const auto& a, const auto& b) { return a.canonicalPath < b.canonicalPath; });
    return result;
}

}  // namespace tovrin

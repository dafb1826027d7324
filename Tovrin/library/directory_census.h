#pragma once
// What a monitored folder holds now. A census lists the media and document
// files directly inside the folder with their sizes, dates, identity evidence
// and the asset identifier their transcript sidecar records; the reconciler
// takes two censuses a moment apart and keeps only the files that did not
// change in between, so files still being written or copied are left out.
//
//   DirectoryCensusService census(std::make_shared<MountedVolumeFacts>());
//   DirectoryReconciler reconciler(std::make_shared<DirectoryCensusService>(...));
//   DirectoryReconciliation r = reconciler.reconcile("/media/Clips", stop);
//
// Free of any store or UI: the transcription coordinator and the embedding
// service build these too.

#include "Tovrin/library/filesystem_asset_observation.h"
#include "Tovrin/library/monitored_directory_identity.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace tovrin {

class VolumeFactsProvider;

struct DirectoryCensus {
    std::string rootPath;  // standardised, links resolved
    std::uint64_t deviceID = 0;
    std::vector<FilesystemAssetObservation> observations;  // by canonicalPath (bytes), one per path
    friend bool operator==(const DirectoryCensus&, const DirectoryCensus&) = default;
};

struct DirectoryReconciliation {
    std::string rootPath;
    std::uint64_t deviceID = 0;
    std::vector<FilesystemAssetObservation> observations;  // the stable files of the second census
    std::set<std::string> unstablePaths;                   // changed, appeared or vanished
    friend bool operator==(const DirectoryReconciliation&, const DirectoryReconciliation&) = default;
};

class DirectoryCensusError : public std::runtime_error {
public:
    enum class Kind { unavailableRoot = 1, identityAmbiguous, identityConflict };

    static DirectoryCensusError unavailableRoot(std::string path);
    static DirectoryCensusError identityAmbiguous(MonitoredDirectoryIdentityReason reason);
    static DirectoryCensusError identityConflict(MonitoredDirectoryIdentityReason reason);

    Kind kind() const { return m_kind; }
    const std::string& path() const { return m_path; }  // unavailableRoot only
    std::optional<MonitoredDirectoryIdentityReason> reason() const { return m_reason; }

private:
    DirectoryCensusError(Kind kind, std::string message, std::string path,
                         std::optional<MonitoredDirectoryIdentityReason> reason);
    Kind m_kind;
    std::string m_path;
    std::optional<MonitoredDirectoryIdentityReason> m_reason;
};

// A census provider. Throws DirectoryCensusError unavailableRoot, the
// listing's std::system_error, or CancellationError.
class DirectoryCensusing {
public:
    virtual ~DirectoryCensusing() = default;
    virtual DirectoryCensus census(const std::filesystem::path& folder, const std::stop_token& stop = {}) const = 0;
};

// One folder level per census; two lstat calls per observed file, the volume
// facts once per census. Takes one census at a time (calls from other
// threads wait); checks stop every 256 entries.
class DirectoryCensusService final : public DirectoryCensusing {
public:
    explicit DirectoryCensusService(std::shared_ptr<const VolumeFactsProvider> volumes);
    DirectoryCensus census(const std::filesystem::path& folder, const std::stop_token& stop = {}) const override;

private:
    std::shared_ptr<const VolumeFactsProvider> m_volumes;
    mutable std::mutex m_oneAtATime;
};

class DirectoryReconciler {
public:
    // Waits between the censuses; throws CancellationError when stopped.
    using StabilityWait = std::function<void(const std::stop_token&)>;
    static constexpr int kStabilityWaitMs = 250;
    // Sleeps 0.25 s on the steady clock, waking at once on a stop request.
    static void defaultStabilityWait(const std::stop_token& stop);

    explicit DirectoryReconciler(std::shared_ptr<const DirectoryCensusing> census,
                                 StabilityWait stabilityWait = defaultStabilityWait);
    // Two censuses around the wait; a file is stable when the second census
    // has it with the first's size and modification date. Throws what either
    // census or the wait throws; checks stop before and after the wait and
    // after the second census.
    DirectoryReconciliation reconcile(const std::filesystem::path& folder, const std::stop_token& stop = {}) const;

private:
    std::shared_ptr<const DirectoryCensusing> m_census;
    StabilityWait m_wait;
};

}  // namespace tovrin

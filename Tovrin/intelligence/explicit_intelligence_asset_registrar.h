#pragma once
// Makes an explicitly chosen file a library asset, so that durable
// intelligence work can be planned for it although it lies outside every
// folder the user turned a capability on for.
//
//   ExplicitIntelligenceAssetRegistrar registrar(library, census, volumes);
//   LibraryIntelligenceTarget target = registrar.registerFile("/home/me/Desktop/Interview.m4a");
//
// Registering one file registers and reconciles its whole folder: the folder
// becomes a monitored folder without any capability, every file its census
// observes becomes (or stays) an asset, and the folder's change cursor keeps
// its last event id so change monitoring resumes where it was.
//
// Calls block their caller and run one at a time per registrar.

#include "Tovrin/intelligencework/library_intelligence_work.h"
#include "Tovrin/library/library.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace tovrin {

class ExplicitIntelligenceAssetRegistrationError : public std::runtime_error {
public:
    enum class Kind { unavailableOrUnsupported = 1 };
    ExplicitIntelligenceAssetRegistrationError(Kind kind, const std::string& path)
        : std::runtime_error("The selected file is unavailable or unsupported: " + path), m_kind(kind), m_path(path) {}
    Kind kind() const { return m_kind; }
    // The resolved file path.
    const std::string& path() const { return m_path; }
    friend bool operator==(const ExplicitIntelligenceAssetRegistrationError& a,
                           const ExplicitIntelligenceAssetRegistrationError& b) {
        return a.m_kind == b.m_kind && a.m_path == b.m_path;
    }

private:
    Kind m_kind;
    std::string m_path;
};

class ExplicitIntelligenceAssetRegistrar {
public:
    using Clock = std::function<SystemTime()>;

    // An empty clock reads the system's; the stability wait is the
    // reconciler's between its two censuses.
    ExplicitIntelligenceAssetRegistrar(std::shared_ptr<const LibraryStore> library,
                                       std::shared_ptr<const DirectoryCensusing> census,
                                       std::shared_ptr<const VolumeFactsProvider> volumes, Clock now = {},
                                       DirectoryReconciler::StabilityWait stabilityWait =
                                           DirectoryReconciler::defaultStabilityWait);

    // The file's path is standardised, then its links resolved (a missing
    // file: its folder's, with the name appended). Its folder is registered as
    // a monitored folder (an existing one keeps its id and only gains the
    // evidence it lacked) and reconciled once, even when the file itself turns
    // out unusable. Returns the file's target; throws
    // ExplicitIntelligenceAssetRegistrationError with the resolved path when
    // the census did not make it an available asset. Errors of the store, the
    // reconciler and the census pass through unchanged, and the steps already
    // done stay done.
    LibraryIntelligenceTarget registerFile(const std::filesystem::path& file);

    // The path registerFile works on: standardised, links resolved.
    static std::string resolvedFilePath(const std::filesystem::path& file);

private:
    std::shared_ptr<const LibraryStore> m_library;
    std::shared_ptr<const VolumeFactsProvider> m_volumes;
    DirectoryReconciler m_reconciler;
    Clock m_now;
    std::mutex m_oneAtATime;
};

}  // namespace tovrin

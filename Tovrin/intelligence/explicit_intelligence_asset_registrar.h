#pragma once
// Makes an explicitly chosen file a library asset, so that durable
// intelligence work can be planned for it although it lies outside every
// folder the user turned a capability on for.
//
//   ExplicitIntelligenceAssetRegistrar registrar(library, census);
//   LibraryIntelligenceTarget target = registrar.registerFile("/home/me/Desktop/Interview.m4a");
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
        : std::runtime_error("The selected file is unavailable or unsupported: " + path), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

class ExplicitIntelligenceAssetRegistrar {
public:
    using Clock = std::function<SystemTime()>;

    ExplicitIntelligenceAssetRegistrar(std::shared_ptr<const LibraryStore> library,
                                       std::shared_ptr<const DirectoryCensusing> census,
                                       std::shared_ptr<const VolumeFactsProvider> volumes, Clock now = {});

    // The file's folder is recorded as a monitored folder without any
    // capability and taken in by one census; the file's target is returned.
    // Throws ExplicitIntelligenceAssetRegistrationError when the file is not
    // a regular file the census takes in, or the store's error.
    LibraryIntelligenceTarget registerFile(const std::filesystem::path& file);

private:
    std::shared_ptr<const LibraryStore> m_library;
    std::shared_ptr<const DirectoryCensusing> m_census;
    std::shared_ptr<const VolumeFactsProvider> m_volumes;
    Clock m_now;
    std::mutex m_oneAtATime;
};

}  // namespace tovrin

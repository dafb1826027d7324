#pragma once
// Carries the folders that had transcription switched on in the transcript
// database's old table into the library, once: copy every row as a monitored
// folder with a "transcription" capability, verify the library now says the
// same, record the migration, and only then drop the old table. Every step is
// its own transaction; the order keeps any interruption safe, and a run that
// fails is simply repeated at the next launch.
//
//   MonitoredDirectoryRegistry registry(library, transcripts, volumes);
//   registry.migrateLegacyDirectories();

#include "Tovrin/library/library_store.h"

#include <memory>
#include <mutex>
#include <stdexcept>

namespace tovrin {

class TranscriptStore;
class VolumeFactsProvider;

class MonitoredDirectoryRegistryError : public std::runtime_error {
public:
    enum class Kind { legacyVerificationFailed = 1 };
    explicit MonitoredDirectoryRegistryError(Kind kind);
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

class MonitoredDirectoryRegistry {
public:
    static constexpr const char* kMigrationID = "transcription-directories-to-library-v1";
    static constexpr const char* kSourceFingerprint = "transcripts.sqlite:transcription_directories:v1";
    static constexpr const char* kCompletedState = "completed";
    static constexpr const char* kCapabilityID = "transcription";

    // The stores must outlive the registry.
    MonitoredDirectoryRegistry(const LibraryStore& libraryStore, TranscriptStore& transcriptStore,
                               std::shared_ptr<const VolumeFactsProvider> volumes);

    // Idempotent. Throws MonitoredDirectoryRegistryError, LibraryStoreError
    // (a legacy path that is not canonical: invalidAbsolutePath) or
    // DatabaseError of either store; what was copied before a failure stays.
    // One run at a time per registry.
    void migrateLegacyDirectories(const std::function<SystemTime()>& clock = [] { return std::chrono::system_clock::now(); });

    // What the library records of a folder whose capability is set: its
    // locator and its identity evidence, each absent when it cannot be read.
    static LibraryDirectoryRegistration registration(const std::filesystem::path& folder,
                                                     const VolumeFactsProvider& volumes);

private:
    const LibraryStore& m_library;
    TranscriptStore& m_transcripts;
    std::shared_ptr<const VolumeFactsProvider> m_volumes;
    std::mutex m_oneAtATime;
};

}  // namespace tovrin

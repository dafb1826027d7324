#pragma once
// Forgetting a monitored folder's retained data in durable stages: its visual
// vectors, its transcript index rows, its presentation state, then its
// locations, orphan assets and folder record. After each stage the folder's
// forget intent in "library.sqlite" records it, so a run cut short by an error
// or by the end of the process continues from there. Media files and their
// sidecars are never touched.
//
//   LibraryDataRetentionService service(library, transcripts, operations);
//   LibraryForgetResult result = service.forget(directoryID).get();      // throws the first error
//   auto finished = service.resumePendingForgets().get();                // at launch
//
// The service runs its calls on its own serial executor, one at a time; the
// injected operations run there too and do their own thread switching. The
// futures carry the first error of a step unchanged (LibraryStoreError,
// DatabaseError, or whatever an injected operation threw). Nothing is undone
// on failure: the intent stays at its last recorded stage. Any thread may call.

#include "Tovrin/library/library_records.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovrin {

class LibraryStore;
class SerialExecutor;
class TranscriptStore;

struct LibraryForgetResult {
    std::string directoryID;
    std::string canonicalPath;
    // Counts of this call only; a stage an earlier run finished adds 0.
    std::int64_t removedVisualVectors = 0;
    std::int64_t removedTranscriptRows = 0;
    std::int64_t removedLocations = 0;
    std::int64_t removedOrphanAssets = 0;
    friend bool operator==(const LibraryForgetResult&, const LibraryForgetResult&) = default;
};

// What the service calls outside the two stores; each may throw to stop the
// run, except now.
struct LibraryDataRetentionOperations {
    // Stops whatever still works on the folder (observation, automatic
    // transcription) before anything is deleted; called on every run that has
    // work left, resumed ones included.
    std::function<void(const std::string& directoryID, const std::string& canonicalPath)> prepare;
    // Deletes the folder's visual-search vectors; answers how many.
    std::function<std::int64_t(const std::string& directoryID)> deleteVisual;
    // Removes the folder from recents, favourites and restoration.
    std::function<void(const std::string& directoryID, const std::string& canonicalPath)> removePresentation;
    // Every checkpoint time; the system clock when empty.
    std::function<SystemTime()> now;
    // Told each stage right after it was recorded.
    std::function<void(LibraryForgetStage stage)> didCheckpoint;
};

// resumePendingForgets tries every unfinished intent; when some failed it
// throws this after the last one, carrying the results of those that finished
// and the first failure (whose message it repeats).
class LibraryForgetResumeError : public std::runtime_error {
public:
    LibraryForgetResumeError(std::vector<LibraryForgetResult> finished, std::exception_ptr firstError,
                             std::string directoryID);
    const std::vector<LibraryForgetResult>& finished() const { return m_finished; }
    std::exception_ptr firstError() const { return m_firstError; }
    // The folder whose forget failed first.
    const std::string& directoryID() const { return m_directoryID; }

private:
    std::vector<LibraryForgetResult> m_finished;
    std::exception_ptr m_firstError;
    std::string m_directoryID;
};

class LibraryDataRetentionService {
public:
    // The stores are shared with their other users; empty operations act as
    // no-ops (deleteVisual answering 0).
    LibraryDataRetentionService(std::shared_ptr<const LibraryStore> library, std::shared_ptr<TranscriptStore> transcripts,
                                LibraryDataRetentionOperations operations);
    ~LibraryDataRetentionService();
    LibraryDataRetentionService(const LibraryDataRetentionService&) = delete;
    LibraryDataRetentionService& operator=(const LibraryDataRetentionService&) = delete;

    // Forgets one folder from the stage its intent recorded. A completed intent
    // answers its identifier and path with zero counts and calls nothing. An
    // empty identifier fails with invalidIdentifier, an unknown one with
    // missingDirectory, both before anything is written.
    std::future<LibraryForgetResult> forget(std::string directoryID);

    // Finishes every unfinished forget, oldest first, and answers their
    // results in that order; empty when none is pending. A failing forget
    // does not hold back the later ones: see LibraryForgetResumeError.
    std::future<std::vector<LibraryForgetResult>> resumePendingForgets();

private:
    LibraryForgetResult forgetNow(const std::string& directoryID) const;
    std::vector<LibraryForgetResult> resumeNow() const;
    SystemTime now() const;
    void checkpoint(LibraryForgetStage stage) const;

    std::shared_ptr<const LibraryStore> m_library;
    std::shared_ptr<TranscriptStore> m_transcripts;
    LibraryDataRetentionOperations m_operations;
    std::unique_ptr<SerialExecutor> m_executor;
};

}  // namespace tovrin

#pragma once
// What the application state lends a library data retention service, and the
// factory that binds a service to it for one forget or resume run.
//
//   auto service = makeLibraryDataRetentionService(std::weak_ptr<LibraryDataRetentionHost>(state));
//   if (!service) report("Tovrin’s retained-library stores are unavailable.");
//   else service->forget(directoryID);
//
// The service holds the host weakly: once the host is gone, prepare and
// removePresentation return at once and visual vectors are deleted in the
// default image vector database. The host's operations run on the Qt main
// thread (the caller's thread when there is no application object), and the
// service's thread waits there for the futures they answer, so the main
// thread must not wait for the service; the factory may be called from any
// thread.

#include "Tovrin/library/library_data_retention_service.h"

#include <QFuture>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tovrin {

class LibraryStore;
class TranscriptStore;

class LibraryDataRetentionHost {
public:
    virtual ~LibraryDataRetentionHost() = default;

    // The application's library store; none without one.
    virtual std::shared_ptr<const LibraryStore> libraryStore() = 0;
    // The transcription coordinator's transcript store, opened on demand;
    // none when it cannot be opened (the coordinator reports why).
    virtual std::shared_ptr<TranscriptStore> openTranscriptStore() = 0;
    // Main thread. Stops the reconciliation supervisor's observation of the
    // folder (building the supervisor when a library store exists; nothing
    // without one) and returns once it has stopped. Never fails.
    virtual void stopObservation(const std::string& directoryID) = 0;
    // Main thread. Turns automatic transcription of the folder on or off, as
    // the folder's toggle does; finished once the setting is applied. Never fails.
    virtual QFuture<void> setTranscriptionEnabled(const std::string& folderPath, bool enabled) = 0;
    // Main thread. Deletes the folder's vectors through the running image
    // embedding service, answering how many; none when there is no such
    // service. The future may fail.
    virtual std::optional<QFuture<std::int64_t>> deleteVisualThroughService(const std::string& directoryID) = 0;
    // Main thread. Removes the path and everything under it from recents,
    // favourites and restoration, moving the browser away from it. Never fails.
    virtual void removeFolderPresentation(const std::string& canonicalPath) = 0;
};

// Deletes a folder's vectors in the image vector database at its default place.
using DefaultVisualDeletion = std::function<std::int64_t(const std::string& directoryID)>;

// Removes the folder's vectors (as folder or as scope) from
// "image-embeddings.sqlite" in the user's support folder and answers how
// many; 0 when that file does not exist (nothing is created). Opens its own
// connection per call; any thread. Throws what opening or removing throws.
std::int64_t deleteVisualVectorsInDefaultDatabase(const std::string& directoryID);
// The same over the store at databasePath: the state passes its own
// support folder's, so a confined run never reaches the user's.
std::int64_t deleteVisualVectorsInDatabase(const std::filesystem::path& databasePath, const std::string& directoryID);

// No service without a host, a library store or a transcript store. When the
// host has no image embedding service (or is gone), deleteVisual goes to
// deleteInDefaultDatabase; with none given there are no stored image vectors
// to delete and it answers 0. now is the system clock; didCheckpoint is
// given each recorded stage on the service's thread (nothing when empty).
std::unique_ptr<LibraryDataRetentionService> makeLibraryDataRetentionService(
    const std::weak_ptr<LibraryDataRetentionHost>& host, DefaultVisualDeletion deleteInDefaultDatabase = {},
    std::function<void(LibraryForgetStage)> didCheckpoint = {});

}  // namespace tovrin

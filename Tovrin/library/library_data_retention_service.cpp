/*
 * Removes a monitored folder's retained data by moving its forget intent through the stages in
 * order. The public calls only queue work: forget queues forgetNow, and resumePendingForgets
 * queues resumeNow, which runs forgetNow for each unfinished intent. The stages before the last
 * delete first and record afterwards, so an interrupted one runs again on the next attempt and its
 * deletion has to tolerate finding nothing left.
 */
#include "Tovrin/library/library_data_retention_service.h"

#include "Tovrin/library/library_store.h"
#include "Tovrin/transcripts/transcript_store.h"
#include "TovrinIntelligenceCore/foundation/serial_executor.h"

#include <chrono>
#include <map>
#include <set>
#include <utility>

namespace tovrin {

// The base class is initialised before the members, so the message is read while the firstError
// parameter still holds the exception; only then is it moved into m_firstError. The pointer must
// not be null, which resumeNow ensures by throwing only after a failure.
LibraryForgetResumeError::LibraryForgetResumeError(std::vector<LibraryForgetResult> finished,
                                                   std::exception_ptr firstError, std::string directoryID)
    : std::runtime_error([&] {
          try {
              std::rethrow_exception(firstError);
          } catch (const std::exception& error) {
              return std::string(error.what());
          } catch (...) {
              return std::string("A library forget failed.");
          }
      }()),
      m_finished(std::move(finished)),
      m_firstError(std::move(firstError)),
      m_directoryID(std::move(directoryID)) {}

LibraryDataRetentionService::LibraryDataRetentionService(std::shared_ptr<const LibraryStore> library,
                                                         std::shared_ptr<TranscriptStore> transcripts,
                                                         LibraryDataRetentionOperations operations)
    : m_library(std::move(library)),
      m_transcripts(std::move(transcripts)),
      m_operations(std::move(operations)),
      m_executor(std::make_unique<SerialExecutor>("library-data-retention")) {
    if (!m_library || !m_transcripts) throw std::invalid_argument("The retention service needs both stores.");
}

// Defined here because the header only forward declares SerialExecutor, and unique_ptr needs the
// full type to delete it. m_executor is declared last, so it is destroyed first, while the stores
// and operations its tasks use still exist.
LibraryDataRetentionService::~LibraryDataRetentionService() = default;

std::future<LibraryForgetResult> LibraryDataRetentionService::forget(std::string directoryID) {
    return m_executor->submit([this, directoryID = std::move(directoryID)] { return forgetNow(directoryID); });
}

std::future<std::vector<LibraryForgetResult>> LibraryDataRetentionService::resumePendingForgets() {
    return m_executor->submit([this] { return resumeNow(); });
}

SystemTime LibraryDataRetentionService::now() const {
    return m_operations.now ? m_operations.now() : std::chrono::system_clock::now();
}

void LibraryDataRetentionService::checkpoint(LibraryForgetStage stage) const {
    if (m_operations.didCheckpoint) m_operations.didCheckpoint(stage);
}

LibraryForgetResult LibraryDataRetentionService::forgetNow(const std::string& directoryID) const {
    LibraryForgetIntent intent = m_library->prepareForget(directoryID, now());
    LibraryForgetResult result{intent.directoryID, intent.canonicalPath};
    if (intent.stage == LibraryForgetStage::completed) return result;

    // Copies, because advance replaces the whole intent while later stages still need the
    // identifier and path.
    const std::string id = intent.directoryID;
    const std::string path = intent.canonicalPath;
    if (m_operations.prepare) m_operations.prepare(id, path);

    // The store's answer replaces intent, which is what moves the loop on to the next case. The
    // observer is told after the write, so if it throws, the stage stays recorded and the next run
    // starts at the following one.
    const auto advance = [&](LibraryForgetStage target) {
        const SystemTime time = now();
        m_library->write([&](Connection& connection) {
            intent = LibraryStore::advanceForgetStage(connection, id, target, time);
        });
        checkpoint(target);
    };

    while (intent.stage != LibraryForgetStage::completed) {
        switch (intent.stage) {
        case LibraryForgetStage::prepared:
            result.removedVisualVectors = m_operations.deleteVisual ? m_operations.deleteVisual(id) : 0;
            advance(LibraryForgetStage::visualDataRemoved);
            break;
        case LibraryForgetStage::visualDataRemoved: {
            // Both answers depend on the folder's location rows, which finalizeForget deletes in
            // the last stage, so this stage has to come before it.
            std::vector<std::string> exclusive;
            std::map<std::string, LibrarySurvivingAssetLocation> surviving;
            // Two separate reads: nothing else writes this folder's locations
            // while it is offline with every capability off.
            m_library->read([&](Connection& connection) { exclusive = LibraryStore::exclusiveAssetIDs(connection, id); });
            m_library->read(
                [&](Connection& connection) { surviving = LibraryStore::survivingAssetLocations(connection, id); });
            const std::set<std::string> exclusiveSet(exclusive.begin(), exclusive.end());
            TranscriptStore::ForgottenDirectoryData forgotten;
            // This write is separate from the stage record in the library store; a run that ends
            // between the two calls forgetDirectory again next time.
            m_transcripts->writer()->write([&](Connection& connection) {
                connection.transaction(
                    [&] { forgotten = TranscriptStore::forgetDirectory(connection, path, exclusiveSet, surviving); });
            });
            result.removedTranscriptRows = forgotten.transcriptCount;
            advance(LibraryForgetStage::transcriptDataRemoved);
            break;
        }
        case LibraryForgetStage::transcriptDataRemoved:
            if (m_operations.removePresentation) m_operations.removePresentation(id, path);
            advance(LibraryForgetStage::presentationRemoved);
            break;
        case LibraryForgetStage::presentationRemoved: {
            const SystemTime time = now();
            LibraryForgetFinalization finalization;
            m_library->write(
                [&](Connection& connection) { finalization = LibraryStore::finalizeForget(connection, id, time); });
            result.removedLocations = finalization.removedLocationCount;
            result.removedOrphanAssets = std::int64_t(finalization.removedOrphanAssetIDs.size());
            // finalizeForget takes the place of advance here, so the local copy has to be set by
            // hand; otherwise the loop would enter this case again.
            intent.stage = LibraryForgetStage::completed;
            intent.updatedAt = now();
            checkpoint(LibraryForgetStage::completed);
            break;
        }
        case LibraryForgetStage::completed:
            break;
        }
    }
    return result;
}

// Calls forgetNow directly because it already runs on the serial executor; waiting there for a
// future from forget would wait for a task queued behind this one.
std::vector<LibraryForgetResult> LibraryDataRetentionService::resumeNow() const {
    std::vector<LibraryForgetIntent> pending;
    m_library->read([&](Connection& connection) { pending = LibraryStore::pendingForgetIntents(connection); });
    std::vector<LibraryForgetResult> results;
    std::exception_ptr firstError;
    std::string failedDirectoryID;
    // One folder that keeps failing must not keep every later one from being
    // forgotten at each launch.
    for (const LibraryForgetIntent& intent : pending) {
        try {
            results.push_back(forgetNow(intent.directoryID));
        } catch (...) {
            // With A, B and C pending and B and C failing, the error names B and carries A's
            // result; C's exception is dropped.
            if (!firstError) {
                firstError = std::current_exception();
                failedDirectoryID = intent.directoryID;
            }
        }
    }
    if (firstError) throw LibraryForgetResumeError(std::move(results), firstError, failedDirectoryID);
    return results;
}

}  // namespace tovrin

// tovrin-dev commands that forget a monitored folder's retained data through
// the retention service, over a library file and a transcript file:
//
//   library forget DB DIRID --transcripts TDB [--image-db IDB] [--stop-after STAGE]
//   library resume-forgets DB --transcripts TDB [--image-db IDB]
//
// "forget" prints one line {"checkpoint": STAGE} after each recorded stage,
// then the result as one line. --stop-after ends the process with _exit(3)
// right after that stage's checkpoint, as a crash at that point would.
// "resume-forgets" prints the list of results as one line. Nothing in this
// process observes folders, transcribes or shows a browser, so stopping the
// folder's work and removing its presentation have nothing to do here. The
// folder's visual vectors are deleted in the image vector database IDB, else
// in the support folder's one when it exists, as the application does.
#include "command_registry.h"

#include "Tovrin/appstate/intelligence/library_data_retention_host.h"
#include "Tovrin/library/library.h"
#include "Tovrin/transcripts/transcript_store.h"
#include "Tovrin/visualsearch/image_vector_repository.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

using namespace tovrin;
using namespace tovrin::dev;

namespace {

constexpr int kStoppedExitCode = 3;

Json forgetResultJson(const LibraryForgetResult& result) {
    return {{"directoryID", result.directoryID},
            {"canonicalPath", result.canonicalPath},
            {"removedVisualVectors", result.removedVisualVectors},
            {"removedTranscriptRows", result.removedTranscriptRows},
            {"removedLocations", result.removedLocations},
            {"removedOrphanAssets", result.removedOrphanAssets}};
}

Json forgetResultsJson(const std::vector<LibraryForgetResult>& results) {
    Json list = Json::array();
    for (const auto& result : results) list.push_back(forgetResultJson(result));
    return list;
}

void printForgetLine(const Json& value) {
    std::cout << value.dump() << '\n';
    std::cout.flush();
}

std::string existingFile(const std::string& path, const char* what) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        throw CommandError(std::string("no ") + what + " at " + path);
    return path;
}

std::string positional(Arguments& a, std::size_t index, const char* what) {
    if (a.positional().size() <= index) throw CommandError(std::string("missing ") + what);
    return a.positional()[index];
}

std::unique_ptr<LibraryDataRetentionService> makeService(Arguments& a, std::function<void(LibraryForgetStage)> checkpoint) {
    const std::string libraryPath = existingFile(positional(a, 0, "library database DB"), "library database");
    const std::string transcriptsPath = existingFile(a.required("transcripts"), "transcript database");
    auto library = std::make_shared<LibraryStore>(LibraryStore::open(libraryPath));
    auto transcripts = std::make_shared<TranscriptStore>(transcriptsPath);
    LibraryDataRetentionOperations operations;
    // Opened when the stage runs, so a store that cannot be opened fails that stage.
    if (auto imageDatabase = a.value("image-db")) {
        const std::filesystem::path path = *imageDatabase;
        operations.deleteVisual = [path](const std::string& directoryID) {
            return ImageVectorRepository(path).removeDirectory(directoryID);
        };
    } else {
        operations.deleteVisual = deleteVisualVectorsInDefaultDatabase;
    }
    operations.didCheckpoint = std::move(checkpoint);
    return std::make_unique<LibraryDataRetentionService>(std::move(library), std::move(transcripts),
                                                         std::move(operations));
}

TOVRIN_DEV_COMMAND("library forget",
                   "Forget a folder's retained data in stages: library forget DB DIRID --transcripts TDB"
                   " [--image-db IDB] [--stop-after STAGE]",
                   {}, [](Arguments& a) {
                       std::optional<LibraryForgetStage> stopAfter;
                       if (auto raw = a.value("stop-after")) {
                           stopAfter = libraryForgetStageFromRaw(*raw);
                           if (!stopAfter || *stopAfter == LibraryForgetStage::prepared)
                               throw CommandError("--stop-after must be visual_data_removed, transcript_data_removed,"
                                                  " presentation_removed or completed");
                       }
                       const std::string directoryID = positional(a, 1, "directory identifier DIRID");
                       auto service = makeService(a, [stopAfter](LibraryForgetStage stage) {
                           printForgetLine({{"checkpoint", std::string(rawValue(stage))}});
                           if (stage == stopAfter) {
                               std::fflush(nullptr);
                               ::_exit(kStoppedExitCode);
                           }
                       });
                       try {
                           printForgetLine(forgetResultJson(service->forget(directoryID).get()));
                       } catch (const std::exception& error) {
                           throw CommandError(error.what());
                       }
                       return 0;
                   });

TOVRIN_DEV_COMMAND("library resume-forgets",
                   "Finish unfinished forgets, oldest first: library resume-forgets DB --transcripts TDB"
                   " [--image-db IDB]",
                   {}, [](Arguments& a) {
                       auto service = makeService(a, {});
                       try {
                           printForgetLine(forgetResultsJson(service->resumePendingForgets().get()));
                       } catch (const LibraryForgetResumeError& error) {
                           // The forgets that did finish are still reported.
                           printForgetLine(forgetResultsJson(error.finished()));
                           throw CommandError(error.directoryID() + ": " + error.what());
                       } catch (const std::exception& error) {
                           throw CommandError(error.what());
                       }
                       return 0;
                   });

}  // namespace

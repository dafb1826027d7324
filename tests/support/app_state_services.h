#pragma once
// The landed services an application state is built over, made in one
// support folder with the user defaults in one configuration folder: what the
// tests and tovrin-dev build until the composition root does. Every service
// is the real one; a case replaces any input before it makes the state.
//
//   test::AppStateServices services(temp / "support", temp / "config");
//   services.inputs.favorites = {FavoriteLocation::fromURL(temp / "Clips")};
//   AppState state(services.inputs);
//
// Main thread (the state's thread) only.

#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/app_state_inputs.h"
#include "Tovrin/browser/directory_choosing.h"
#include "Tovrin/browser/file_access_coordinator.h"
#include "Tovrin/browser/system_file_access_backend.h"
#include "Tovrin/core/diagnostic_journal.h"
#include "Tovrin/core/preferences_store.h"
#include "Tovrin/core/window_frame_cleanup.h"
#include "Tovrin/deviceenvironment/device_environment_monitor.h"
#include "Tovrin/fileops/file_action_service.h"
#include "Tovrin/fileops/media_companion_service.h"
#include "Tovrin/files/file_catalog_service.h"
#include "Tovrin/intelligence/adaptive_intelligence_scheduler.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/library/library.h"
#include "Tovrin/shell/ui_test_visual_search_embedding_provider.h"
#include "Tovrin/tags/store/user_tag_store.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcripts/transcript_store.h"
#include "Tovrin/visualsearch/image_vector_repository.h"
#include "Tovrin/visualsearch/indexing/image_embedding_service.h"
#include "Tovrin/visualsearch/queries/visual_search_controller.h"
#include "Tovrin/visualsearch/visual_thumbnail_generator.h"
#include "TovrinIntelligenceCore/lease/intelligence_ownership_lease.h"

#include "tests/support/room_to_spare.h"
#include "tests/support/temp_folder.h"

#include <QSettings>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace tovrin::test {

struct AppStateServices {
    struct Options {
        // The library store, and with it the image services.
        bool withLibrary = true;
        // The library database to open instead of the support folder's.
        std::optional<std::filesystem::path> libraryFile = std::nullopt;
        // The transcript database to open instead of the support folder's.
        std::optional<std::filesystem::path> transcriptsFile = std::nullopt;
        // The image embedding service and visual search controller, over the
        // automation mode's visual fixture (no model needed).
        bool withVisualSearch = true;
        // A jobs centre of the composition root's (with the history file);
        // without one the state makes its own.
        bool givesJobsCenter = true;
        // The ownership lease of the support folder, taken as a test process.
        bool takesLease = true;
        // The jobs centre to give instead of a new one.
        std::shared_ptr<BackgroundActivityCenter> jobsCenter = nullptr;
    };

    AppStateServices(const std::filesystem::path& supportFolder, const std::filesystem::path& configFolder)
        : AppStateServices(supportFolder, configFolder, Options()) {}
    AppStateServices(const std::filesystem::path& supportFolder, const std::filesystem::path& configFolder,
                     Options options)
        : supportFolder(supportFolder),
          defaultsFile(SettingsPreferencesStore(configFolder).fileOfDomain(kAppPreferencesDomain)) {
        std::filesystem::create_directories(supportFolder);
        defaults = std::make_shared<QSettings>(QString::fromStdString(defaultsFile.string()), QSettings::IniFormat);
        scheduler = test::schedulerWithRoomToSpare();
        fileCatalog = std::make_shared<FileCatalogService>();
        fileActions = std::make_shared<FileActionService>();
        if (options.withLibrary)
            library = std::make_shared<LibraryStore>(
                LibraryStore::open(options.libraryFile.value_or(supportFolder / LibraryStore::kFileName)));
        const auto transcriptsFile = options.transcriptsFile.value_or(supportFolder / TranscriptStore::kDatabaseFileName);
        transcription = std::make_shared<TranscriptionCoordinator>(
            nullptr, fileCatalog, fileActions, scheduler,
            [transcriptsFile] { return std::make_shared<TranscriptStore>(transcriptsFile); },
            [library = library]() -> std::shared_ptr<LibraryStore> {
                if (!library) throw std::runtime_error("no library store");
                return library;
            },
            defaults, TranscriptionCoordinator::defaultBookmarkResolver);
        jobs = options.jobsCenter;
        if (!jobs && options.givesJobsCenter)
            jobs = std::make_shared<BackgroundActivityCenter>(
                supportFolder / BackgroundActivityCenter::kHistoryFileName, 50, std::chrono::system_clock::now(),
                [] { return std::chrono::system_clock::now(); }, 2.0);
        if (options.withVisualSearch && library) {
            auto repository =
                std::make_shared<ImageVectorRepository>(supportFolder / ImageVectorRepository::kDatabaseFileName);
            auto provider = std::make_shared<UITestVisualSearchEmbeddingProvider>(
                UITestVisualSearchEmbeddingProvider::kControlledDelay);
            auto thumbnails = std::make_shared<VisualThumbnailGenerator>();
            images = std::make_shared<ImageEmbeddingService>(provider, repository, library, scheduler, thumbnails, jobs);
            visual = std::make_shared<VisualSearchController>(provider, repository, library, thumbnails,
                                                              VisualSearchController::defaultVideoFrame);
        }
        if (options.takesLease) {
            auto attempt = IntelligenceOwnershipLease::take(supportFolder, IntelligenceProcessOwner::test,
                                                            static_cast<std::int32_t>(::getpid()),
                                                            std::chrono::system_clock::now());
            if (auto* held = std::get_if<std::unique_ptr<IntelligenceOwnershipLease>>(&attempt))
                lease = std::shared_ptr<IntelligenceOwnershipLease>(std::move(*held));
        }

        inputs.fileCatalogService = fileCatalog;
        inputs.fileActionService = fileActions;
        inputs.fileAccess = std::make_shared<FileAccessCoordinator>(std::make_shared<SystemFileAccessBackend>());
        inputs.mediaCompanion = std::make_shared<MediaCompanionService>();
        inputs.directoryChooser = std::make_shared<ConfinedDirectoryChooser>(supportFolder / "Moved");
        inputs.libraryStore = library;
        inputs.transcription = transcription;
        inputs.defaults = defaults;
        inputs.jobsHistoryURL = supportFolder / BackgroundActivityCenter::kHistoryFileName;
        inputs.supportDirectory = supportFolder;
        inputs.backgroundActivities = jobs;
        inputs.diagnosticJournal = std::make_shared<DiagnosticJournal>(std::nullopt);
        inputs.deviceEnvironmentMonitor = std::make_shared<SilentDeviceEnvironmentMonitor>();
        inputs.intelligenceScheduler = scheduler;
        inputs.intelligenceOwnershipLease = lease;
        inputs.imageEmbeddings = images;
        inputs.visualSearch = visual;
        inputs.makeUserTagStore = [file = supportFolder / UserTagStore::kFileName] { return UserTagStore::open(file); };
    }

    std::unique_ptr<AppState> makeState() { return std::make_unique<AppState>(inputs); }

    std::filesystem::path supportFolder;
    std::filesystem::path defaultsFile;  // the INI file of the application's preferences domain
    std::shared_ptr<QSettings> defaults;
    std::shared_ptr<AdaptiveIntelligenceScheduler> scheduler;
    std::shared_ptr<FileCatalogService> fileCatalog;
    std::shared_ptr<FileActioning> fileActions;
    std::shared_ptr<LibraryStore> library;
    std::shared_ptr<TranscriptionCoordinator> transcription;
    std::shared_ptr<BackgroundActivityCenter> jobs;
    std::shared_ptr<ImageEmbeddingService> images;
    std::shared_ptr<VisualSearchController> visual;
    std::shared_ptr<IntelligenceOwnershipLease> lease;
    AppState::Inputs inputs;
};

// A state over the services of a temporary folder, removed with it: what a
// view gallery or a demo shows a view over. No Visual Search, no lease; the
// given jobs centre when there is one.
struct TemporaryAppState {
    explicit TemporaryAppState(std::shared_ptr<BackgroundActivityCenter> jobs = nullptr)
        : services(folder / "support", folder / "config",
                   {.withVisualSearch = false, .takesLease = false, .jobsCenter = std::move(jobs)}),
          state(services.makeState()) {}

    TempFolder folder;
    AppStateServices services;
    std::unique_ptr<AppState> state;
};

}  // namespace tovrin::test

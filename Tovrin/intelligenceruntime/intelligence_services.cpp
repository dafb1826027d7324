/*
 * Builds the long-lived intelligence services from the support folder, the stores and the
 * collaborators passed in. The scheduler and the jobs centre come first, because the
 * transcription, embedding and visual search factories take them as arguments and pass them on.
 * The factories return shared pointers and keep no copy themselves, so the caller decides how long
 * a service lives. The device monitor is the exception: one instance is held here and shared by
 * every caller.
 */
#include "Tovrin/intelligenceruntime/intelligence_services.h"

#include "Tovrin/deviceenvironment/device_environment_monitor.h"
#include "Tovrin/deviceenvironment/device_environment_source.h"
#include "Tovrin/deviceenvironment/device_environment_sources.h"
#include "Tovrin/fileops/file_action_service.h"
#include "Tovrin/files/file_catalog_service.h"
#include "Tovrin/jobs/background_activity_center.h"
#include "Tovrin/library/library_store.h"
#include "Tovrin/transcriptembedding/durable_transcript_embedding_service.h"
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcripts/transcript_store.h"
#include "Tovrin/visualsearch/image_vector_repository.h"
#include "Tovrin/visualsearch/tinyclip_embedding_provider.h"
#include "Tovrin/visualsearch/tinyclip_resource_set.h"
#include "Tovrin/visualsearch/visual_thumbnail_generator.h"
#include "Tovrin/visualsearch/indexing/image_embedding_service.h"

#include <chrono>
#include <system_error>
#include <utility>

namespace tovrin::IntelligenceServices {

namespace {

// Joins the device sources and the monitor on the same process hub, so that holding this one
// object keeps both alive. Members are destroyed in reverse order, so the monitor goes before the
// sources.
class ProcessDeviceEnvironmentMonitor final : public DeviceEnvironmentMonitoring {
public:
    ProcessDeviceEnvironmentMonitor()
        : m_sources(DeviceEnvironmentSource::process().hub()), m_monitor(DeviceEnvironmentSource::process().hub()) {}
    std::unique_ptr<DeviceEnvironmentEventStream> events() override { return m_monitor.events(); }

private:
    DeviceEnvironmentSources m_sources;
    DeviceEnvironmentMonitor m_monitor;
};

}  // namespace

std::shared_ptr<AdaptiveIntelligenceScheduler> makeScheduler(const std::filesystem::path& supportFolder,
                                                             const IntelligenceCapabilityManifest::Table& declarations,
                                                             IntelligenceExecutionContext context,
                                                             IntelligenceSnapshotProvider snapshots) {
    // Starts from the application's configuration and replaces only the free-disk minimum, the
    // execution context and the snapshot provider; the rest of the policy stays as forApplication
    // set it. The provider is assigned even when the caller left it empty.
    auto configuration = AdaptiveIntelligenceScheduler::forApplication(supportFolder.string(), declarations);
    configuration.policy.minimumFreeDiskBytes = kMinimumFreeDiskBytes;
    configuration.executionContext = context;
    configuration.snapshotProvider = std::move(snapshots);
    return std::make_shared<AdaptiveIntelligenceScheduler>(std::move(configuration));
}

std::shared_ptr<BackgroundActivityCenter> makeJobsCenter(const std::filesystem::path& supportFolder) {
    // A full history takes tens of milliseconds to encode and write: the
    // main thread only hands the records over.
    return std::make_shared<BackgroundActivityCenter>(
        supportFolder / BackgroundActivityCenter::kHistoryFileName, 50, std::chrono::system_clock::now(),
        [] { return std::chrono::system_clock::now(); }, 2.0,
        BackgroundActivityCenter::Environment{.wallClock = {}, .report = {}, .didSave = {}, .saveOffMainThread = true});
}

std::shared_ptr<FileActionService> makeProcessFileActions() {
    DurableFileMutationExecutor executor;
    std::error_code journalError;
    const auto journal = fileMutationJournalDirectory(journalError);
    // The journal folder is set only when the lookup reported no error and gave a path. Otherwise
    // the executor keeps the journalDirectory it was constructed with, and the service is still
    // created.
    if (!journalError && !journal.empty()) executor.journalDirectory = journal;
    return std::make_shared<FileActionService>(std::move(executor));
}

// The stores arrive as functions and are passed on uncalled, so building the coordinator opens
// neither of them. It gets a file catalog and file actions of its own.
std::shared_ptr<TranscriptionCoordinator> makeTranscriptionCoordinator(
    std::shared_ptr<Transcribing> engine, TranscriptStoreProvider transcripts, LibraryStoreProvider library,
    std::shared_ptr<AdaptiveIntelligenceScheduler> scheduler, std::shared_ptr<BackgroundActivityCenter> activities,
    std::shared_ptr<QSettings> defaults) {
    auto coordinator = std::make_shared<TranscriptionCoordinator>(
        std::move(engine), std::make_shared<FileCatalogService>(), makeProcessFileActions(), std::move(scheduler),
        std::move(transcripts), std::move(library), std::move(defaults), TranscriptionCoordinator::defaultBookmarkResolver);
    // Attached after construction and only when there is one, so `activities` may be null here.
    if (activities) coordinator->setActivityCenter(std::move(activities));
    return coordinator;
}

std::shared_ptr<DurableTranscriptEmbeddingService> makeTranscriptEmbeddings(
    std::shared_ptr<EmbeddingProviding> provider, TranscriptStoreProvider transcripts, LibraryStoreProvider library,
    std::shared_ptr<AdaptiveIntelligenceScheduler> scheduler, std::shared_ptr<BackgroundActivityCenter> activities) {
    return std::make_shared<DurableTranscriptEmbeddingService>(std::move(provider), std::move(transcripts),
                                                               std::move(library), std::move(scheduler),
                                                               std::move(activities));
}

// Opens the repository first, so when that throws, no provider or thumbnail generator has been
// made. The service shares the repository, provider and thumbnail generator with the returned
// stack, so callers who use them directly work on the same objects as the indexing.
VisualSearchStack makeVisualSearchStack(
    const std::filesystem::path& supportFolder, std::shared_ptr<LibraryStore> library,
    std::shared_ptr<AdaptiveIntelligenceScheduler> scheduler, std::shared_ptr<BackgroundActivityCenter> activities,
    const std::function<std::shared_ptr<ImageEmbeddingProviding>()>& makeProvider,
    const std::function<std::shared_ptr<ImageVectorRepository>(const std::function<std::shared_ptr<ImageVectorRepository>()>&)>&
        openRepository) {
    VisualSearchStack stack;
    // Captures the support folder by reference, so openRepository has to call it before returning
    // and must not store it for later.
    const auto open = [&] { return std::make_shared<ImageVectorRepository>(supportFolder / kImageEmbeddingsFileName); };
    stack.repository = openRepository ? openRepository(open) : open();
    stack.provider = makeProvider ? makeProvider() : std::make_shared<TinyCLIPEmbeddingProvider>();
    stack.thumbnails = std::make_shared<VisualThumbnailGenerator>();
    stack.imageEmbeddings = std::make_shared<ImageEmbeddingService>(stack.provider, stack.repository, std::move(library),
                                                                    std::move(scheduler), stack.thumbnails,
                                                                    std::move(activities));
    return stack;
}

bool visualSearchModelIsInstalled() {
    std::error_code ignored;
    // The first existing candidate decides. A path that cannot be checked sets the error code
    // instead of throwing and reads as absent, so the search goes on to the next one. Only
    // existence is tested, not what the folder holds.
    for (const auto& folder : TinyCLIPResourceSet::candidateFolders(TinyCLIPResourceSet::preferredFolder()))
        if (std::filesystem::exists(folder, ignored)) return true;
    return false;
}

std::shared_ptr<DeviceEnvironmentMonitoring> processDeviceEnvironmentMonitor() {
    // Created on the first call, with initialization that is safe across threads; later calls
    // return the same object. The static keeps its own reference, so the monitor outlives callers
    // that drop theirs.
    static const auto monitor = std::make_shared<ProcessDeviceEnvironmentMonitor>();
    return monitor;
}

}  // namespace tovrin::IntelligenceServices

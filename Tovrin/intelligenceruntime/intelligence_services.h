#pragma once
// The long-lived intelligence services both composition roots build, the
// application's and the agent's runtime, each made one way: the scheduler,
// the jobs centre, the transcription coordinator over file actions that
// journal into the process's own folder, Related Search's embedding service,
// the Visual Search indexing stack and the process's device monitor.
//
//   auto scheduler = IntelligenceServices::makeScheduler(support, declarations, IntelligenceExecutionContext::foregroundApp);
//   auto jobs = IntelligenceServices::makeJobsCenter(support);
//   auto visual = IntelligenceServices::makeVisualSearchStack(support, library, scheduler, jobs, {});   // throws
//
// Main thread (the coordinator and the jobs centre are main-thread objects).

#include "Tovrin/intelligence/adaptive_intelligence_scheduler.h"
#include "Tovrin/intelligence/intelligence_capability_manifest.h"

#include <QSettings>

#include <filesystem>
#include <functional>
#include <memory>

namespace tovrin {

class BackgroundActivityCenter;
class DeviceEnvironmentMonitoring;
class DurableTranscriptEmbeddingService;
class EmbeddingProviding;
class FileActionService;
class ImageEmbeddingProviding;
class ImageEmbeddingService;
class ImageVectorRepository;
class LibraryStore;
class TranscriptStore;
class TranscriptionCoordinator;
class Transcribing;
class VisualThumbnailGenerator;

namespace IntelligenceServices {

inline constexpr std::int64_t kMinimumFreeDiskBytes = 1073741824;  // 1 GiB
inline constexpr const char* kImageEmbeddingsFileName = "image-embeddings.sqlite";

// The scheduler of the support folder: live device snapshots (unless tests
// give their own), the declared resource profiles, at least 1 GiB free.
std::shared_ptr<AdaptiveIntelligenceScheduler> makeScheduler(const std::filesystem::path& supportFolder,
                                                             const IntelligenceCapabilityManifest::Table& declarations,
                                                             IntelligenceExecutionContext context,
                                                             IntelligenceSnapshotProvider snapshots = {});

// 50 records in support/"jobs-history.json", updates at most every 2 s; a
// full history is written off the main thread. Unfinished jobs of the last
// run read as interrupted.
std::shared_ptr<BackgroundActivityCenter> makeJobsCenter(const std::filesystem::path& supportFolder);

// File actions whose executor journals into the process's own folder and
// names no tag database (the coordinator's sidecar moves).
std::shared_ptr<FileActionService> makeProcessFileActions();

using TranscriptStoreProvider = std::function<std::shared_ptr<TranscriptStore>()>;
using LibraryStoreProvider = std::function<std::shared_ptr<LibraryStore>()>;

// The coordinator over the engine, the process's file actions, the stores
// and the scheduler, reporting to the jobs centre; defaults (may be null)
// keep its time-remaining estimator.
std::shared_ptr<TranscriptionCoordinator> makeTranscriptionCoordinator(
    std::shared_ptr<Transcribing> engine, TranscriptStoreProvider transcripts, LibraryStoreProvider library,
    std::shared_ptr<AdaptiveIntelligenceScheduler> scheduler, std::shared_ptr<BackgroundActivityCenter> activities,
    std::shared_ptr<QSettings> defaults);

std::shared_ptr<DurableTranscriptEmbeddingService> makeTranscriptEmbeddings(
    std::shared_ptr<EmbeddingProviding> provider, TranscriptStoreProvider transcripts, LibraryStoreProvider library,
    std::shared_ptr<AdaptiveIntelligenceScheduler> scheduler, std::shared_ptr<BackgroundActivityCenter> activities);

struct VisualSearchStack {
    std::shared_ptr<ImageVectorRepository> repository;
    std::shared_ptr<ImageEmbeddingProviding> provider;
    std::shared_ptr<VisualThumbnailGenerator> thumbnails;
    std::shared_ptr<ImageEmbeddingService> imageEmbeddings;
};

// The repository on support/"image-embeddings.sqlite", the provider
// (TinyCLIP over the installed model when makeProvider is empty), the
// thumbnail generator and the indexing service. Throws the first failure;
// openRepository, when given, wraps the repository's opening (a launch interval).
VisualSearchStack makeVisualSearchStack(
    const std::filesystem::path& supportFolder, std::shared_ptr<LibraryStore> library,
    std::shared_ptr<AdaptiveIntelligenceScheduler> scheduler, std::shared_ptr<BackgroundActivityCenter> activities,
    const std::function<std::shared_ptr<ImageEmbeddingProviding>()>& makeProvider,
    const std::function<std::shared_ptr<ImageVectorRepository>(const std::function<std::shared_ptr<ImageVectorRepository>()>&)>&
        openRepository = {});

// Whether any TinyCLIP model folder exists. Nothing ships with Tovrin, so
// without one Visual Search is left out without a notice; a folder that is
// there but damaged is reported where the provider fails.
bool visualSearchModelIsInstalled();

// The process's device sources, fed into the process hub once and kept for good.
std::shared_ptr<DeviceEnvironmentMonitoring> processDeviceEnvironmentMonitor();

}  // namespace IntelligenceServices

}  // namespace tovrin

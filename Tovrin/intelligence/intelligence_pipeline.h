#pragma once
// Connects the capabilities with the durable work queue: plans and queues
// work, runs a started item through its capability and records the outcome
// (succeeded, failed, cancelled, or back in the queue when the input is a
// cloud file that is not on this computer).
//
//   IntelligencePipeline pipeline(store, IntelligenceCapabilityFactory({capability}), systemNow);
//   auto queued = pipeline.enqueue("transcription", asset, revision, IntelligenceMediaType::audio,
//                                  LibraryIntelligencePriority::nearline, LibraryIntelligenceWorkScale::small, false);
//   auto settled = pipeline.run(started, IntelligenceMediaType::audio, "/media/a.wav", stopToken);
//
// Every field is fixed at construction and nothing is shared between calls,
// so any thread may call and runs of different items proceed side by side;
// each call blocks its caller through the store writes and capability steps.

#include "Tovrin/intelligence/intelligence_capability_factory.h"
#include "Tovrin/intelligence/library_intelligence_work_store.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string_view>

namespace tovrin {

// Whether a path is a cloud placeholder whose content is not local.
using IntelligencePlaceholderTest = std::function<bool(const std::filesystem::path&)>;

// The sidecar whose absence makes transcription input missing.
inline constexpr char kTranscriptSidecarSuffix[] = ".transcript.json";

// True when the input of capabilityID at mediaURL is not on this computer:
// never for "transcript-embedding"; the media file, and for "transcription"
// also its transcript sidecar, otherwise.
bool intelligenceInputIsCloudPlaceholder(const std::filesystem::path& mediaURL, std::string_view capabilityID);
bool intelligenceInputIsCloudPlaceholder(const std::filesystem::path& mediaURL, std::string_view capabilityID,
                                         const IntelligencePlaceholderTest& isPlaceholder);
// The same rule; throws CloudPlaceholder::UnavailableError when the input is missing.
void requireLocalIntelligenceInput(const std::filesystem::path& mediaURL, std::string_view capabilityID);
void requireLocalIntelligenceInput(const std::filesystem::path& mediaURL, std::string_view capabilityID,
                                   const IntelligencePlaceholderTest& isPlaceholder);

class IntelligencePipeline {
public:
    static constexpr const char* kSource = "pipeline";
    static constexpr const char* kFailureCode = "capability-execution-failed";

    // isPlaceholder defaults to the system's answer (CloudPlaceholder).
    IntelligencePipeline(const LibraryStore& store, IntelligenceCapabilityFactory factory,
                         std::function<SystemTime()> now, IntelligencePlaceholderTest isPlaceholder = {});
    ~IntelligencePipeline();

    // Plans the work and moves it to queued; an up-to-date item comes back
    // unchanged. Throws IntelligenceCapabilityFactoryError (unknownCapability,
    // unsupportedMedia, retryLimitReached) or the store's errors.
    LibraryIntelligenceWork enqueue(std::string_view capabilityID, std::string_view assetID,
                                    std::string_view revisionID, IntelligenceMediaType mediaType,
                                    LibraryIntelligencePriority priority, LibraryIntelligenceWorkScale workScale,
                                    bool ignoringRetryLimit) const;

    // Runs a started item. Throws unknownCapability, incompatibleWork or
    // unsupportedMedia before touching the capability, then whatever process throws.
    LibraryIntelligenceWork run(const LibraryIntelligenceWork& work, IntelligenceMediaType mediaType,
                                const std::filesystem::path& mediaURL, std::stop_token stop = {}) const;

    // Drives the capability and records the outcome. Returns the succeeded or
    // requeued item; throws CancellationError after the item is recorded
    // cancelled, or the failure that ended the run after it is recorded failed.
    LibraryIntelligenceWork process(const LibraryIntelligenceWork& work, IntelligenceCapability& capability,
                                    IntelligenceMediaType mediaType, const std::filesystem::path& mediaURL,
                                    std::stop_token stop = {}) const;

    // Settles a started item failed with failureCode without running its
    // capability (an input the capability can no longer take). Throws the
    // store's refusals (a moved-on item: staleIntelligenceGeneration).
    LibraryIntelligenceWork recordFailure(const LibraryIntelligenceWork& work, const std::string& failureCode) const;

private:
    LibraryIntelligenceWorkStore m_store;
    IntelligenceCapabilityFactory m_factory;
    std::function<SystemTime()> m_now;
    IntelligencePlaceholderTest m_isPlaceholder;
    // Runs the cancellation clean-up off the caller and out of reach of its stop request.
    std::unique_ptr<TaskLauncher> m_cleanup;
};

}  // namespace tovrin

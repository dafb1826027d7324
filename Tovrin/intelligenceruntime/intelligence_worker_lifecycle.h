#pragma once
// The uniform handle on each long-lived intelligence worker, and the
// collection through which the intelligence owner starts, wakes, pauses,
// informs and quiesces all of them together.
//
//   auto workers = IntelligenceWorkerLifecycleCollection::standard(declarations, coordinator, embeddings, images);
//   workers.startAll(store);                       // on becoming the owner
//   workers.dispatch("transcript-embedding");      // for each id of the scheduler's dispatch stream
//   workers.yieldAll(IntelligenceDeferralReason::playbackActive);
//   workers.quiesceAll().then(app, [](QFuture<void> done) { ... });
//
// Main thread only (the Qt application's thread): every operation, every
// hook, and the continuations of the futures they return.

#include "Tovrin/deviceenvironment/device_environment_event.h"
#include "Tovrin/deviceenvironment/intelligence_deferral_reason.h"
#include "Tovrin/intelligence/intelligence_capability_manifest.h"
#include "Tovrin/intelligencework/intelligence_resource_profile.h"
#include "Tovrin/library/library.h"
#include "TovrinIntelligenceCore/foundation/signposter.h"

#include <QFuture>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

class ImageEmbeddingService;
class TranscriptEmbeddingService;
class TranscriptionCoordinator;

struct IntelligenceWorkerLifecycle {
    std::string capabilityID;
    IntelligenceResourceProfile resources;
    std::function<QFuture<void>()> start;                     // becoming the owner
    std::function<void()> kick;                               // wake if it can run now
    std::function<QFuture<void>(const std::string&)> reconcile;  // a monitored folder was reconciled
    std::function<QFuture<void>(const DeviceEnvironmentEvent&)> handleEnvironmentEvent;
    std::function<void(IntelligenceDeferralReason)> yield;    // stop the work in hand now, remember why
    std::function<QFuture<void>()> quiesce;                   // settle everything for a hand-off; may fail
};

class IntelligenceWorkerRegistrationIssue {
public:
    enum class Kind { manifestUnavailable = 1, undeclaredCapability, duplicateCapability };

    static IntelligenceWorkerRegistrationIssue manifestUnavailable(std::string id) { return {Kind::manifestUnavailable, std::move(id)}; }
    static IntelligenceWorkerRegistrationIssue undeclaredCapability(std::string id) { return {Kind::undeclaredCapability, std::move(id)}; }
    static IntelligenceWorkerRegistrationIssue duplicateCapability(std::string id) { return {Kind::duplicateCapability, std::move(id)}; }

    Kind kind() const { return m_kind; }
    const std::string& capabilityID() const { return m_capabilityID; }
    friend bool operator==(const IntelligenceWorkerRegistrationIssue&, const IntelligenceWorkerRegistrationIssue&) = default;

private:
    IntelligenceWorkerRegistrationIssue(Kind kind, std::string id) : m_kind(kind), m_capabilityID(std::move(id)) {}
    Kind m_kind;
    std::string m_capabilityID;
};

class IntelligenceWorkerLifecycleCollection {
public:
    static constexpr const char* kHandoffFailureCode = "ownership-handoff";
    static constexpr const char* kStartSource = "intelligence-owner-start";
    static constexpr const char* kKickEvent = "Worker Kick";
    static constexpr const char* kDispatchEvent = "Worker Dispatch";

    // Registers the offered lifecycles against the manifest's declarations
    // (none when the manifest could not be built). Never fails: what is left
    // out is described by registrationIssues(). trace defaults to the
    // process's "AssetReconciliation" signposter.
    IntelligenceWorkerLifecycleCollection(const std::optional<IntelligenceCapabilityManifest::Table>& declarations,
                                          std::vector<IntelligenceWorkerLifecycle> offered,
                                          std::shared_ptr<const Signposter> trace = {});

    // The lifecycles bound to the three services, in the order
    // "transcription", "transcript-embedding", "visual-search" (the last only
    // when images is set), each with its built-in profile.
    static std::vector<IntelligenceWorkerLifecycle> standardLifecycles(std::shared_ptr<TranscriptionCoordinator> coordinator,
                                                                       std::shared_ptr<TranscriptEmbeddingService> embeddings,
                                                                       std::shared_ptr<ImageEmbeddingService> images);
    static IntelligenceWorkerLifecycleCollection standard(const std::optional<IntelligenceCapabilityManifest::Table>& declarations,
                                                          std::shared_ptr<TranscriptionCoordinator> coordinator,
                                                          std::shared_ptr<TranscriptEmbeddingService> embeddings,
                                                          std::shared_ptr<ImageEmbeddingService> images,
                                                          std::shared_ptr<const Signposter> trace = {});

    const std::vector<IntelligenceWorkerLifecycle>& workers() const { return m_workers; }
    const std::vector<IntelligenceWorkerRegistrationIssue>& registrationIssues() const { return m_registrationIssues; }

    // With a store: requeues the work a hand-off deferred (its failure is
    // ignored), off the main thread; then awaits every worker's start in order.
    QFuture<void> startAll(std::shared_ptr<const LibraryStore> store,
                           SystemTime now = std::chrono::system_clock::now()) const;
    // "Worker Kick", then every kick in order.
    void kickAll() const;
    // The first worker of that exact id: "Worker Dispatch" and its kick. An unknown id does nothing.
    void dispatch(const std::string& capabilityID) const;
    // Every worker yields, except that playbackActive spares those whose profile does not defer during playback.
    void yieldAll(IntelligenceDeferralReason reason) const;
    // Awaits every worker's reconcile with the folder path, in order.
    QFuture<void> reconcileAll(const std::string& folderPath) const;
    // Asks every worker in order; fails with the first failure after the last.
    QFuture<void> quiesceAll() const;

private:
    std::vector<IntelligenceWorkerLifecycle> m_workers;
    std::vector<IntelligenceWorkerRegistrationIssue> m_registrationIssues;
    std::shared_ptr<const Signposter> m_trace;
};

}  // namespace tovrin

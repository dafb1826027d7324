#pragma once
// The intelligence as the views and the areas above see it: the lifecycle's
// quiescing and the playback it yields to, the transcription asked for (with
// its confirmations), transcript exports, the inspector's folder
// capabilities and the forgetting of a folder's library data.
// IntelligenceState implements it; a view takes an IntelligenceModel& and
// includes this header only.
//
//   intelligence.transcribeItems(selected);   // a confirmation first when the selection needs one
//   binder.bind(this, intelligence, {IntelligenceProperty::pendingExplicitTranscription}, [&] { refresh(); });

#include "Tovrin/observation/observable.h"
#include "Tovrin/transcription/transcription_work_models.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QFuture>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QUrl;

namespace tovrin {

enum class TranscriptExportFormat;
struct FileItem;
struct InspectorFolderIntelligenceCapability;

// The ids changed() carries (this area's from 5001; the areas' ids are distinct).
struct IntelligenceProperty {
    enum Id : PropertyId {
        inspectorFolderIntelligenceCapabilities = 5001,
        isRestoringFolderIntelligence,
        pendingTranscriptionEnableDirectory,
        pendingExplicitTranscription,
    };
};

class IntelligenceModel : public ObservableObject {
    Q_OBJECT
public:
    using URL = std::filesystem::path;

    struct TranscribeOncePlan {
        TranscriptionSelectionPreflight preflight;
        std::int64_t fileCount = 0;  // eligible files, and existing ones with replace
        friend bool operator==(const TranscribeOncePlan&, const TranscribeOncePlan&) = default;
    };

    // ---- The lifecycle and the playback it yields to
    virtual bool isRestoringFolderIntelligence() const = 0;
    virtual void setRestoringFolderIntelligence(bool value) = 0;
    virtual const Uuid& primaryPlaybackSourceID() const = 0;
    virtual const std::set<Uuid>& activePlaybackSourceIDs() const = 0;
    virtual QFuture<void> quiesceIntelligence() = 0;
    virtual void updatePlaybackActivity(bool isPlaying, std::optional<Uuid> sourceID = std::nullopt) = 0;
    virtual QFuture<void> reconcileMonitoredDirectoryNow(const URL& url) = 0;
    virtual void noteLifecycleStep(const std::string& step, const std::string& detail = {}) const = 0;

    // ---- Transcription asked for
    virtual const std::optional<URL>& pendingTranscriptionEnableDirectory() const = 0;
    virtual void setPendingTranscriptionEnableDirectory(std::optional<URL> value) = 0;
    virtual const std::optional<TranscriptionSelectionPreflight>& pendingExplicitTranscription() const = 0;
    virtual void setPendingExplicitTranscription(std::optional<TranscriptionSelectionPreflight> value) = 0;
    virtual void transcribeItems(const std::vector<FileItem>& items) = 0;
    virtual std::string pendingExplicitTranscriptionTitle() const = 0;
    virtual std::string pendingExplicitTranscriptionMessage() const = 0;
    virtual QFuture<void> confirmPendingExplicitTranscription() = 0;
    virtual QFuture<void> runExplicitTranscription(TranscriptionSelectionPreflight preflight) = 0;
    virtual bool isCurrentFolderTranscriptionEnabled() const = 0;
    virtual QFuture<void> toggleFolderTranscription(const URL& folder) = 0;
    virtual std::string pendingTranscriptionEnableMessage() const = 0;
    virtual QFuture<void> confirmPendingTranscriptionEnable() = 0;
    virtual QFuture<void> applyFolderTranscription(const URL& folder, bool enabled) = 0;
    // Throws TovrinIntentError nothingToTranscribe when there is nothing to do.
    virtual TranscribeOncePlan planTranscribeOnce(const std::vector<QUrl>& urls, bool replaceExisting) = 0;
    virtual QFuture<void> startPlannedTranscription(const TranscriptionSelectionPreflight& preflight) = 0;

    // ---- Transcript exports
    // The written file; none when nothing was written.
    virtual QFuture<std::optional<std::filesystem::path>> exportTranscript(const URL& media,
                                                                          TranscriptExportFormat format,
                                                                          const std::optional<std::string>& query) = 0;
    virtual QFuture<std::optional<std::string>> momentDestinationLabel(const URL& source, bool merged) = 0;

    // ---- The inspector's folder capabilities
    virtual const std::vector<InspectorFolderIntelligenceCapability>& inspectorFolderIntelligenceCapabilities()
        const = 0;
    virtual void setInspectorFolderIntelligenceCapabilities(
        std::vector<InspectorFolderIntelligenceCapability> value) = 0;
    virtual const std::optional<URL>& inspectorCapabilitiesDirectory() const = 0;
    virtual QFuture<void> refreshInspectorCapabilities(std::optional<URL> folder = std::nullopt) = 0;
    virtual void performInspectorCapabilityAction(const InspectorFolderIntelligenceCapability& row,
                                                  const URL& folder) = 0;
    // The UI tests' seeds of folder intelligence and monitored folders.
    virtual QFuture<void> seedUITestFolderIntelligence(std::vector<URL> folders, bool enablesTranscription) = 0;
    virtual QFuture<void> seedUITestFutureCapability(URL folder) = 0;
    virtual QFuture<void> installUITestMonitoredFolders(std::vector<URL> folders, bool manyScopesMomentWatches) = 0;
    virtual QFuture<void> installUITestFutureCapability(URL folder) = 0;

    // ---- Forgetting a folder's library data
    // True once the removal completed.
    virtual QFuture<bool> forgetLibraryData(const std::string& directoryID) = 0;
    virtual QFuture<void> resumePendingLibraryForgets() = 0;
    virtual QFuture<std::map<std::string, std::int64_t>> retainedVisualVectorCounts() = 0;

protected:
    using ObservableObject::ObservableObject;
};

}  // namespace tovrin

#pragma once
// The model of one quick viewer window: an item per file of the shared
// history, the selected one's availability (waiting for a cloud download
// when needed), its transcript and document text, and the viewers fed with
// it. Previous and next walk the whole history, not only this window's
// request.
//
//   QuickViewerSession session(request, history, services);
//   session.loadSelected();
//   session.selectNext();
//   session.close();          // inert afterwards; late results are dropped
//
// Every load and close moves loadGeneration on; a result is applied only
// while the generation it started with is current. Main thread only;
// changed() for the observed properties.

#include "Tovrin/externalopen/external_open_router.h"
#include "Tovrin/externalopen/quick_viewer_history.h"
#include "Tovrin/observation/observable.h"
#include "Tovrin/observation/property.h"
#include "Tovrin/quickviewer/quick_viewer_services.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovrin {

class QuickViewerSession final : public ObservableObject {
    Q_OBJECT
public:
    enum Key : PropertyId {
        itemsKey = 1,
        availablePathsKey,
        selectedIndexKey,
        transcriptStateKey,
        documentStateKey,
        isTranscriptPresentedKey,
        isClosedKey,
        selectedItemAvailabilityKey,
    };

    struct TranscriptState {
        enum class Kind { available = 1, failed, unavailable, loading };
        Kind kind = Kind::unavailable;
        std::optional<TranscriptDocument> document;  // available
        std::string message;                          // failed
        friend bool operator==(const TranscriptState&, const TranscriptState&) = default;
    };
    struct DocumentState {
        enum class Kind { loaded = 1, failed, idle, loading };
        Kind kind = Kind::idle;
        std::optional<LoadedTextDocument> document;  // loaded
        std::string message;                          // failed
        friend bool operator==(const DocumentState&, const DocumentState&) = default;
    };

    // Adds the request's files to the history (a new empty one when none is
    // given) and prepares an item for every history URL; loads nothing.
    QuickViewerSession(const ExternalOpenRequest& request, std::shared_ptr<QuickViewerHistory> history,
                       QuickViewerServices services, QObject* parent = nullptr);
    ~QuickViewerSession() override;

    const std::vector<FileItem>& items() const { return m_items.get(); }
    const std::set<std::string>& availablePaths() const { return m_availablePaths.get(); }
    std::size_t selectedIndex() const { return m_selectedIndex.get(); }
    const TranscriptState& transcriptState() const { return m_transcriptState.get(); }
    const DocumentState& documentState() const { return m_documentState.get(); }
    bool isTranscriptPresented() const { return m_isTranscriptPresented.get(); }
    void setTranscriptPresented(bool presented) { m_isTranscriptPresented.set(presented); }
    bool isClosed() const { return m_isClosed.get(); }
    const FileAvailabilityState& selectedItemAvailability() const { return m_selectedItemAvailability.get(); }
    std::uint64_t loadGeneration() const { return m_loadGeneration; }
    const std::shared_ptr<QuickViewerHistory>& history() const { return m_history; }

    std::optional<FileItem> selectedItem() const;
    // Whether the selected file existed when it was added to the history.
    bool isSelectedItemAvailable() const;

    void loadSelected();
    void absorb(const ExternalOpenRequest& request);
    void select(std::ptrdiff_t index);
    void selectNext();
    void retrySelected();
    void seek(double seconds);
    void pausePlayback();
    void reportPlaybackActivity();
    void close();

    // Told whether any of the session's players plays.
    std::function<void(bool playing)> playbackActivityChanged;

private:
    void openViewers(const FileItem& item, std::uint64_t generation);
    void startRetrieval(const FileItem& item, std::uint64_t generation);
    void startTranscriptLoad(const FileItem& item, std::uint64_t generation);
    void startDocumentLoad(const FileItem& item, std::uint64_t generation);
    void cancelTasks();
    bool isCurrent(std::uint64_t generation) const { return !m_isClosed.get() && m_loadGeneration == generation; }
    std::set<std::string> existingPaths(const std::vector<std::filesystem::path>& urls) const;

    QuickViewerServices m_services;
    std::shared_ptr<QuickViewerHistory> m_history;
    Property<std::vector<FileItem>> m_items{*this, itemsKey};
    Property<std::set<std::string>> m_availablePaths{*this, availablePathsKey};
    Property<std::size_t> m_selectedIndex{*this, selectedIndexKey, 0};
    Property<TranscriptState> m_transcriptState{*this, transcriptStateKey};
    Property<DocumentState> m_documentState{*this, documentStateKey};
    Property<bool> m_isTranscriptPresented{*this, isTranscriptPresentedKey, false};
    Property<bool> m_isClosed{*this, isClosedKey, false};
    Property<FileAvailabilityState> m_selectedItemAvailability{*this, selectedItemAvailabilityKey};
    QuickViewerCancel m_retrievalTask;
    QuickViewerCancel m_transcriptTask;
    QuickViewerCancel m_documentTask;
    std::uint64_t m_loadGeneration = 0;
    // Held weakly by the tasks: a result that outlives the session is dropped.
    std::shared_ptr<QuickViewerSession*> m_self;
};

}  // namespace tovrin

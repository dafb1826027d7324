#pragma once
// What the selection action bar and the tag filter bar ask of the
// application state, in one place. AppStateBrowserBarCalls forwards each to
// the state; a test or a tool puts a recorder in its place.
//
//   AppStateBrowserBarCalls calls(models);
//   performBrowserSelectionAction(browserSelectionSnapshot(models), BrowserSelectionAction::trash, false, calls);
//
// Main thread only, like the state.

#include "Tovrin/browsercontent/browser_bars_state.h"
#include "Tovrin/files/file_item.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <QPointer>

#include <cstddef>
#include <string>
#include <vector>

namespace tovrin {


class BrowserBarCalls {
public:
    virtual ~BrowserBarCalls() = default;

    // ---- The selection action bar
    virtual void activateSelectedItem() = 0;
    virtual void transcribeItems(const std::vector<FileItem>& items) = 0;
    // The items prepared (fetched, measured), then merged as whole files;
    // with forceAsk the merge asks for its destination.
    virtual void prepareMerge(const std::vector<FileItem>& items, bool forceAsk) = 0;
    virtual void cancelMergePreparation() = 0;
    virtual void requestBatchMoveToTrash() = 0;
    virtual void clearSelection() = 0;
    virtual void setLastErrorMessage(const std::string& message) = 0;
    virtual void prioritizeSelectedEnrichment(std::size_t limit) = 0;

    // ---- The tag filter bar
    virtual void showTaggedMoments() = 0;
    virtual void showTaggedFiles() = 0;
    virtual void toggleBrowserTagFilter(const Uuid& tagID) = 0;
    virtual void clearTagFilter() = 0;
};

// Each call on the state; nothing once the state is gone.
class AppStateBrowserBarCalls final : public BrowserBarCalls {
public:
    explicit AppStateBrowserBarCalls(const BrowserBarsModels& models);

    void activateSelectedItem() override;
    void transcribeItems(const std::vector<FileItem>& items) override;
    void prepareMerge(const std::vector<FileItem>& items, bool forceAsk) override;
    void cancelMergePreparation() override;
    void requestBatchMoveToTrash() override;
    void clearSelection() override;
    void setLastErrorMessage(const std::string& message) override;
    void prioritizeSelectedEnrichment(std::size_t limit) override;
    void showTaggedMoments() override;
    void showTaggedFiles() override;
    void toggleBrowserTagFilter(const Uuid& tagID) override;
    void clearTagFilter() override;

private:
    BrowserBarsModels m_models;
    QPointer<QObject> m_context;
};

}  // namespace tovrin

#pragma once
// The browser column's snapshot read from the application state, and its
// controls' actions run on it.
//
//   BrowserSearchControllersWatch watch(models);   // the controllers' fields as one observed value
//   binder.track(column, [&] { show(browserColumnSnapshot(models, &watch, reduceMotion)); });
//   performBrowserColumnAction(models, BrowserColumnAction::retryFolder);
//
// Main thread only.

#include "Tovrin/browsercontent/browser_column.h"
#include "Tovrin/observation/observable.h"
#include "Tovrin/observation/property.h"

#include <cstdint>
#include <memory>

namespace tovrin {

class AppStateAreas;
class BrowserItems;
class BrowserPresentation;
class DesktopModel;
class DestinationModel;
class FileActionsModel;
class FolderLoading;
class FolderTagsModel;
class ImageEmbeddingService;
class IntelligenceModel;
class ListingModel;
class LocationsNavigation;
class MergeModel;
class MomentWatchesModel;
class SearchModel;
class SearchQuery;
class SelectionModel;
class TagsModel;
class TranscriptionCoordinator;
class TranscriptSearchController;
class VisualSearchController;
class WindowModel;

// What the column, its toolbar and the toolbar's menus read and ask. The
// optional services are the state's own slots (none when absent); the
// context is the state's: queued actions do nothing once it is gone.
struct BrowserColumnModels {
    DesktopModel& desktop;
    WindowModel& window;
    DestinationModel& destination;
    LocationsNavigation& navigation;
    ListingModel& listing;
    SelectionModel& selection;
    BrowserItems& items;
    BrowserPresentation& presentation;
    FolderLoading& folderLoading;
    FileActionsModel& fileActions;
    MergeModel& merge;
    IntelligenceModel& intelligence;
    MomentWatchesModel& watches;
    SearchQuery& query;
    SearchModel& search;
    TagsModel& tags;
    FolderTagsModel& folderTags;
    TranscriptSearchController& transcriptSearch;
    TranscriptionCoordinator& transcription;
    const std::shared_ptr<VisualSearchController>& visualSearch;
    const std::shared_ptr<ImageEmbeddingService>& imageEmbeddings;
    QObject& context;
};

// The column's models out of the whole state, for the callers that still hold it.
BrowserColumnModels browserColumnModels(AppStateAreas& state);

// The search controllers announce their fields with signals of their own;
// this turns those the column reads into one observed revision.
class BrowserSearchControllersWatch final : public ObservableObject {
    Q_OBJECT
public:
    enum Key : PropertyId { revision = 1 };

    explicit BrowserSearchControllersWatch(const BrowserColumnModels& models, QObject* parent = nullptr);

    std::uint64_t currentRevision() const { return m_revision.get(); }

private:
    Property<std::uint64_t> m_revision{*this, revision, 0};
};

// Reads what the column shows. With a watch, the read records the
// controllers' revision too. Reads filteredItems (cached by the state) and
// the selected items; runs no filter pass of its own.
BrowserColumnSnapshot browserColumnSnapshot(const BrowserColumnModels& models, const BrowserSearchControllersWatch* watch,
                                            bool reduceMotion);

// The action's state operation. cancelFolderLoad, dismissError, the
// transfer's, the filters' and selectAll run at once; the rest (which may
// show a chooser or wait for the disk) are queued, with no handle kept, so
// a second press starts a second call.
void performBrowserColumnAction(const BrowserColumnModels& models, BrowserColumnAction action);

}  // namespace tovrin

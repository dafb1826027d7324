#pragma once
// The snapshots the selection action bar and the tag filter bar read from
// the application state.
//
//   binder.track(bar, [&] { bar->show(browserSelectionBar(browserSelectionSnapshot(state))); });
//
// Main thread only (inside a binder refresh the reads are recorded).

#include "Tovrin/browsercontent/browser_selection_bar.h"
#include "Tovrin/browsercontent/browser_tag_filter_bar.h"

class QObject;

namespace tovrin {

class AppStateAreas;
class BrowserItems;
class BrowserOpening;
class DesktopModel;
class DestinationModel;
class FileActionsModel;
class FolderTagsModel;
class IntelligenceModel;
class ListingModel;
class MergeModel;
class SearchModel;
class SearchQuery;
class SelectionModel;
class TagsModel;
class TranscriptSearchController;

// The models the two bars read and ask, and the transcript search whose
// finished query the tag filter bar shows. The context is the state's: the
// bars' calls do nothing once it is gone.
struct BrowserBarsModels {
    DesktopModel& desktop;
    DestinationModel& destination;
    ListingModel& listing;
    SelectionModel& selection;
    BrowserItems& items;
    BrowserOpening& opening;
    MergeModel& merge;
    IntelligenceModel& intelligence;
    FileActionsModel& fileActions;
    SearchQuery& query;
    SearchModel& search;
    TagsModel& tags;
    FolderTagsModel& folderTags;
    TranscriptSearchController& transcriptSearch;
    QObject& context;
};

// The bars' models out of the whole state, for the callers that still hold it.
BrowserBarsModels browserBarsModels(AppStateAreas& state);

BrowserSelectionSnapshot browserSelectionSnapshot(const BrowserBarsModels& models);
BrowserTagFilterSnapshot browserTagFilterSnapshot(const BrowserBarsModels& models);

}  // namespace tovrin

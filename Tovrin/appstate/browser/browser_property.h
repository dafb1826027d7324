#pragma once
// The property ids the browser area's changed() carries, apart from the area
// itself: its readers bind to them through the narrow interfaces
// (browser_listing.h and the others) without including browser_state.h.

#include "Tovrin/observation/observable.h"

namespace tovrin {

// The ids changed() carries (this area's from 6001; the areas' ids are distinct).
struct BrowserProperty {
    enum Id : PropertyId {
        folderSnapshot = 6001,
        selectedItemID,
        selectedItemIDs,
        browserMode,
        browserItemsRevision,
        browserSort,
        sortReversed,
        visualSearchResultSort,
        visualSearchSortReversed,
        mediaFilters,
        // 6011 is the viewers' viewerMode (ViewersProperty::viewerMode), kept from here.
        browserReturnToken = 6012,
        isLoadingFolder,
        pendingFolderURL,
        isEnrichingMetadata,
        folderLoadFailure,
        inspectedTypeFactsByPath,
    };
};

}  // namespace tovrin

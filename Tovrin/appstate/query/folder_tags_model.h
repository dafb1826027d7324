#pragma once
// The shown folder's tags as the browser and the views read them: each
// listed file's tags, the folder's tag summaries, the tag filter, and the
// search put aside while the filter shows Moments. The tags area holds them
// for now; a view takes a FolderTagsModel& and includes this header only.
//
//   if (!folderTags.browserTagFilter().empty()) folderTags.setBrowserTagFilter({});
//   binder.bind(this, folderTags.observable(), {FolderTagsProperty::browserTagFilter}, [&] { refresh(); });

#include "Tovrin/observation/observable.h"
#include "Tovrin/tags/folder_tag_index.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

struct BrowserTagMomentsSavedSearch;

// The ids of these properties in the changed() of observable(): the tags
// area's own numbers, which tools print.
struct FolderTagsProperty {
    enum Id : PropertyId {
        folderTags = 10001,
        folderTagSummaries,
        browserTagFilter,
        browserTagMomentsSavedSearch,
    };
};

class FolderTagsModel {
public:
    // The object whose changed() carries the FolderTagsProperty ids.
    virtual ObservableObject& observable() const = 0;

    // The shown folder's tag index, by file path.
    virtual const std::map<std::string, FolderItemTags>& folderTags() const = 0;
    virtual void setFolderTags(std::map<std::string, FolderItemTags> value) = 0;
    virtual const std::vector<FolderTagSummary>& folderTagSummaries() const = 0;
    virtual void setFolderTagSummaries(std::vector<FolderTagSummary> value) = 0;
    // The tags a listed file must carry one of to be shown; empty: no filter.
    virtual const std::vector<Uuid>& browserTagFilter() const = 0;
    virtual void setBrowserTagFilter(std::vector<Uuid> value) = 0;
    virtual const std::optional<BrowserTagMomentsSavedSearch>& browserTagMomentsSavedSearch() const = 0;
    virtual void setBrowserTagMomentsSavedSearch(std::optional<BrowserTagMomentsSavedSearch> value) = 0;

protected:
    FolderTagsModel() = default;
    FolderTagsModel(const FolderTagsModel&) = delete;
    FolderTagsModel& operator=(const FolderTagsModel&) = delete;
    ~FolderTagsModel() = default;
};

}  // namespace tovrin

#pragma once
// The shown folder's tags as the browser and the views read them: each
// listed file's tags, the folder's tag summaries, the tag filter, and the
// search put aside while the filter shows Moments. Below the listing, so the
// browser filters by it and the tags area writes it without either reaching
// up; a view takes a FolderTagsModel& and includes this header only.
//
//   if (!folderTags.browserTagFilter().empty()) folderTags.setBrowserTagFilter({});
//   binder.bind(this, folderTags.observable(), {FolderTagsProperty::browserTagFilter}, [&] { refresh(); });
//
// Every property follows the setter rule of Property. While a store is in
// progress, before changed() reaches the views: every assignment of the
// folder's tags announces folderTagsAssigned, and a filter that differs from
// the one before announces browserTagFilterChanged with that one. Main
// thread only.

#include "Tovrin/appstate/query/query_values.h"
#include "Tovrin/observation/property.h"
#include "Tovrin/tags/folder_tag_index.h"
#include "TovrinIntelligenceCore/foundation/uuid.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovrin {

// The ids of these properties in changed(): the tags area's own numbers,
// which tools print.
struct FolderTagsProperty {
    enum Id : PropertyId {
        folderTags = 10001,
        folderTagSummaries,
        browserTagFilter,
        browserTagMomentsSavedSearch,
    };
};

class FolderTagsModel final : public ObservableObject {
    Q_OBJECT
public:
    explicit FolderTagsModel(QObject* parent = nullptr);
    ~FolderTagsModel() override;

    // The object whose changed() carries the FolderTagsProperty ids.
    ObservableObject& observable() const { return const_cast<FolderTagsModel&>(*this); }

    // The shown folder's tag index, by file path.
    const std::map<std::string, FolderItemTags>& folderTags() const { return m_folderTags.get(); }
    void setFolderTags(std::map<std::string, FolderItemTags> value) { m_folderTags.set(std::move(value)); }
    const std::vector<FolderTagSummary>& folderTagSummaries() const { return m_folderTagSummaries.get(); }
    void setFolderTagSummaries(std::vector<FolderTagSummary> value) { m_folderTagSummaries.set(std::move(value)); }
    // The tags a listed file must carry one of to be shown; empty: no filter.
    const std::vector<Uuid>& browserTagFilter() const { return m_browserTagFilter.get(); }
    void setBrowserTagFilter(std::vector<Uuid> value) { m_browserTagFilter.set(std::move(value)); }
    const std::optional<BrowserTagMomentsSavedSearch>& browserTagMomentsSavedSearch() const
        { return m_browserTagMomentsSavedSearch.get(); }
    void setBrowserTagMomentsSavedSearch(std::optional<BrowserTagMomentsSavedSearch> value)
        { m_browserTagMomentsSavedSearch.set(std::move(value)); }

signals:
    void folderTagsAssigned();
    // A different filter (order counts); previous is the one it replaced.
    void browserTagFilterChanged(const std::vector<tovrin::Uuid>& previous);

private:
    Property<std::map<std::string, FolderItemTags>> m_folderTags{
        *this, FolderTagsProperty::folderTags, {},
        [this](const std::map<std::string, FolderItemTags>&) { emit folderTagsAssigned(); }};
    Property<std::vector<FolderTagSummary>> m_folderTagSummaries{*this, FolderTagsProperty::folderTagSummaries};
    Property<std::vector<Uuid>> m_browserTagFilter{*this, FolderTagsProperty::browserTagFilter, {},
                                                 [this](const std::vector<Uuid>& previous) {
                                                     if (previous != m_browserTagFilter.get())
                                                         emit browserTagFilterChanged(previous);
                                                 }};
    Property<std::optional<BrowserTagMomentsSavedSearch>> m_browserTagMomentsSavedSearch{
        *this, FolderTagsProperty::browserTagMomentsSavedSearch};
};

}  // namespace tovrin

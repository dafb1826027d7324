#pragma once
// The unified search results: the kind chips, the media-filter note, and
// the groups as a list of headers and match rows, a grid of cards under the
// same headers, the tag empty state or the gallery's place. A group's header
// is a widget over its row; collapsing it removes its rows (never a reset)
// and the header keeps its place on screen.
//
//   auto* unified = new UnifiedResultsView(actions);
//   unified->present(unifiedResultsInputs(state), suggestions, tagEmptyView);
//
// Main thread only.

#include "Tovrin/searchresults/match_result_views.h"
#include "Tovrin/searchresults/model/search_results_model.h"
#include "Tovrin/searchresults/model/unified_results.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QHBoxLayout;

namespace tovrin {

class SearchFileTypeEmptyState;
class SearchTagEmptyState;

struct UnifiedResultsActions {
    std::function<void(std::optional<SearchMatchType>)> chooseKind;  // none: All
    std::function<void(SearchMatchType)> toggleGroup;
    std::function<void(const SearchEmptyButton&)> perform;  // empty states and suggestions
    MatchListActions rows;
};

class UnifiedResultsView final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kChipsIdentifier[] = "search.unified.chips";
    static constexpr char kGalleryIdentifier[] = "search.unified.gallery";

    explicit UnifiedResultsView(UnifiedResultsActions actions, QWidget* parent = nullptr);
    ~UnifiedResultsView() override;

    // The inputs shown from now on; the tag empty state's view for when it
    // shows, and the Tags group's suggestions.
    void present(const UnifiedResultsInputs& in, const std::vector<UserTagSummary>& suggestions,
                 const SearchEmptyStateView& tagEmpty);

    // A header's toggle (its button or a click on the header): stores the
    // anchor that keeps the header in place, then asks for the toggle.
    void toggleGroup(SearchMatchType type);

    MatchListModel& rows() const { return *m_rows; }
    MatchTableView* table() const { return m_table; }
    MatchGridView* grid() const { return m_grid; }
    MatchListView* currentList() const;
    // Where the gallery goes in gallery mode.
    QWidget* gallerySlot() const { return m_gallery; }
    const std::vector<QToolButton*>& chips() const { return m_chips; }
    QLabel* note() const { return m_note; }
    SearchFileTypeEmptyState* fileTypeState() const { return m_fileType; }
    SearchTagEmptyState* tagEmptyState() const { return m_tagEmpty; }
    UnifiedContent content() const { return m_content; }
    // The header widget of a displayed group in the current list.
    QWidget* header(SearchMatchType type) const;

private:
    void presentChips(const UnifiedResultsInputs& in);
    void presentHeaders(MatchListView* list, const std::vector<UserTagSummary>& suggestions);
    ResultRowFrames visibleFrames(MatchListView* list, const std::vector<std::string>& extra) const;

    UnifiedResultsActions m_actions;
    std::unique_ptr<MatchListModel> m_rows;
    QScrollArea* m_chipArea;
    QHBoxLayout* m_chipRow;
    std::vector<QToolButton*> m_chips;
    std::vector<UnifiedKindChip> m_chipValues;
    QLabel* m_note;
    SearchFileTypeEmptyState* m_fileType;
    QStackedWidget* m_pages;
    SearchTagEmptyState* m_tagEmpty;
    MatchTableView* m_table;
    MatchGridView* m_grid;
    QWidget* m_gallery;
    UnifiedContent m_content = UnifiedContent::list;
    ResultsLayoutMemory m_memory;
    std::optional<std::string> m_focused;
    // The header each shown header widget was made for.
    std::map<std::string, std::pair<UnifiedGroupHeader, std::vector<UserTagSummary>>> m_headerValues;
    std::vector<std::string> m_lastIDs;
};

}  // namespace tovrin

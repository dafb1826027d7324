#pragma once
// The search results area in place of the folder listing: the selection
// header, the search empty states, the select-all responder and the results
// view that chooses between progress, the unavailable state, the empty
// states and the result layouts, with the keyboard handling of the list.
//
//   auto* header = new SearchSelectionHeader([&] { state.selectAllFilteredItems(); });
//   header->setCounts(12, 3);   // "12 matches · 3 selected"
//   auto* results = new TranscriptSearchResultsView(state);
//   results->setFocusedValues(&focused);   // Edit > Select All while it has the keyboard
//
// Main thread only.

#include "Tovrin/searchresults/model/search_results_model.h"
#include "Tovrin/searchresults/model/unified_results.h"
#include "Tovrin/uikit/content_unavailable_view.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

class QAbstractItemView;
class QHBoxLayout;
class QLabel;
class QMediaPlayer;
class QMenu;
class QPushButton;
class QSettings;
class QStackedWidget;

namespace tovrin {

class AppStateAreas;
class Binder;
class FocusedValues;
class MatchFrameThumbnails;
class MatchGridView;
class MatchListModel;
class MatchTableView;
class PlayerItem;
class PlayerItemDiagnostics;
class SearchSelectionBar;
class UnifiedResultsView;
class ResultsGalleryView;
class SearchSelectionExports;
class ViewerKeyHandling;

class SearchSelectionHeader final : public QWidget {
    Q_OBJECT
public:
    explicit SearchSelectionHeader(std::function<void()> selectAll, QWidget* parent = nullptr);
    // "Select All Matches" is disabled while count is 0.
    void setCounts(std::int64_t count, std::int64_t selectedCount);
    QString text() const;
    QPushButton* selectAllButton() const { return m_selectAll; }

private:
    QLabel* m_text;
    QPushButton* m_selectAll;
};

// A search's empty state: a placeholder with its buttons and, for a tag
// query, the "Did you mean" row.
class SearchEmptyState : public QWidget {
    Q_OBJECT
public:
    explicit SearchEmptyState(const QString& identifier, QWidget* parent = nullptr);
    void present(const QString& title, const QString& symbol, const QString& description,
                 std::vector<ContentUnavailableView::Button> buttons);
    // The view's texts, buttons and suggestions, each button running perform.
    void present(const SearchEmptyStateView& view, const std::function<void(const SearchEmptyButton&)>& perform);
    ContentUnavailableView* content() const { return m_view; }

private:
    ContentUnavailableView* m_view;
    QWidget* m_suggestions;
    QHBoxLayout* m_suggestionRow;
};

// Matches that only the media filters hide.
class SearchFileTypeEmptyState final : public SearchEmptyState {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "search.file-type-empty-state";
    explicit SearchFileTypeEmptyState(QWidget* parent = nullptr) : SearchEmptyState(kIdentifier, parent) {}
};

// A tag-filtered search without a tagged match.
class SearchTagEmptyState final : public SearchEmptyState {
    Q_OBJECT
public:
    static constexpr const char* kIdentifier = SearchResultsID::tagEmpty;
    explicit SearchTagEmptyState(QWidget* parent = nullptr) : SearchEmptyState(kIdentifier, parent) {}
    static bool applies(const AppStateAreas& state) { return searchTagEmptyStateApplies(state); }
};

// The invisible keyboard target behind the results: Edit > Select All acts
// on the matches while it has the focus. It takes the focus on a raised
// claim only, never from a text being edited.
class SearchResultsSelectAllResponder final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "transcript-search.select-all-responder";
    SearchResultsSelectAllResponder(std::int64_t claim, QWidget* parent = nullptr);
    // Publishes the select-all value while focused values are given.
    void setFocusedValues(FocusedValues* focused);
    void update(std::int64_t claim, bool canSelectAll, std::function<void()> selectAll);
    bool canSelectAll() const { return m_canSelectAll; }
    void selectAll() const { if (m_perform) m_perform(); }

private:
    void publish();

    SelectAllResponderClaim m_claim;
    bool m_canSelectAll = false;
    std::function<void()> m_perform;
    QPointer<FocusedValues> m_focused;
};

// Keeps the focused row of a result list in view: scrolls it to the centre
// when the rule asks, animated over 150 ms unless motion is reduced.
class SearchFollowSelection final : public QObject {
    Q_OBJECT
public:
    using IndexOf = std::function<QModelIndex(const std::string& id)>;
    SearchFollowSelection(QAbstractItemView* view, IndexOf indexOf);
    // On screen: straight to the focus, unanimated.
    void appeared(const std::optional<std::string>& focus);
    // A focus change; dragging and the surface as the rule reads them.
    void focusChanged(const std::optional<std::string>& focus, bool dragging, bool unifiedActive, BrowserMode mode,
                      bool reduceMotion);
    // The scroll value the last follow aimed for.
    std::optional<int> lastTarget() const { return m_lastTarget; }

private:
    void scroll(const QModelIndex& index, bool animated);

    QPointer<QAbstractItemView> m_view;
    IndexOf m_indexOf;
    std::optional<std::string> m_focus;
    std::optional<int> m_lastTarget;
};

// The gallery's preview player: at most one, for the focused video match,
// positioned at its hit and not playing; released before the next is made.
class SearchGalleryPreview final : public QObject {
    Q_OBJECT
public:
    explicit SearchGalleryPreview(QObject* parent = nullptr);
    ~SearchGalleryPreview() override;
    void refresh(const SearchResultsSnapshot& snapshot);
    void release();
    QMediaPlayer* player() const;
    PlayerItemDiagnostics* diagnostics() const { return m_diagnostics.get(); }
    const std::optional<GalleryPreviewTarget>& target() const { return m_target; }

private:
    QPointer<QMediaPlayer> m_player;
    std::unique_ptr<PlayerItem> m_item;
    std::unique_ptr<PlayerItemDiagnostics> m_diagnostics;
    std::optional<GalleryPreviewTarget> m_target;
};

// Unified and transcript search results.
class TranscriptSearchResultsView final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "transcript-search.results";
    // The surfaces, by their identifiers (unified and gallery still to come).
    static constexpr char kUnifiedIdentifier[] = "transcript-search.unified-results";
    static constexpr char kTableIdentifier[] = "transcript-search.match-table";
    static constexpr char kGridIdentifier[] = "transcript-search.match-grid";
    static constexpr char kGalleryIdentifier[] = "transcript-search.gallery";
    static constexpr char kSearchingIdentifier[] = "transcript-search.searching";
    static constexpr char kUnavailableIdentifier[] = "transcript-search.unavailable";
    static constexpr char kEmptyIdentifier[] = "transcript-search.empty-state";
    static constexpr char kBarSlotIdentifier[] = "transcript-search.selection-bar-slot";

    explicit TranscriptSearchResultsView(AppStateAreas& state, QWidget* parent = nullptr);
    ~TranscriptSearchResultsView() override;

    void setFocusedValues(FocusedValues* focused);
    SearchResultsInteraction& interaction() { return *m_interaction; }
    SearchResultsSelectAllResponder* responder() const { return m_responder; }
    SearchGalleryPreview& galleryPreview() const { return *m_preview; }
    SearchResultsContent content() const { return m_content; }
    // The transcript match table and grid, and the rows both show.
    MatchTableView* matchTable() const { return m_matchTable; }
    MatchGridView* matchGrid() const { return m_matchGrid; }
    MatchListModel& matchRows() const { return *m_matchRows; }
    const std::vector<UserTagSummary>& tagSuggestions() const { return m_suggestions; }
    // Runs the pending refresh now.
    void refreshNow();
    // Shows the given state from now on instead of the application's (the
    // view gallery's fixtures); suggestions as given.
    void presentFixture(SearchResultsSnapshot snapshot, std::vector<UserTagSummary> suggestions = {});
    // The same for unified results: these groups from now on.
    void presentUnifiedFixture(UnifiedResultsInputs inputs, std::vector<UserTagSummary> suggestions = {});
    UnifiedResultsView* unifiedResults() const { return m_unifiedView; }
    // The gallery of plain transcript search, and the one of unified results.
    ResultsGalleryView* gallery() const { return m_galleryView; }
    ResultsGalleryView* unifiedGallery() const { return m_unifiedGallery; }

    // A click on a row of a result surface.
    void selectMatch(const std::string& id, Qt::KeyboardModifiers modifiers);

    // The bar under the results while matches are selected.
    SearchSelectionBar* selectionBar() const { return m_selectionBar; }
    // A new bar over other exports and user defaults (tests, fixtures).
    void replaceSelectionBar(std::shared_ptr<SearchSelectionExports> exports, QSettings* settings);
    // The context menu of a result row, card, filmstrip or gallery item:
    // Play (opens the match), Export Moment or Merge/Export N Moments, Find
    // Visually Similar, as they apply; parented to parent, no actions when
    // nothing applies.
    QMenu* matchContextMenu(const SearchMatch& match, QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRefresh();
    void refresh();
    // The unified content's task: the File Names group brought up to date
    // whenever the content's identity (tag generation, items revision,
    // media filters, tag filter) changes; stopped when the content leaves.
    void refreshUnifiedFileResults(bool shown);
    void startSuggestions();
    void presentMatches(const SearchResultsSnapshot& s);

    AppStateAreas& m_state;
    std::unique_ptr<SearchResultsInteraction> m_interaction;
    std::unique_ptr<SearchGalleryPreview> m_preview;
    SearchSelectionHeader* m_header;
    QStackedWidget* m_pages;
    QWidget* m_searching;
    SearchEmptyState* m_unavailable;
    SearchEmptyState* m_empty;
    SearchTagEmptyState* m_tagEmpty;
    SearchFileTypeEmptyState* m_fileTypeEmpty;
    QWidget* m_unified;
    UnifiedResultsView* m_unifiedView;
    ResultsGalleryView* m_galleryView;
    SearchFollowSelection* m_unifiedTableFollow;
    SearchFollowSelection* m_unifiedGridFollow;
    ResultsGalleryView* m_unifiedGallery;
    std::optional<UnifiedResultsInputs> m_lastUnified;
    std::optional<UnifiedResultsInputs> m_unifiedFixture;
    std::optional<std::string> m_unifiedRefreshIdentity;
    std::stop_source m_unifiedRefreshStop;
    std::unique_ptr<MatchListModel> m_matchRows;
    MatchFrameThumbnails* m_pictures;
    MatchTableView* m_matchTable;
    MatchGridView* m_matchGrid;
    SearchFollowSelection* m_tableFollow;
    SearchFollowSelection* m_gridFollow;
    QWidget* m_table;
    QWidget* m_grid;
    QWidget* m_gallery;
    QWidget* m_barSlot;
    SearchSelectionBar* m_selectionBar = nullptr;
    SearchResultsSelectAllResponder* m_responder = nullptr;
    ViewerKeyHandling* m_keys;
    SearchResultsContent m_content = SearchResultsContent::empty;
    std::vector<UserTagSummary> m_suggestions;
    std::optional<std::string> m_suggestionsKey;
    std::optional<std::string> m_previewFocus;  // the focus the preview was made for
    bool m_previewShown = false;
    bool m_refreshPending = false;
    // The search generation whose first exact rows were painted at once.
    std::int64_t m_paintedGeneration = -1;
    std::optional<SearchResultsSnapshot> m_fixture;
};

}  // namespace tovrin

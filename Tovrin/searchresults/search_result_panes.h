#pragma once
// The least forms of the search result panes the browser column places:
// the selection header over a narrowed listing, the file-type and tag
// empty states of a search, and the transcript results pane. The search
// results views replace them.
//
//   auto* header = new SearchSelectionHeader([&] { state.selectAllFilteredItems(); });
//   header->setCounts(12, 3);   // "12 matches · 3 selected"
//
// Main thread only.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

#include "Tovrin/uikit/content_unavailable_view.h"

class QLabel;
class QPushButton;

namespace tovrin {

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

// A search's empty state: what the column hands it, shown centred.
class SearchEmptyState : public QWidget {
    Q_OBJECT
public:
    explicit SearchEmptyState(const QString& identifier, QWidget* parent = nullptr);
    void present(const QString& title, const QString& symbol, const QString& description,
                 std::vector<ContentUnavailableView::Button> buttons);

private:
    ContentUnavailableView* m_view;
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
    static constexpr char kIdentifier[] = "search.tag-empty-state";
    explicit SearchTagEmptyState(QWidget* parent = nullptr) : SearchEmptyState(kIdentifier, parent) {}
};

// Unified and transcript search results.
class TranscriptSearchResultsView final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kIdentifier[] = "transcript-search.results";
    explicit TranscriptSearchResultsView(QWidget* parent = nullptr);
};

}  // namespace tovrin

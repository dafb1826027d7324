#pragma once
// Paints the transcript list's rows: the start time in a column as wide as
// the widest time the transcript can show, the text wrapped beside it with
// the find text's matches marked (other rows dimmed while a search is on),
// the row's tags on a line below, the playing row bold on a light accent
// with a bar, selected rows tinted with a check mark, the focused row outlined.
//
//   auto* delegate = new TranscriptRowDelegate(list, [&](int row) { return &model.itemAt(row); });
//   delegate->setCurrentRow(7);   // the caller repaints the old and new rows
//
// The rows are painted, never widgets, so a long transcript costs only the
// rows on screen. GUI thread.

#include "Tovrin/design/design.h"
#include "Tovrin/searchresults/searchresults.h"
#include "Tovrin/tags/user_tag_transcript_decoration.h"
#include "Tovrin/transcripts/transcript_document.h"

#include <QHash>
#include <QImage>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAbstractItemView;

namespace tovrin {

// One row of the transcript list, keyed by its segment index (a repeated
// index gets a display-only key, and is never selected by it).
struct TranscriptListRow {
    QString key;
    TranscriptSegment segment;
    bool selectable = true;
    // During a search: a match has its terms marked, any other row is dimmed.
    bool isMatch = false;
    bool isDimmed = false;
    std::vector<std::string> tags;
    std::optional<UserTagTranscriptDecoration> decoration;
    friend bool operator==(const TranscriptListRow&, const TranscriptListRow&) = default;
};

class TranscriptRowDelegate final : public QStyledItemDelegate {
public:
    using RowAt = std::function<const TranscriptListRow*(int row)>;

    TranscriptRowDelegate(QAbstractItemView* view, RowAt rowAt);

    void setDesign(const TovrinDesignContext& design);
    // Marks these terms' matches in every row; the caller repaints.
    void setHighlightTerms(std::vector<std::string> terms);
    const std::vector<std::string>& highlightTerms() const { return m_terms; }
    // The widest time a row shows, as zeros and colons ("00:00").
    // True when it changed: every row's height may have.
    bool setTimeTemplate(const std::string& timeTemplate);
    void setCurrentRow(std::optional<int> row) { m_currentRow = row; }
    std::optional<int> currentRow() const { return m_currentRow; }
    // Whether the row wraps to another height in bold (the playing row's
    // text): then the list lays out again rather than repainting it.
    bool boldChangesHeight(int row) const;
    void setFloating(bool floating) { m_floating = floating; }

    // From a row's left edge to the end of its time column, in pixels.
    int timeColumnEnd() const;
    // Rows painted since construction: a playback tick should cost the two
    // rows whose mark moved, not the list.
    long long paintCount() const { return m_paints; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The row's text with its marks: the find text's terms, else the tag
    // decoration's snippet, else plain.
    static AttributedText markedText(const TranscriptListRow& row, const std::vector<std::string>& terms);

private:
    struct Geometry;
    Geometry geometry(const TranscriptListRow& row, int width, bool bold) const;
    int rowWidth() const;

    QAbstractItemView* m_view;
    RowAt m_rowAt;
    TovrinDesignContext m_design;
    std::vector<std::string> m_terms;
    QString m_timeTemplate = QStringLiteral("00:00");
    std::optional<int> m_currentRow;
    bool m_floating = false;
    mutable long long m_paints = 0;
    mutable QImage m_tagIcon;
    mutable QImage m_checkMark;
    // Heights by row key, valid for one width and text.
    struct CachedHeight {
        int width = -1;
        QString text;
        bool tagLine = false;
        bool bold = false;
        int height = 0;
    };
    mutable QHash<QString, CachedHeight> m_heights;
};

}  // namespace tovrin

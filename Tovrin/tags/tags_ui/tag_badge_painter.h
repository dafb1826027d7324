#pragma once
// A file's tag badge in the browser: what it says and how it is coloured
// (TagBadgePresenter), and the pill that draws it into a given rectangle
// for item views that paint instead of holding widgets (TagBadgePainter):
// a rounded rectangle 18 high, the "tag" symbol 5 in from its leading edge,
// the text 3 after it and 6 before the trailing edge, cut at its tail.
//
//   TagBadgePresenter presenter(/*overlay=*/false);
//   presenter.configure(item.tagBadge);           // "Interview +2", "Tagged Interview, Studio, Archive; 2 tagged Moments"
//   QRect pill = TagBadgePainter::rectFor(presenter, snapshot, row, trailing, 160);
//   TagBadgePainter::paint(painter, pill, presenter, snapshot);
//
// Main thread (fonts).

#include "Tovrin/design/design.h"
#include "Tovrin/files/file_item.h"

#include <QColor>
#include <QPainter>
#include <QRect>
#include <QString>

#include <optional>

namespace tovrin {

// Over a thumbnail (overlay) or inline in a table row, for one item at a
// time; a host reuses one as it shows other items.
class TagBadgePresenter final {
public:
    explicit TagBadgePresenter(bool overlay) : m_overlay(overlay) {}
    // The item's badge, or none. Without one, or with no names and no
    // Moments, the badge hides and its texts stay those of the last shown.
    void configure(const std::optional<FileTagBadge>& badge);

    bool overlay() const { return m_overlay; }
    bool hidden() const { return m_hidden; }
    bool hasNames() const { return m_hasNames; }
    // The one name, "first +N", or the Moment count without names.
    const QString& text() const { return m_text; }
    // The tool tip and the spoken text: "Tagged A, B; 2 tagged Moments".
    const QString& toolTip() const { return m_toolTip; }
    // "browser.tagBadge" once shown.
    const QString& identifier() const { return m_identifier; }

    // Text and icon, and the pill behind them (transparent inline without names).
    TovrinColorRole foregroundRole() const;
    TovrinColorRole backgroundRole() const;
    double backgroundAlpha() const;
    QColor foreground(const AppKitDesignSnapshot& snapshot) const;
    QColor background(const AppKitDesignSnapshot& snapshot) const;

private:
    bool m_overlay;
    bool m_hidden = true;
    bool m_hasNames = false;
    QString m_text;
    QString m_toolTip;
    QString m_identifier;
};

class TagBadgePainter final {
public:
    static constexpr int kHeight = 18;
    static constexpr int kCornerRadius = 6;
    static constexpr int kLeadingInset = 5;   // before the symbol
    static constexpr int kIconSpacing = 3;    // between the symbol and the text
    static constexpr int kTrailingInset = 6;  // after the text
    static constexpr int kIconSize = 10;      // the symbol at 9 points

    // The pill's width for the text, at most `maximumWidth` (the text then
    // cuts at its tail); 0 while the badge is hidden.
    static int width(const TagBadgePresenter& badge, const AppKitDesignSnapshot& snapshot, int maximumWidth);
    // A pill of that width ending at `trailingX`, centred on `row`.
    static QRect rectFor(const TagBadgePresenter& badge, const AppKitDesignSnapshot& snapshot, const QRect& row,
                         int trailingX, int maximumWidth);
    // The text as it fits in a pill of that width.
    static QString shownText(const TagBadgePresenter& badge, const AppKitDesignSnapshot& snapshot, int pillWidth);
    // `selected`: on a selected row the text takes the primary colour.
    static void paint(QPainter& painter, const QRect& rect, const TagBadgePresenter& badge,
                      const AppKitDesignSnapshot& snapshot, bool selected = false);
};

}  // namespace tovrin

#pragma once
// The Keyboard Shortcuts grid: one card per shortcut group, in as many
// columns of 250 to 380 px (12 px apart) as the width holds, at least one;
// rows 12 px apart, cards aligned to the top of their row. It reports its
// height for a width, so a scroll area that honours it reflows on resize.
//
//   auto* grid = new HelpShortcutGrid(helpShortcutGroups(), label);
//   HelpShortcutGrid::columnCount(760 - 200 - 48);   // 1
//
// Main thread only.

#include "Tovrin/shell/help_content.h"

#include <QLayout>
#include <QList>
#include <QWidget>

#include <vector>

namespace tovrin {

// Places its items in the grid's columns; each row as high as its highest item.
class HelpShortcutGridLayout final : public QLayout {
    Q_OBJECT
public:
    static constexpr int kMinimumColumnWidth = 250;
    static constexpr int kMaximumColumnWidth = 380;
    static constexpr int kSpacing = 12;

    using QLayout::QLayout;
    ~HelpShortcutGridLayout() override;

    // How many columns `width` holds, and how wide each is then.
    static int columnCount(int width);
    static int columnWidth(int width);

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Lays the items out in `rect`; only measures unless `place`.
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> m_items;
};

// One group's card: its title, then a row per entry with the entry's action
// (at most two lines) and its key label.
class HelpShortcutCard final : public QWidget {
    Q_OBJECT
public:
    HelpShortcutCard(const TovrinHelpShortcutGroup& group, const HelpKeyLabel& keyLabel, QWidget* parent = nullptr);
};

class HelpShortcutGrid final : public QWidget {
    Q_OBJECT
public:
    HelpShortcutGrid(const std::vector<TovrinHelpShortcutGroup>& groups, const HelpKeyLabel& keyLabel,
                     QWidget* parent = nullptr);

    static int columnCount(int width) { return HelpShortcutGridLayout::columnCount(width); }
    // The columns at the grid's current width.
    int shownColumnCount() const { return columnCount(width()); }
};

}  // namespace tovrin

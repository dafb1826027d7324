#include "Tovrin/shell/shell_ui/help_shortcut_grid.h"

#include "Tovrin/design/design.h"
#include "Tovrin/shell/shell_ui/tovrin_help_view.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/layout_pieces.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace tovrin {

namespace {

QString fromView(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

constexpr int kCardPadding = 16;
constexpr int kCardSpacing = 12;
constexpr int kRowSpacing = 8;
constexpr int kKeyHorizontalPadding = 8;
constexpr int kKeyVerticalPadding = 6;

}  // namespace

// ---- Layout

HelpShortcutGridLayout::~HelpShortcutGridLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

int HelpShortcutGridLayout::columnCount(int width) {
    return std::max(1, (width + kSpacing) / (kMinimumColumnWidth + kSpacing));
}

int HelpShortcutGridLayout::columnWidth(int width) {
    const int columns = columnCount(width);
    return std::clamp((width - kSpacing * (columns - 1)) / columns, 0, kMaximumColumnWidth);
}

void HelpShortcutGridLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
    invalidate();
}

QLayoutItem* HelpShortcutGridLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size()) return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

int HelpShortcutGridLayout::arrange(const QRect& rect, bool place) const {
    const int columns = columnCount(rect.width());
    const int width = columnWidth(rect.width());
    int top = rect.top();
    int rowHeight = 0;
    int column = 0;
    int shown = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        if (column == columns) {
            top += rowHeight + kSpacing;
            rowHeight = 0;
            column = 0;
        }
        const int height = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
        if (place) {
            const QRect cell(rect.left() + column * (width + kSpacing), top, width, height);
            item->setGeometry(QStyle::visualRect(parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight,
                                                 rect, cell));
        }
        rowHeight = std::max(rowHeight, height);
        ++column;
        ++shown;
    }
    return shown == 0 ? 0 : top + rowHeight - rect.top();
}

int HelpShortcutGridLayout::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    return arrange(QRect(0, 0, width - margins.left() - margins.right(), 0), false) + margins.top() +
           margins.bottom();
}

QSize HelpShortcutGridLayout::sizeHint() const {
    const QMargins margins = contentsMargins();
    const int width = kMinimumColumnWidth + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize HelpShortcutGridLayout::minimumSize() const {
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right(), margins.top() + margins.bottom()};
}

void HelpShortcutGridLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect.marginsRemoved(contentsMargins()), true);
}

// ---- Card

HelpShortcutCard::HelpShortcutCard(const TovrinHelpShortcutGroup& group, const HelpKeyLabel& keyLabel, QWidget* parent)
    : QWidget(parent) {
    setAutomationIdentifier(this, QString::fromLatin1(TovrinHelpView::kShortcutGroupPrefix) + fromView(group.title));
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    auto* card = new Card(/*prominent=*/false);
    fill->addWidget(card);
    QVBoxLayout* column = card->contentLayout();
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    column->setSpacing(kCardSpacing);

    auto* title = new QLabel(fromView(group.title));
    title->setTextFormat(Qt::PlainText);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    tovrinFont(title, TovrinTypographyRole::sectionHeading);
    tovrinForeground(title, TovrinColorRole::primaryText);
    column->addWidget(title);

    // The action's first baseline level with the key's, which sits below its padding.
    const int actionTop = std::max(0, kKeyVerticalPadding + QFontMetrics(tovrin::font(TovrinTypographyRole::monospacedContent)).ascent() -
                                          QFontMetrics(tovrin::font(TovrinTypographyRole::body)).ascent());
    for (const CommandShortcutPolicy::Shortcut* shortcut : group.shortcuts) {
        auto* row = new QWidget;
        setAutomationIdentifier(row, QString::fromLatin1(TovrinHelpView::kShortcutPrefix) +
                                         QString::fromStdString(shortcut->identifier()));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(kRowSpacing);

        auto* action = new ElidingLabel(fromView(shortcut->action));
        action->setLineLimit(2);
        action->setElideMode(Qt::ElideRight);
        action->setContentsMargins(0, actionTop, 0, 0);
        action->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        tovrinFont(action, TovrinTypographyRole::body);
        tovrinForeground(action, TovrinColorRole::primaryText);

        auto* keys = new QLabel(QString::fromStdString(keyLabel(*shortcut)));
        keys->setTextFormat(Qt::PlainText);
        keys->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        keys->setContentsMargins(kKeyHorizontalPadding, kKeyVerticalPadding, kKeyHorizontalPadding,
                                 kKeyVerticalPadding);
        keys->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        tovrinFont(keys, TovrinTypographyRole::monospacedContent);
        tovrinForeground(keys, TovrinColorRole::secondaryText);
        tovrinStatusBackground(keys, TovrinColorRole::separator, 0.28, TovrinShape::roundedRectangle(6));

        line->addWidget(action, 1, Qt::AlignTop);
        line->addSpacerItem(new QSpacerItem(kRowSpacing, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
        line->addWidget(keys, 0, Qt::AlignTop);
        column->addWidget(row);
    }
}

// ---- Grid

HelpShortcutGrid::HelpShortcutGrid(const std::vector<TovrinHelpShortcutGroup>& groups, const HelpKeyLabel& keyLabel,
                                   QWidget* parent)
    : QWidget(parent) {
    setAutomationIdentifier(this, TovrinHelpView::kShortcutGrid);
    auto* grid = new HelpShortcutGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    for (const TovrinHelpShortcutGroup& group : groups) grid->addWidget(new HelpShortcutCard(group, keyLabel));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

}  // namespace tovrin

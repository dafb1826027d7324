#include "Tovrin/momentwatch/momentwatch_ui/moment_table_view.h"

#include "Tovrin/design/design.h"
#include "Tovrin/design/design_modifiers.h"
#include "Tovrin/design/symbol_icon.h"
#include "Tovrin/searchresults/highlighted_snippet.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/qt_text.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <utility>

namespace tovrin {

namespace {

constexpr int kInset = 10;

const char* kindSymbol(MediaKind kind) {
    switch (kind) {
    case MediaKind::image: return "photo";
    case MediaKind::video: return "film.stack";
    case MediaKind::audio: return "waveform";
    case MediaKind::document: return "doc.text";
    default: return "doc";
    }
}

QString headerKey(const std::string& path) { return QStringLiteral("header:") + QString::fromStdString(path); }

QString selectionValue(bool selected, bool focused) {
    if (selected && focused) return QStringLiteral("Selected, Focused");
    if (selected) return QStringLiteral("Selected");
    if (focused) return QStringLiteral("Focused");
    return {};
}

QString selectionStateValue(MomentSourceSelectionState state) {
    switch (state) {
    case MomentSourceSelectionState::all: return QStringLiteral("All selected");
    case MomentSourceSelectionState::partial: return QStringLiteral("Some selected");
    default: return QStringLiteral("None selected");
    }
}

QVariant rowCell(const MomentTableRow& row, int role) {
    if (row.isHeader()) {
        const MomentWatchSourceGroup& group = row.group();
        switch (role) {
        case Qt::DisplayRole: return toQString(std::string(MomentWatchPresentation::fileName(group.mediaPath)));
        case KeyedItemModel::AccessibilityIdentifierRole:
            return QStringLiteral("moment-watch.source.") + toQString(std::string(MomentWatchPresentation::fileName(group.mediaPath)));
        case Qt::AccessibleDescriptionRole:
            return (row.expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed")) + QStringLiteral(", ") +
                   selectionStateValue(row.selection);
        case Qt::ToolTipRole: return toQString(group.directoryPath);
        default: return {};
        }
    }
    const MomentMatch& match = row.match();
    switch (role) {
    case Qt::DisplayRole: return toQString(momentTimeSummary(match));
    case Qt::AccessibleTextRole: return toQString(momentAccessibilityLabel(match));
    case KeyedItemModel::AccessibilityIdentifierRole: return toQString(momentAccessibilityIdentifier(match));
    case Qt::AccessibleDescriptionRole: return selectionValue(row.selected, row.focused);
    default: return {};
    }
}

class MomentTableDelegate final : public QStyledItemDelegate {
public:
    explicit MomentTableDelegate(const KeyedListModel<MomentTableRow>* model, QObject* parent)
        : QStyledItemDelegate(parent), m_model(model) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const bool header = m_model->itemAt(index.row()).isHeader();
        return QSize(200, header ? MomentTableView::kHeaderHeight : MomentTableView::kRowHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const MomentTableRow& row = m_model->itemAt(index.row());
        const TovrinDesignContext context = tovrinDesign(option.widget);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (row.isHeader())
            paintHeader(*painter, option.rect, row, context, option.widget);
        else
            paintRow(*painter, option.rect, row, context, option.widget);
        painter->restore();
    }

    static void paintHeader(QPainter& painter, const QRect& rect, const MomentTableRow& row,
                            const TovrinDesignContext& context, const QWidget* widget) {
        const qreal dpr = widget ? widget->devicePixelRatioF() : 1.0;
        const QRect frame = rect.adjusted(kInset, 0, -kInset, 0);
        TovrinMaterialBackgroundModifier{context, TovrinMaterialRole::edgeDrawer, TovrinShape::rectangle()}.paint(
            painter, frame);
        const QColor primary = appKitColor(TovrinColorRole::primaryText, context);
        const QColor secondary = appKitColor(TovrinColorRole::secondaryText, context);
        const QColor accent = appKitColor(TovrinColorRole::accent, context);
        const MomentWatchSourceGroup& group = row.group();
        const QRect disclosure = MomentTableView::headerPartRect(rect, MomentTableView::HeaderPart::disclosure);
        painter.drawPixmap(disclosure.adjusted(3, 3, -3, -3),
                           symbolPixmap(row.expanded ? "chevron.down" : "chevron.right", secondary, QSize(16, 16), dpr));
        const QRect symbol(disclosure.right() + 8, frame.center().y() - 9, 18, 18);
        painter.drawPixmap(symbol, symbolPixmap(kindSymbol(momentMediaKind(group.matches.empty() ? MomentMatch{} : group.matches.front())),
                                                accent, QSize(18, 18), dpr));
        const QRect selection = MomentTableView::headerPartRect(rect, MomentTableView::HeaderPart::selection);
        const QRect actions = MomentTableView::headerPartRect(rect, MomentTableView::HeaderPart::actions);
        painter.drawPixmap(selection.adjusted(3, 3, -3, -3),
                           symbolPixmap(sourceSelectionSymbol(row.selection),
                                        row.selection == MomentSourceSelectionState::none ? secondary : accent,
                                        QSize(16, 16), dpr));
        painter.drawPixmap(actions.adjusted(3, 3, -3, -3), symbolPixmap("ellipsis.circle", secondary, QSize(16, 16), dpr));
        const QString count =
            toQString(momentCountText(static_cast<std::int64_t>(group.matches.size()), static_cast<std::int64_t>(row.selectedCount)));
        const QFont countFont = font(TovrinTypographyRole::caption);
        const int countWidth = QFontMetrics(countFont).horizontalAdvance(count);
        const QRect countRect(selection.left() - 8 - countWidth, frame.top(), countWidth, frame.height());
        painter.setFont(countFont);
        painter.setPen(secondary);
        painter.drawText(countRect, Qt::AlignVCenter | Qt::AlignRight, count);
        const QRect texts(symbol.right() + 8, frame.top() + 7, std::max(0, countRect.left() - 8 - symbol.right() - 8),
                          frame.height() - 14);
        const QFont titleFont = font(TovrinTypographyRole::bodyEmphasized);
        const QFont subFont = font(TovrinTypographyRole::caption);
        painter.setFont(titleFont);
        painter.setPen(primary);
        const QString title = toQString(std::string(MomentWatchPresentation::fileName(group.mediaPath)));
        painter.drawText(texts.adjusted(0, 0, 0, -texts.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(titleFont).elidedText(title, Qt::ElideMiddle, texts.width()));
        painter.setFont(subFont);
        painter.setPen(secondary);
        painter.drawText(texts.adjusted(0, texts.height() / 2, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(subFont).elidedText(toQString(group.directoryPath), Qt::ElideMiddle, texts.width()));
        painter.setPen(appKitColor(TovrinColorRole::separator, context));
        painter.drawLine(frame.bottomLeft(), frame.bottomRight());
    }

    static void paintRow(QPainter& painter, const QRect& rect, const MomentTableRow& row,
                         const TovrinDesignContext& context, const QWidget* widget) {
        const qreal dpr = widget ? widget->devicePixelRatioF() : 1.0;
        const QRectF frame = QRectF(rect).adjusted(kInset, 2, -kInset, -2);
        const TovrinShape shape = TovrinShape::roundedRectangle(8);
        TovrinSelectionBackgroundModifier{context, row.selected, 0.12, shape}.paint(painter, frame);
        const MomentMatch& match = row.match();
        const MediaKind kind = momentMediaKind(match);
        const QRectF tile(frame.left() + 10, frame.center().y() - 29, 104, 58);
        painter.setPen(Qt::NoPen);
        painter.setBrush(appKitColor(TovrinColorRole::separator, context));
        painter.drawRoundedRect(tile, 6, 6);
        painter.drawPixmap(QRectF(tile.center().x() - 11, tile.center().y() - 11, 22, 22).toRect(),
                           symbolPixmap(kindSymbol(kind), appKitColor(TovrinColorRole::secondaryText, context), QSize(22, 22), dpr));
        const MomentTexts texts = momentTexts(match);
        const double right = frame.right() - 10 - (row.selected ? 26 : 0);
        const QRectF column(tile.right() + 12, frame.top() + 6, std::max(0.0, right - tile.right() - 12), frame.height() - 12);
        const QFont head = font(TovrinTypographyRole::bodyEmphasized);
        const QFont body = font(TovrinTypographyRole::body);
        const QFont meta = font(TovrinTypographyRole::metadata);
        const int w = static_cast<int>(column.width());
        QString first = toQString(texts.timeSummary);
        if (texts.durationText) first += QStringLiteral("  ·  ") + toQString(*texts.durationText);
        painter.setFont(head);
        painter.setPen(appKitColor(TovrinColorRole::primaryText, context));
        painter.drawText(QRectF(column.left(), column.top(), column.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(head).elidedText(first, Qt::ElideRight, w));
        painter.setFont(body);
        painter.drawText(QRectF(column.left(), column.top() + 19, column.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(body).elidedText(highlightedSnippet(texts.excerpt).text, Qt::ElideRight, w));
        painter.setFont(meta);
        painter.setPen(appKitColor(TovrinColorRole::secondaryText, context));
        painter.drawText(QRectF(column.left(), column.top() + 38, column.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(meta).elidedText(toQString(texts.matchNote), Qt::ElideRight, w));
        if (row.selected)
            painter.drawPixmap(QRectF(frame.right() - 30, frame.center().y() - 9, 18, 18).toRect(),
                               symbolPixmap("checkmark.circle.fill", appKitColor(TovrinColorRole::accent, context),
                                            QSize(18, 18), dpr));
        TovrinFocusOutlineModifier{context, row.focused, 1.0, 2, shape}.paint(painter, frame.adjusted(1, 1, -1, -1));
    }

private:
    const KeyedListModel<MomentTableRow>* m_model;
};

}  // namespace

QString momentRowKey(const MomentMatchID& id) {
    std::vector<std::string> evidence;
    for (const MomentEvidenceID& e : id.evidenceIDs)
        evidence.push_back(e.sourceIdentity.value() + '\x1f' + std::to_string(e.segmentIndex) + '\x1f' +
                           std::to_string(e.interval.startSeconds()) + '\x1f' + std::to_string(e.interval.endSeconds()));
    std::sort(evidence.begin(), evidence.end());
    std::string key = id.sourceIdentity.value() + '\x1e' + std::to_string(id.interval.startSeconds()) + '\x1e' +
                      std::to_string(id.interval.endSeconds());
    for (const std::string& e : evidence) key += '\x1e' + e;
    return QString::fromStdString(key);
}

std::vector<MomentTableRow> momentTableRows(const std::vector<MomentWatchPresentation::ResultSection>& sections,
                                            const std::unordered_set<MomentMatchID>& selected,
                                            const std::optional<MomentMatchID>& focused,
                                            const std::set<std::string>& collapsed) {
    std::vector<MomentTableRow> rows;
    for (const auto& section : sections) {
        std::optional<std::string> source;
        if (section.header) {
            MomentTableRow header{*section.header};
            header.expanded = !collapsed.contains(section.header->mediaPath);
            header.selection = MomentWatchPresentation::selectionState(section.header->matches, selected);
            for (const MomentMatch& m : section.header->matches) header.selectedCount += selected.contains(m.id()) ? 1 : 0;
            rows.push_back(std::move(header));
            if (collapsed.contains(section.header->mediaPath)) continue;
            source = section.header->mediaPath;
        }
        for (const MomentMatch& match : section.matches) {
            MomentTableRow row{match};
            row.sectionSource = source;
            const MomentMatchID id = match.id();
            row.selected = selected.contains(id);
            row.focused = focused == id;
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

MomentTableView::MomentTableView(MomentTableActions actions, QWidget* parent)
    : QListView(parent), m_actions(std::move(actions)),
      m_model([](const MomentTableRow& row) {
                  return row.isHeader() ? headerKey(row.group().mediaPath) : momentRowKey(row.match().id());
              },
              [](const MomentTableRow& row, int, int role) { return rowCell(row, role); }) {
    setAutomationIdentifier(this, kIdentifier);
    setModel(&m_model);
    setItemDelegate(new MomentTableDelegate(&m_model, this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setUniformItemSizes(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    setSpacing(0);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
}

void MomentTableView::present(const std::vector<MomentWatchPresentation::ResultSection>& sections,
                              const std::unordered_set<MomentMatchID>& selected,
                              const std::optional<MomentMatchID>& focused, const std::set<std::string>& collapsed) {
    m_model.apply(momentTableRows(sections, selected, focused, collapsed));
    viewport()->update();
}

QModelIndex MomentTableView::indexOfMoment(const MomentMatchID& id) const { return m_model.indexOf(momentRowKey(id)); }

QModelIndex MomentTableView::indexOfSource(const std::string& mediaPath) const {
    return m_model.indexOf(headerKey(mediaPath));
}

std::optional<std::string> MomentTableView::pinnedSource() const {
    const QModelIndex top = indexAt(QPoint(kInset + 1, 1));
    if (!top.isValid()) return std::nullopt;
    const MomentTableRow& row = m_model.itemAt(top.row());
    std::optional<std::string> source = row.isHeader() ? std::optional(row.group().mediaPath) : row.sectionSource;
    if (!source) return std::nullopt;
    const QRect own = visualRect(indexOfSource(*source));
    if (own.isValid() && own.top() >= 0) return std::nullopt;
    return source;
}

QRect MomentTableView::pinnedRect() const {
    if (!pinnedSource()) return {};
    return QRect(0, 0, viewport()->width(), kHeaderHeight);
}

MomentRowFrames MomentTableView::rowFrames() const {
    MomentRowFrames frames;
    const int count = m_model.rowCount();
    const QModelIndex first = indexAt(QPoint(kInset + 1, 0));
    for (int row = first.isValid() ? first.row() : 0; row < count; ++row) {
        const QRect rect = visualRect(m_model.index(row, 0));
        if (rect.top() > viewport()->height()) break;
        const MomentTableRow& item = m_model.itemAt(row);
        if (!item.isHeader()) frames.emplace(item.match().id(), QRectF(rect));
    }
    return frames;
}

QRect MomentTableView::headerPartRect(const QRect& header, HeaderPart part) {
    const int y = header.center().y() - kControlSide / 2;
    switch (part) {
    case HeaderPart::disclosure: return QRect(header.left() + kInset + 12, y, kControlSide, kControlSide);
    case HeaderPart::actions: return QRect(header.right() - kInset - 12 - kControlSide, y, kControlSide, kControlSide);
    case HeaderPart::selection:
        return QRect(header.right() - kInset - 12 - 2 * kControlSide - 6, y, kControlSide, kControlSide);
    default: return {};
    }
}

MomentTableView::HeaderPart MomentTableView::headerPartAt(const QRect& header, const QPoint& point) {
    for (HeaderPart part : {HeaderPart::disclosure, HeaderPart::selection, HeaderPart::actions})
        if (headerPartRect(header, part).adjusted(-3, -3, 3, 3).contains(point)) return part;
    return HeaderPart::none;
}

bool MomentTableView::handleHeaderPress(const MomentTableRow& row, const QRect& rect, const QPoint& point,
                                        const QPoint& global) {
    switch (headerPartAt(rect, point)) {
    case HeaderPart::disclosure:
        if (m_actions.toggleSource) m_actions.toggleSource(row.group());
        return true;
    case HeaderPart::selection:
        if (m_actions.toggleSourceSelection) m_actions.toggleSourceSelection(row.group());
        return true;
    case HeaderPart::actions:
        if (m_actions.sourceActions) m_actions.sourceActions(row.group(), global);
        return true;
    default: return true;  // the rest of a header takes the click and does nothing
    }
}

void MomentTableView::mousePressEvent(QMouseEvent* event) {
    m_pressAt = event->position().toPoint();
    m_pressOnHeader = false;
    m_dragging = false;
    m_pressCtrl = event->modifiers().testFlag(Qt::ControlModifier);
    if (event->button() != Qt::LeftButton) return QListView::mousePressEvent(event);
    if (const auto pinned = pinnedSource(); pinned && pinnedRect().contains(m_pressAt)) {
        m_pressOnHeader = true;
        const QModelIndex header = indexOfSource(*pinned);
        handleHeaderPress(m_model.itemAt(header.row()), pinnedRect(), m_pressAt, event->globalPosition().toPoint());
        return;
    }
    const QModelIndex index = indexAt(m_pressAt);
    if (!index.isValid()) return;
    const MomentTableRow& row = m_model.itemAt(index.row());
    if (row.isHeader()) {
        m_pressOnHeader = true;
        handleHeaderPress(row, visualRect(index), m_pressAt, event->globalPosition().toPoint());
    }
}

void MomentTableView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || m_pressOnHeader) return;
    const QPoint at = event->position().toPoint();
    if (!m_dragging && (at - m_pressAt).manhattanLength() < 4) return;
    m_dragging = true;
    if (m_actions.dragChanged) m_actions.dragChanged(QPointF(m_pressAt), event->position(), m_pressCtrl);
}

void MomentTableView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_pressOnHeader) return;
    if (std::exchange(m_dragging, false)) {
        if (m_actions.dragEnded) m_actions.dragEnded();
        return;
    }
    const QPoint at = event->position().toPoint();
    if ((at - m_pressAt).manhattanLength() >= 4) return;  // a drag, not a click
    const QModelIndex index = indexAt(at);
    if (!index.isValid()) return;
    const MomentTableRow& row = m_model.itemAt(index.row());
    if (!row.isHeader() && m_actions.click) m_actions.click(row.match(), event->modifiers());
}

void MomentTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (pinnedSource() && pinnedRect().contains(at)) return;
    const QModelIndex index = indexAt(at);
    if (!index.isValid()) return;
    const MomentTableRow& row = m_model.itemAt(index.row());
    if (!row.isHeader() && m_actions.open) m_actions.open(row.match());
}

void MomentTableView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid() || (pinnedSource() && pinnedRect().contains(event->pos()))) return;
    const MomentTableRow& row = m_model.itemAt(index.row());
    if (row.isHeader()) {
        if (m_actions.sourceActions) m_actions.sourceActions(row.group(), event->globalPos());
    } else if (m_actions.menu) {
        m_actions.menu(row.match(), event->globalPos());
    }
}

void MomentTableView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    const auto pinned = pinnedSource();
    if (!pinned) return;
    const QModelIndex header = indexOfSource(*pinned);
    if (!header.isValid()) return;
    // The next section's header pushes the pinned one up as it arrives.
    QRect rect = pinnedRect();
    const QModelIndex below = indexAt(QPoint(kInset + 1, kHeaderHeight));
    if (below.isValid() && m_model.itemAt(below.row()).isHeader() && m_model.itemAt(below.row()).group().mediaPath != *pinned)
        rect.moveBottom(std::min(rect.bottom(), visualRect(below).top() - 1));
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const TovrinDesignContext context = tovrinDesign(this);
    painter.fillRect(rect.adjusted(kInset, 0, -kInset, 0), appKitColor(TovrinColorRole::content, context));
    MomentTableDelegate::paintHeader(painter, rect, m_model.itemAt(header.row()), context, this);
}

void MomentTableView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    viewport()->update(0, 0, viewport()->width(), kHeaderHeight * 2);
}

void MomentTableView::scrollToMoment(const MomentMatchID& id, bool animated) {
    const QModelIndex index = indexOfMoment(id);
    if (!index.isValid()) return;
    const int before = verticalScrollBar()->value();
    scrollTo(index, QAbstractItemView::PositionAtCenter);
    const int after = verticalScrollBar()->value();
    if (!animated || tovrinDesign(this).reduceMotion || before == after) return;
    verticalScrollBar()->setValue(before);
    auto* animation = new QPropertyAnimation(verticalScrollBar(), "value", this);
    animation->setDuration(150);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(before);
    animation->setEndValue(after);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace tovrin

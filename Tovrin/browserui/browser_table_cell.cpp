/*
 * Turns a file item into a plain value describing one table row, then paints that value. paint()
 * builds the value afresh through configure(), sets the selection flag, calls refreshColors() and
 * draws from both edges inwards: the icon at the left, the badges from the right, the two text
 * lines in what remains. Tints are stored in the value, so a change of selectionIsActive shows
 * once refreshColors() has run again. The state that lasts between paints is the pixmap cache
 * filled by symbol().
 */
#include "Tovrin/browserui/browser_table_cell.h"

#include "Tovrin/browserhost/browser_table_coordinator.h"
#include "Tovrin/tags/tags_ui/tag_badge_painter.h"
#include "Tovrin/transcriptviews/transcript_badge_view.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace tovrin {

namespace {

constexpr int kMargin = 12;
constexpr int kIconBox = 22;
constexpr int kIconSize = 16;
constexpr int kTranscriptSize = 13;  // 10 points
constexpr int kCloudSize = 14;       // 11 points
constexpr int kTrailingSpacing = 8;
constexpr int kCellSymbolSpacing = 3;
constexpr int kTagBadgeMaximum = 160;

}  // namespace

BrowserTableCellView::Kind BrowserTableCellView::kind(MediaKind mediaKind) {
    switch (mediaKind) {
    case MediaKind::folder: return {"folder", TovrinColorRole::accent, "Folder"};
    case MediaKind::image: return {"photo", TovrinColorRole::mediaImage, "Image"};
    case MediaKind::video: return {"play.rectangle", TovrinColorRole::mediaVideo, "Video"};
    case MediaKind::audio: return {"waveform", TovrinColorRole::mediaAudio, "Audio"};
    case MediaKind::document: return {"doc.text", TovrinColorRole::mediaDocument, "Document"};
    case MediaKind::other: break;
    }
    return {"doc.questionmark", TovrinColorRole::mediaOther, "Other"};
}

BrowserTableCellView BrowserTableCellView::configure(const FileItem& item, const AppKitDesignSnapshot& snapshot) {
    BrowserTableCellView cell;
    const Kind k = kind(item.mediaKind);
    const QString name = QString::fromStdString(item.displayName);
    cell.accessibilityIdentifier = QString::fromStdString(InteractionID::Browser::item(item.displayName));
    cell.accessibilityLabel = name;
    cell.accessibilityRoleDescription = QString::fromUtf8(k.label);
    cell.accessibilityHelp = browserTableRowHelp(item.displayName);

    cell.iconSymbol = k.symbol;
    cell.normalIconColor = snapshot.color(k.role);
    cell.title = name;
    cell.subtitle = QString::fromStdString(item.detailText());

    TagBadgePresenter tags(/*overlay=*/false);
    tags.configure(item.tagBadge);
    if (!tags.hidden()) {
        cell.tagBadge = item.tagBadge;
        cell.tagHelp = tags.toolTip();
    }
    cell.updateCloudIcon(item.availability);

    // A folder's intelligence badge takes the place of the transcript mark, so hasTranscript is
    // not looked at when there is one.
    if (const auto badge = TranscriptBadgeView::folderIntelligenceBadge(item)) {
        cell.transcriptUsesAccent = true;
        cell.transcriptShown = true;
        cell.transcriptSymbols = badge->symbolNames;
        cell.transcriptTooltip = QString::fromStdString(badge->text);
        cell.transcriptDescription = cell.transcriptTooltip;
    } else {
        // hasTranscript decides whether the mark shows; hasPartialTranscript picks its symbol and
        // texts, which are filled in even for a hidden mark.
        cell.transcriptShown = item.hasTranscript;
        if (item.hasPartialTranscript) {
            cell.transcriptSymbols = {"text.badge.exclamationmark"};
            cell.transcriptDescription = cell.transcriptTooltip = QStringLiteral("Partial transcript");
        } else {
            cell.transcriptSymbols = {"text.quote"};
            cell.transcriptDescription = QStringLiteral("Has transcript");
            cell.transcriptTooltip = QStringLiteral("Transcribed");
        }
    }

    // Tested before isDirectory, so a directory that counts as media still gets its kind label. A
    // plain directory gets no badge, and anything else reads "Other" in the tertiary colour.
    if (item.mediaKind == MediaKind::document || item.isMedia()) {
        cell.badgeText = QString::fromUtf8(k.label);
        cell.normalBadgeColor = snapshot.color(k.role);
        cell.badgeShown = true;
    } else if (item.isDirectory) {
        cell.badgeShown = false;
    } else {
        cell.badgeText = QStringLiteral("Other");
        cell.normalBadgeColor = snapshot.color(TovrinColorRole::tertiaryText);
        cell.badgeShown = true;
    }
    // Has to come last: it reads the normal colours and transcriptUsesAccent set above.
    // selectionIsActive is still false, so the result carries the unselected tints.
    cell.refreshColors(snapshot);
    return cell;
}

void BrowserTableCellView::updateCloudIcon(const FileAvailabilityState& state) {
    using StateKind = FileAvailabilityState::Kind;
    switch (state.kind) {
    case StateKind::cloudOnly: cloudSymbol = "icloud.and.arrow.down"; cloudIdentifier = QStringLiteral("browser.cloudBadge"); break;
    case StateKind::retrieving: cloudSymbol = "arrow.down.circle"; cloudIdentifier = QStringLiteral("browser.cloudLoading"); break;
    case StateKind::unavailable:
        cloudSymbol = "exclamationmark.icloud";
        cloudIdentifier = QStringLiteral("browser.cloudUnavailable");
        break;
    case StateKind::local:
    case StateKind::unknown:
        cloudShown = false;
        cloudSymbol.clear();
        cloudTooltip.clear();
        cloudDescription.clear();
        return;
    }
    cloudShown = true;
    const auto description = state.accessibilityText();
    cloudDescription = description ? QString::fromStdString(*description) : QString();
    cloudTooltip = QString::fromStdString(state.displayText());
}

// The icon and badge go back to colours kept from configure(), while the transcript and cloud
// colours are looked up in the snapshot given here. A changed snapshot therefore needs a new
// configure(), not just this call.
void BrowserTableCellView::refreshColors(const AppKitDesignSnapshot& snapshot) {
    const QColor primary = snapshot.color(TovrinColorRole::primaryText);
    iconTint = selectionIsActive ? primary : normalIconColor;
    badgeTint = selectionIsActive ? primary : normalBadgeColor;
    transcriptTint = selectionIsActive ? primary
                                       : snapshot.color(transcriptUsesAccent ? TovrinColorRole::accent
                                                                             : TovrinColorRole::secondaryText);
    cloudTint = selectionIsActive ? primary : snapshot.color(TovrinColorRole::secondaryText);
}

QString BrowserTableCellView::accessibilityValue() const {
    return selectionIsActive ? QStringLiteral("Selected") : QStringLiteral("Not selected");
}

// ---- Delegate

BrowserTableCellDelegate::BrowserTableCellDelegate(ItemAt itemAt, const AppKitDesignSnapshot* snapshot, QObject* parent)
    : QStyledItemDelegate(parent), m_itemAt(std::move(itemAt)), m_snapshot(snapshot) {}

// An option whose rect has no width yet still yields 200; the height does not depend on the row.
QSize BrowserTableCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {std::max(200, option.rect.width()), BrowserTableCellView::kRowHeight};
}

// The key joins all inputs of the rendering, for instance photo|ff0000ff|16|2 for an opaque blue
// at a ratio of 2. The reference points into the hash, and a later insert can move its entries, so
// draw with it before calling symbol() again. Entries stay for the delegate's life; a new tint or
// pixel ratio adds more.
const QPixmap& BrowserTableCellDelegate::symbol(const std::string& name, const QColor& tint, int size, qreal dpr) const {
    const QString key = QString::fromStdString(name) + QLatin1Char('|') + QString::number(tint.rgba(), 16) +
                        QLatin1Char('|') + QString::number(size) + QLatin1Char('|') + QString::number(dpr);
    auto found = m_symbols.find(key);
    if (found == m_symbols.end()) found = m_symbols.insert(key, symbolPixmap(name, tint, QSize(size, size), dpr));
    return *found;
}

void BrowserTableCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // Text and icon are cleared so that the style contributes just the row's panel; the content is
    // drawn by hand on top.
    background.text.clear();
    background.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

    // Comes after the background, so a row without an item, or a delegate without a snapshot,
    // still shows its panel.
    const FileItem* item = m_itemAt ? m_itemAt(index.row()) : nullptr;
    if (!item || !m_snapshot) return;
    const AppKitDesignSnapshot& snapshot = *m_snapshot;
    BrowserTableCellView cell = BrowserTableCellView::configure(*item, snapshot);
    cell.selectionIsActive = option.state.testFlag(QStyle::State_Selected);
    cell.refreshColors(snapshot);

    const QRect row = option.rect;
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->save();
    // center() rounds down: a 36-high row at 0 gives 17. The + 1 in the boxes makes up for it: the
    // icon box spans 17 - 11 + 1 = 7 up to 29, leaving 7 above and below.
    const int centreY = row.center().y();

    // Leading: the kind symbol in its 22-point box.
    const QRect iconBox(row.left() + kMargin, centreY - kIconBox / 2 + 1, kIconBox, kIconBox);
    const QPixmap& icon = symbol(cell.iconSymbol, cell.iconTint, kIconSize, dpr);
    painter->drawPixmap(iconBox.left() + (kIconBox - kIconSize) / 2, iconBox.top() + (kIconBox - kIconSize) / 2, icon);

    // Trailing, right to left: kind badge, transcript, cloud, tags.
    int trailing = row.right() - kMargin;
    const QFont metadata = snapshot.font(TovrinTypographyRole::metadata);
    // trailing is the right edge for the next element. In a row 400 wide from 0 it starts at 399 -
    // 12 = 387; a badge text 40 wide is drawn from 347 and moves it to 339.
    if (cell.badgeShown && !cell.badgeText.isEmpty()) {
        const int w = QFontMetrics(metadata).horizontalAdvance(cell.badgeText);
        painter->setFont(metadata);
        painter->setPen(cell.badgeTint);
        painter->drawText(QRect(trailing - w, row.top(), w, row.height()), Qt::AlignVCenter | Qt::AlignRight, cell.badgeText);
        trailing -= w + kTrailingSpacing;
    }
    if (cell.transcriptShown) {
        // Walked backwards because drawing goes right to left, which leaves the symbols in list
        // order on screen.
        for (auto name = cell.transcriptSymbols.rbegin(); name != cell.transcriptSymbols.rend(); ++name) {
            const QPixmap& mark = symbol(*name, cell.transcriptTint, kTranscriptSize, dpr);
            painter->drawPixmap(trailing - kTranscriptSize, centreY - kTranscriptSize / 2 + 1, mark);
            trailing -= kTranscriptSize + kCellSymbolSpacing;
        }
        // The loop already left a gap of 3 after the last symbol, so 5 more makes the usual 8: two
        // symbols take 16 + 16 + 5 = 37.
        trailing -= kTrailingSpacing - kCellSymbolSpacing;
    }
    if (cell.cloudShown) {
        const QPixmap& cloud = symbol(cell.cloudSymbol, cell.cloudTint, kCloudSize, dpr);
        painter->drawPixmap(trailing - kCloudSize, centreY - kCloudSize / 2 + 1, cloud);
        trailing -= kCloudSize + kTrailingSpacing;
    }
    if (cell.tagBadge) {
        TagBadgePresenter tags(/*overlay=*/false);
        tags.configure(cell.tagBadge);
        const QRect badge = TagBadgePainter::rectFor(tags, snapshot, row, trailing, kTagBadgeMaximum);
        TagBadgePainter::paint(*painter, badge, tags, snapshot, cell.selectionIsActive);
        trailing = badge.left() - kTrailingSpacing;
    }

    // The name over the detail line, between the icon and the trailing stack.
    const int textLeft = iconBox.right() + 1 + kMargin;
    // With no trailing elements in a row 400 wide this is 387 - 4 - 46 = 337. In a narrow row the
    // difference can drop below zero, hence the clamp.
    const int textWidth = std::max(0, trailing - kTrailingSpacing / 2 - textLeft);
    const QFont body = snapshot.font(TovrinTypographyRole::body);
    const QFontMetrics bodyMetrics(body), metadataMetrics(metadata);
    // Both lines and the 2 between them are centred as one block: heights 17 and 14 make 33, so in
    // a 36-high row top is 1 and the second line starts at 20.
    const int textHeight = bodyMetrics.height() + 2 + metadataMetrics.height();
    const int top = row.top() + (row.height() - textHeight) / 2;
    painter->setFont(body);
    painter->setPen(snapshot.color(TovrinColorRole::primaryText));
    painter->drawText(QRect(textLeft, top, textWidth, bodyMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      bodyMetrics.elidedText(cell.title, Qt::ElideRight, textWidth));
    painter->setFont(metadata);
    painter->setPen(snapshot.color(TovrinColorRole::secondaryText));
    painter->drawText(QRect(textLeft, top + bodyMetrics.height() + 2, textWidth, metadataMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, metadataMetrics.elidedText(cell.subtitle, Qt::ElideRight, textWidth));
    painter->restore();
}

}  // namespace tovrin

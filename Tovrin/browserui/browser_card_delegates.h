#pragma once
// The browser's cards, painted by a delegate rather than held as widgets:
// the grid card (200 × 220: a 120-high picture area, a title of two lines,
// the detail line, the enriching spinner) and the gallery strip card
// (136 × 128: a 116 × 82 picture, one centred title line). Each picture area
// shows the row's thumbnail from the pool's controller, or the kind's
// symbol with a spinner while loading, over the kind's tint, with the
// transcript, cloud and tag badges painted over it. A selected card is
// tinted with the selection colour (the inactive highlight when its window
// is not active) and bordered when colour alone must not carry meaning.
//
//   BrowserThumbnailCellPool pool(view, model, source, ThumbnailSizeBucket::grid, itemAt);
//   auto* cards = new BrowserGridItemView(&pool, itemAt, view);
//   cards->applyDesign(AppKitDesignSnapshot::capture(tovrinDesign(view)));  // restyles every card
//   view->setItemDelegate(cards);
//
// Symbols are rendered once per name, tint, size and pixel ratio; label
// lines once per text, font and width. Main thread only.

#include "Tovrin/browserhost/browser_card_content.h"
#include "Tovrin/design/design.h"
#include "Tovrin/files/file_item.h"
#include "Tovrin/thumbnails/thumbnail_request_key.h"

#include <QHash>
#include <QPixmap>
#include <QRectF>
#include <QStringList>
#include <QStyledItemDelegate>

#include <functional>

namespace tovrin {

class BrowserThumbnailCellPool;

// The numbers of one kind of card, in points.
struct BrowserCardMetrics {
    QSize itemSize;
    double cardCornerRadius = 14;
    double pictureCornerRadius = 12;
    // The picture area: its top inset; its width, or 0 to span the card
    // between the side insets.
    int pictureTop = 0;
    int pictureSideInset = 0;
    int pictureWidth = 0;
    int pictureHeight = 0;
    int placeholderBox = 0;
    double placeholderPointSize = 0;
    int spinnerSide = 16;
    int titleGap = 0;  // below the picture
    int titleLines = 1;
    bool titleCentred = false;
    TovrinTypographyRole titleFont = TovrinTypographyRole::metadata;
    int labelInset = 0;  // leading and trailing, in the card
    bool hasSubtitle = false;
    int subtitleGap = 2;
    bool hasEnrichingIndicator = false;
    int enrichingInset = 10;
    int badgeInset = 0;  // in the picture area
    double transcriptPointSize = 0, transcriptCornerRadius = 0, transcriptSingleWidth = 0;
    int transcriptHeight = 0;
    double cloudPointSize = 0, cloudCornerRadius = 0, cloudSide = 0;
    int tagMaximumWidth = 0;
    ThumbnailSizeBucket bucket = ThumbnailSizeBucket::grid;

    static const BrowserCardMetrics& grid();
    static const BrowserCardMetrics& galleryStrip();
};

// Where each part of a card goes inside its cell.
struct BrowserCardLayout {
    QRect card, picture, placeholder, spinner, title, subtitle, enriching;
    static BrowserCardLayout at(const BrowserCardMetrics& metrics, const QRect& cell, int titleHeight, int subtitleHeight);
};

class BrowserCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using ItemAt = std::function<const FileItem*(int row)>;

    // The selection tint's alpha, and the picture area's.
    static constexpr double kSelectionAlpha = 0.22;
    static constexpr double kPictureTintAlpha = 0.12;
    static constexpr double kSelectionBorder = 2;

    // The highlight of a selected card: the snapshot's selection colour in
    // an active (or not yet shown) window, else the palette's inactive highlight.
    static QColor selectionHighlight(const AppKitDesignSnapshot& snapshot, const QPalette& palette, bool windowActive);
    // Paints the selected or unselected look on the card's rounded rect.
    void applySelectionAppearance(QPainter& painter, const QRectF& card, bool selected, bool windowActive,
                                  const QPalette& palette) const;

    // Stores the snapshot every card is styled with from now on; the caller
    // repaints the view.
    void applyDesign(const AppKitDesignSnapshot& snapshot);
    const AppKitDesignSnapshot& designSnapshot() const { return m_snapshot; }
    const BrowserCardMetrics& metrics() const { return m_metrics; }

    // The card's texts for the row's item; nothing for a row without one.
    std::optional<BrowserCardContent> configure(const QModelIndex& index) const;
    // The title (and, on the grid, the detail line) as laid-out lines.
    QStringList titleLines(const QString& text, int width) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    int cachedSymbolCount() const { return static_cast<int>(m_symbols.size()); }
    int cachedLabelCount() const { return static_cast<int>(m_labels.size()); }

protected:
    BrowserCardDelegate(const BrowserCardMetrics& metrics, BrowserThumbnailCellPool* pool, ItemAt itemAt,
                        QObject* parent);

private:
    const QPixmap& symbol(const std::vector<std::string>& names, const QColor& tint, double pointSize, qreal dpr) const;
    QStringList lines(const QString& text, const QFont& font, int width, int maximumLines) const;
    void paintPicture(QPainter& painter, const BrowserCardLayout& layout, const FileItem& item,
                      const BrowserCardContent& content, const QModelIndex& index, qreal dpr) const;
    void paintBadges(QPainter& painter, const QRect& picture, const FileItem& item, qreal dpr) const;
    void paintSpinner(QPainter& painter, const QRectF& box, const QColor& color) const;

    const BrowserCardMetrics& m_metrics;
    BrowserThumbnailCellPool* m_pool;
    ItemAt m_itemAt;
    AppKitDesignSnapshot m_snapshot;
    mutable QHash<QString, QPixmap> m_symbols;
    mutable QHash<QString, QStringList> m_labels;
};

// The grid's card; loads the `grid` bucket.
class BrowserGridItemView final : public BrowserCardDelegate {
    Q_OBJECT
public:
    BrowserGridItemView(BrowserThumbnailCellPool* pool, ItemAt itemAt, QObject* parent = nullptr)
        : BrowserCardDelegate(BrowserCardMetrics::grid(), pool, std::move(itemAt), parent) {}
};

// The gallery strip's card; loads the `galleryStrip` bucket.
class BrowserGalleryStripItemView final : public BrowserCardDelegate {
    Q_OBJECT
public:
    BrowserGalleryStripItemView(BrowserThumbnailCellPool* pool, ItemAt itemAt, QObject* parent = nullptr)
        : BrowserCardDelegate(BrowserCardMetrics::galleryStrip(), pool, std::move(itemAt), parent) {}
};

}  // namespace tovrin

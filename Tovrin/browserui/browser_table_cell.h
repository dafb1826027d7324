#pragma once
// One row of the browser's table: what it shows, as a plain value made from
// the item and the design snapshot (symbols and their colours, texts,
// badges, tooltips and accessibility texts), and the delegate that paints
// it. Rows hold no widgets; symbols are rendered once per name, colour, size
// and device pixel ratio and drawn from that cache.
//
//   BrowserTableCellView cell = BrowserTableCellView::configure(item, snapshot);
//   cell.selectionIsActive = true;  cell.refreshColors(snapshot);   // primary-text tints
//   view->setItemDelegate(new BrowserTableCellDelegate([&](int row) { return &model.itemAt(row); }, &snapshot));
//
// Main thread (fonts and pixmaps).

#include "Tovrin/design/design.h"
#include "Tovrin/files/file_item.h"

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovrin {

struct BrowserTableCellView {
    static constexpr char kReuseIdentifier[] = "BrowserTableCellView";
    static constexpr int kRowHeight = 36;

    // The kind's symbol, colour role and label ("Folder", "Image", ... "Other").
    struct Kind {
        const char* symbol;
        TovrinColorRole role;
        const char* label;
    };
    static Kind kind(MediaKind mediaKind);

    std::string iconSymbol;
    QColor normalIconColor;
    QString title;
    QString subtitle;

    QString badgeText;  // the kind badge
    bool badgeShown = false;
    QColor normalBadgeColor;

    std::optional<FileTagBadge> tagBadge;
    QString tagHelp;

    // The cloud icon: shown for cloud-only, retrieving and unavailable files.
    bool cloudShown = false;
    std::string cloudSymbol;
    QString cloudIdentifier;  // "browser.cloudBadge", "browser.cloudLoading", "browser.cloudUnavailable"
    QString cloudTooltip;
    QString cloudDescription;

    // The transcript icon, or a folder's intelligence symbols side by side.
    bool transcriptShown = false;
    std::vector<std::string> transcriptSymbols;
    QString transcriptTooltip;
    QString transcriptDescription;
    bool transcriptUsesAccent = false;

    QString accessibilityIdentifier;  // "browser.item." + the display name, unaltered
    QString accessibilityLabel;
    QString accessibilityRoleDescription;  // the kind label
    QString accessibilityHelp;

    bool selectionIsActive = false;
    // The tints now: the normal ones, or primary text on a selected row.
    QColor iconTint, badgeTint, transcriptTint, cloudTint;

    static BrowserTableCellView configure(const FileItem& item, const AppKitDesignSnapshot& snapshot);
    void updateCloudIcon(const FileAvailabilityState& state);
    void refreshColors(const AppKitDesignSnapshot& snapshot);
    // "Selected" or "Not selected".
    QString accessibilityValue() const;
};

class BrowserTableCellDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using ItemAt = std::function<const FileItem*(int row)>;

    BrowserTableCellDelegate(ItemAt itemAt, const AppKitDesignSnapshot* snapshot, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Symbols rendered so far (tests, benchmarks).
    int cachedSymbolCount() const { return static_cast<int>(m_symbols.size()); }

private:
    const QPixmap& symbol(const std::string& name, const QColor& tint, int size, qreal dpr) const;

    ItemAt m_itemAt;
    const AppKitDesignSnapshot* m_snapshot;
    mutable QHash<QString, QPixmap> m_symbols;
};

}  // namespace tovrin

/*
 * Shows one match large, as a picture or a playing video, with its caption and an open button
 * above a horizontal filmstrip of entries. present() takes in new state: it stores selection and
 * focus, rebuilds the entries, applies them to m_model, and then updates the toggle buttons, the
 * preview and the scroll position. The model must come first, because toggles and scrolling look
 * up their rows in it. The delegate and the preview picture ask the view for focus, selection,
 * match and thumbnails whenever they paint. Clicks leave through the ResultsGalleryActions
 * callbacks; the view does not change its own selection or focus in response.
 */
#include "Tovrin/searchresults/results_gallery_view.h"

#include "Tovrin/design/design.h"
#include "Tovrin/design/symbol_icon.h"
#include "Tovrin/observation/keyed_item_model.h"
#include "Tovrin/playback/playback_ui/gallery_video_player_view.h"
#include "Tovrin/searchresults/match_frame_thumbnails.h"
#include "Tovrin/searchresults/match_list_model.h"
#include "Tovrin/searchresults/match_row_delegates.h"
#include "Tovrin/searchresults/matched_tag_labels.h"
#include "Tovrin/searchresults/model/match_frames.h"
#include "Tovrin/searchresults/model/match_row_text.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/qt_text.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace tovrin {

namespace {

constexpr int kGalleryItemSpacing = 10;
// Used by both sizeHint and paint of the delegate, as is the gap of 4 above the caption. Change
// them together, or captions are cut off or leave a gap.
constexpr int kGalleryCaptionHeight = 16;

// The large picture of the previewed match, fitted 16:9 in its place.
class GalleryPreviewPicture final : public QWidget {
public:
    explicit GalleryPreviewPicture(ResultsGalleryView* gallery) : m_gallery(gallery) {
        // Ignored in both directions: the picture asks for no size of its own and takes what the
        // layout leaves it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        setMinimumHeight(0);
    }
    std::function<void()> onDoubleClick;

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& match = m_gallery->previewed();
        if (!match) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Fits to the width first and falls back to the height. In a 1600 by 600 widget the first
        // try is 1600 by 900, which is too tall, so the picture becomes about 1067 by 600 and
        // starts about 267 from the left.
        QSizeF fitted(width(), width() * 9.0 / 16.0);
        if (fitted.height() > height()) fitted = QSizeF(height() * 16.0 / 9.0, height());
        const QRectF rect(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        // Set before either branch paints, so the thumbnail and the plain fill get the same
        // rounded corners.
        painter.setClipPath(TovrinShape::roundedRectangle(16).path(rect));
        const TovrinDesignContext design = tovrinDesign(this);
        if (MatchFrameThumbnails* pictures = m_gallery->pictures())
            pictures->paint(painter, rect, *match, MatchFrameDisplaySize::galleryPreview, design, devicePixelRatioF());
        else
            painter.fillRect(rect, appKitColor(TovrinColorRole::secondaryText, design).lighter(170));
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (onDoubleClick) onDoubleClick();
        event->accept();
    }

private:
    ResultsGalleryView* m_gallery;
};

// One unified group's collapse button in the strip: its chevron, title and
// count, a real control so it is reached by its identifier and by
// assistive technology. The owner keeps the collapsed flag.
class FilmstripGroupToggleButton final : public QAbstractButton {
public:
    explicit FilmstripGroupToggleButton(std::function<void(SearchMatchType)> toggle) {
        // Reached with Tab only; a mouse click toggles the group without moving the keyboard focus
        // here.
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        // m_type is read at the click and not captured, so a button that is presented again
        // toggles the group it shows now.
        connect(this, &QAbstractButton::clicked, this, [this, toggle = std::move(toggle)] {
            if (toggle) toggle(m_type);
        });
    }
    // Needs an entry whose group is set, as it is dereferenced without a test; presentToggles
    // passes only groupToggle entries. The identifier, spoken text, value and symbol all come from
    // one UnifiedGroupToggle, so what is painted and what is announced change together.
    void present(const FilmstripEntry& entry) {
        m_type = *entry.group;
        m_count = entry.count;
        m_toggle = unifiedGroupToggle(m_type, entry.collapsed);
        setAutomationIdentifier(this, toQString(m_toggle.identifier));
        setAccessibleName(toQString(m_toggle.text));
        setToolTip(toQString(m_toggle.text));
        setAccessibleDescription(toQString(m_toggle.value));
        update();
    }
    const UnifiedGroupToggle& toggle() const { return m_toggle; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const TovrinDesignContext design = tovrinDesign(this);
        const QColor secondary = appKitColor(TovrinColorRole::secondaryText, design);
        const QRectF area(rect());
        const QFont caption = tovrin::font(TovrinTypographyRole::caption, QFont::DemiBold);
        const QFont numbers = tovrin::font(TovrinTypographyRole::numericReadout);
        // Height of the whole block: icon, gap, two caption lines, gap, count. With a caption line
        // of 14 and a number line of 15 that is 14 + 3 + 28 + 3 + 15 = 63, so in a button 90 high
        // it starts at 45 - 31.5 = 13.5. Two caption lines are reserved even for a short title,
        // which keeps the counts of neighbouring toggles level.
        const double lines = 14 + 3 + QFontMetricsF(caption).height() * 2 + 3 + QFontMetricsF(numbers).height();
        double y = area.center().y() - lines / 2;
        symbolIcon(m_toggle.symbol, secondary).paint(&painter, QRect(int(area.center().x() - 7), int(y), 14, 14));
        // Past the 14 of the icon and the gap of 3 counted in lines.
        y += 17;
        painter.setFont(caption);
        painter.setPen(secondary);
        const QRectF title(area.left(), y, area.width(), QFontMetricsF(caption).height() * 2);
        painter.drawText(title, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap,
                         toQString(unifiedKindTitle(m_type)));
        painter.setFont(numbers);
        painter.drawText(QRectF(area.left(), title.bottom() + 3, area.width(), QFontMetricsF(numbers).height()),
                         Qt::AlignCenter, QString::number(m_count));
        // Drawn last, over the content, and inset by one so that the outline stays within the
        // widget.
        if (hasFocus())
            TovrinFocusOutlineModifier{design, true, 1.0, 2, TovrinShape::roundedRectangle(8)}.paint(
                painter, area.adjusted(1, 1, -1, -1));
    }

private:
    SearchMatchType m_type = SearchMatchType::files;
    std::int64_t m_count = 0;
    UnifiedGroupToggle m_toggle;
};

// Measures and paints the strip's cells straight from the model's entries instead of through item
// roles. The row checks in both methods guard itemAt against an index beyond the current rows.
// Toggle cells are only given their size here, since a real button lies over them.
class FilmstripDelegate final : public QStyledItemDelegate {
public:
    FilmstripDelegate(const ResultsGalleryView* gallery, const KeyedListModel<FilmstripEntry>* model, QObject* parent)
        : QStyledItemDelegate(parent), m_gallery(gallery), m_model(model) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        const int height = int(kFilmstripDividerHeight);
        // Zero width, so an index without an entry takes up no room along the strip.
        if (!index.isValid() || index.row() >= m_model->rowCount()) return {0, height};
        switch (m_model->itemAt(index.row()).kind) {
        case FilmstripEntry::Kind::item:
            return {int(MatchFrameDisplaySize::galleryFilmstrip.width()),
                    int(MatchFrameDisplaySize::galleryFilmstrip.height()) + 4 + kGalleryCaptionHeight};
        case FilmstripEntry::Kind::sectionTitle: return {kFilmstripTitleWidth, height};
        case FilmstripEntry::Kind::divider: return {1, height};
        case FilmstripEntry::Kind::groupToggle: return {kFilmstripToggleWidth, height};
        }
        return {0, height};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!index.isValid() || index.row() >= m_model->rowCount()) return;
        const FilmstripEntry& entry = m_model->itemAt(index.row());
        const TovrinDesignContext design = tovrinDesign(option.widget);
        const QColor secondary = appKitColor(TovrinColorRole::secondaryText, design);
        const QRectF rect(option.rect);
        // The painter is shared by all cells, so every change to pen, font or clip is undone at
        // the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        switch (entry.kind) {
        case FilmstripEntry::Kind::divider:
            painter->fillRect(QRectF(rect.center().x(), rect.center().y() - kFilmstripDividerHeight / 2, 1,
                                     kFilmstripDividerHeight),
                              appKitColor(TovrinColorRole::separator, design));
            break;
        case FilmstripEntry::Kind::sectionTitle:
            painter->setFont(font(TovrinTypographyRole::caption, QFont::DemiBold));
            painter->setPen(secondary);
            painter->drawText(rect, Qt::AlignCenter | Qt::TextWordWrap, toQString(entry.title));
            break;
        case FilmstripEntry::Kind::groupToggle: break;  // its button paints it
        case FilmstripEntry::Kind::item: {
            const std::string id = entry.id;
            const bool focused = m_gallery->isFocused(id), selected = m_gallery->isSelected(id);
            const QRectF picture(rect.left(), rect.top(), MatchFrameDisplaySize::galleryFilmstrip.width(),
                                 MatchFrameDisplaySize::galleryFilmstrip.height());
            // A second save limits the rounded clip to the picture. Without the matching restore
            // the clip would also cut off the caption below it.
            painter->save();
            painter->setClipPath(TovrinShape::roundedRectangle(8).path(picture));
            if (MatchFrameThumbnails* pictures = m_gallery->pictures())
                pictures->paint(*painter, picture, entry.match, MatchFrameDisplaySize::galleryFilmstrip, design,
                                painter->device()->devicePixelRatioF());
            else
                painter->fillRect(picture, secondary.lighter(170));
            painter->restore();
            // Focus wins over selection: an entry that is both gets the full outline, not the 0.6
            // one, and the badge below still marks it as selected.
            if (focused || selected)
                TovrinFocusOutlineModifier{design, true, focused ? 1.0 : 0.6, 2, TovrinShape::roundedRectangle(8)}.paint(
                    *painter, picture.adjusted(1, 1, -1, -1));
            // Placed 4 in from the top and right edges of the picture. The badge is positioned by
            // its top left corner, hence the subtraction of its side.
            if (selected)
                paintSelectionBadge(painter,
                                    QPointF(picture.right() - 4 - MatchRowMetrics::kBadgeSide, picture.top() + 4),
                                    design, painter->device()->devicePixelRatioF());
            // Set before the elision below, because painter->fontMetrics() measures with the font
            // currently set.
            painter->setFont(font(TovrinTypographyRole::numericReadout));
            painter->setPen(appKitColor(focused || selected ? TovrinColorRole::primaryText : TovrinColorRole::secondaryText,
                                        design));
            // QRectF::bottom() is exactly top plus height, so the caption begins 4 below the
            // picture and ends where the height from sizeHint does.
            const QRectF caption(rect.left(), picture.bottom() + 4, rect.width(), kGalleryCaptionHeight);
            painter->drawText(caption, Qt::AlignCenter,
                              painter->fontMetrics().elidedText(toQString(galleryFilmstripCaption(entry.match)),
                                                                Qt::ElideRight, int(caption.width())));
            break;
        }
        }
        painter->restore();
    }

private:
    const ResultsGalleryView* m_gallery;
    const KeyedListModel<FilmstripEntry>* m_model;
};

// Clicks on the strip: an item selects (Ctrl and Shift as in lists) and
// opens on a double click. Toggles are buttons of their own.
class FilmstripList final : public QListView {
public:
    // Keeps a pointer to the actions, not a copy, and tests each callback when the event arrives,
    // so an unset one is skipped.
    FilmstripList(const KeyedListModel<FilmstripEntry>* model, const ResultsGalleryActions* actions)
        : m_model(model), m_actions(actions) {}

protected:
    // Takes viewport coordinates, as indexAt does. Returns null between cells and past the last
    // one.
    const FilmstripEntry* entryAt(const QPoint& at) const {
        const QModelIndex index = indexAt(at);
        if (!index.isValid() || index.row() >= m_model->rowCount()) return nullptr;
        return &m_model->itemAt(index.row());
    }
    // The base class is not called, so QListView starts no selection, current item or drag of its
    // own; choosing happens on release.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        if (event->button() != Qt::LeftButton) return;
        const FilmstripEntry* entry = entryAt(event->position().toPoint());
        if (!entry) return;
        // In a double click the first release comes before the double click event, so select runs
        // before open for the same item. Titles and dividers do nothing.
        if (entry->kind == FilmstripEntry::Kind::item && m_actions->select) m_actions->select(entry->id, event->modifiers());
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        event->accept();
        const FilmstripEntry* entry = entryAt(event->position().toPoint());
        if (entry && entry->kind == FilmstripEntry::Kind::item && m_actions->open) m_actions->open(entry->match);
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        const FilmstripEntry* entry = entryAt(viewport()->mapFrom(this, event->pos()));
        if (entry && entry->kind == FilmstripEntry::Kind::item && m_actions->contextMenu)
            m_actions->contextMenu(entry->match, event->globalPos());
        event->accept();
    }

private:
    const KeyedListModel<FilmstripEntry>* m_model;
    const ResultsGalleryActions* m_actions;
};

// Answers the roles that assistive technology and tooltips ask for. An item has no display text
// here because the delegate draws its caption from the entry; a section title gives the same text
// for display and accessibility.
QVariant filmstripCell(const FilmstripEntry& entry, int role) {
    switch (entry.kind) {
    case FilmstripEntry::Kind::item:
        switch (role) {
        case Qt::AccessibleTextRole: return toQString(matchAccessibleText(entry.match));
        case Qt::ToolTipRole: return toQString(matchActionHelp(entry.match));
        case KeyedItemModel::AccessibilityIdentifierRole: return toQString(matchAccessibilityIdentifier(entry.match));
        default: return {};
        }
    case FilmstripEntry::Kind::groupToggle: return {};  // its button speaks for it
    case FilmstripEntry::Kind::sectionTitle:
        return role == Qt::AccessibleTextRole || role == Qt::DisplayRole ? QVariant(toQString(entry.title)) : QVariant();
    case FilmstripEntry::Kind::divider: return {};
    }
    return {};
}

}  // namespace

// The model gets two functions: one that makes a row's key from the entry's id and one that
// answers its roles. Lookups through indexOf must use the same id string, as presentToggles and
// followFocus do.
ResultsGalleryView::ResultsGalleryView(ResultsGalleryActions actions, MatchFrameThumbnails* pictures, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)), m_pictures(pictures),
      m_model(std::make_unique<KeyedListModel<FilmstripEntry>>(
          [](const FilmstripEntry& e) { return toQString(e.id); },
          [](const FilmstripEntry& e, int, int role) { return filmstripCell(e, role); })) {
    setAutomationIdentifier(this, QString::fromUtf8(kIdentifier));

    // This widget and the ones below are created without a parent and are adopted when they are
    // added to the stack or a layout.
    m_video = new GalleryVideoPlayerView;
    m_video->onSingleClick = [this] {
        // Toggles playback only: the focus and the selection stay.
        QMediaPlayer* player = m_video->player();
        // Null while the picture page is shown, since presentPreview takes the player away then.
        if (!player) return;
        if (player->playbackState() == QMediaPlayer::PlayingState) player->pause();
        else player->play();
    };
    m_video->onDoubleClick = [this] {
        // Reads m_previewed at the time of the click, as the picture and the button do, so a new
        // preview needs no new connections.
        if (m_previewed && m_actions.open) m_actions.open(*m_previewed);
    };
    auto* picture = new GalleryPreviewPicture(this);
    picture->onDoubleClick = [this] {
        if (m_previewed && m_actions.open) m_actions.open(*m_previewed);
    };
    m_picture = picture;
    setAutomationIdentifier(m_picture, QString::fromUtf8(kPreviewPictureIdentifier));
    m_media_pages = new QStackedWidget;
    m_media_pages->addWidget(m_picture);
    m_media_pages->addWidget(m_video);
    // The picture gives up height first; the caption keeps its own.
    m_media_pages->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_media_pages->setMinimumHeight(0);

    m_title = new QLabel;
    tovrinFont(m_title, TovrinTypographyRole::sectionHeading);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    m_tags = new MatchedTagLabels;
    m_subtitle = new QLabel;
    tovrinFont(m_subtitle, TovrinTypographyRole::metadata);
    tovrinForeground(m_subtitle, TovrinColorRole::secondaryText);
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_button = new QPushButton;
    setAutomationIdentifier(m_button, QString::fromUtf8(kPreviewButtonIdentifier));
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_previewed && m_actions.open) m_actions.open(*m_previewed);
    });
    auto* caption = new QWidget;
    caption->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* captionColumn = new QVBoxLayout(caption);
    captionColumn->setContentsMargins(0, 0, 0, 0);
    captionColumn->setSpacing(6);
    captionColumn->addWidget(m_title);
    captionColumn->addWidget(m_tags, 0, Qt::AlignHCenter);
    captionColumn->addWidget(m_subtitle);
    captionColumn->addWidget(m_button, 0, Qt::AlignHCenter);

    auto* preview = new QWidget;
    auto* previewColumn = new QVBoxLayout(preview);
    previewColumn->setContentsMargins(20, 20, 20, 20);
    previewColumn->setSpacing(14);
    // The stretch gives the media all the height that the caption does not use.
    previewColumn->addWidget(m_media_pages, 1);
    previewColumn->addWidget(caption);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);

    // Given the address of the member, so the list sees the view's own callbacks.
    auto* strip = new FilmstripList(m_model.get(), &m_actions);
    m_strip = strip;
    setAutomationIdentifier(m_strip, QString::fromUtf8(kFilmstripIdentifier));
    m_strip->setModel(m_model.get());
    // A view does not own its delegate, so the strip is passed as the parent that deletes it.
    m_strip->setItemDelegate(new FilmstripDelegate(this, m_model.get(), m_strip));
    m_strip->setFlow(QListView::LeftToRight);
    m_strip->setWrapping(false);
    m_strip->setSpacing(kGalleryItemSpacing / 2);
    m_strip->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Selection belongs to the owner and is drawn by the delegate; a selection of Qt's own would
    // be a second one beside it. The strip takes no keyboard focus either, though the toggle
    // buttons inside it can be reached with Tab.
    m_strip->setSelectionMode(QAbstractItemView::NoSelection);
    m_strip->setFocusPolicy(Qt::NoFocus);
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setContentsMargins(16 - kGalleryItemSpacing / 2, 0, 16 - kGalleryItemSpacing / 2, 0);
    m_strip->setFixedHeight(kFilmstripHeight);
    if (m_pictures) m_pictures->repaintRowsIn(m_strip);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(preview, 1);
    column->addWidget(divider);
    column->addWidget(m_strip);
}

ResultsGalleryView::~ResultsGalleryView() = default;

MatchFrameThumbnails* ResultsGalleryView::pictures() const { return m_pictures.data(); }

// The strip is built from `in` alone; `displayed` serves only to find the previewed match. A null
// player means that there is none to show.
void ResultsGalleryView::present(const UnifiedResultsInputs& in, const std::vector<SearchMatch>& displayed,
                                 QMediaPlayer* player) {
    m_selected = in.selectedIDs;
    m_focused = in.focusedID;
    m_entries = galleryFilmstrip(in);
    m_model->apply(m_entries);
    presentToggles();
    // The delegate asks the view, not the model, about focus and selection, so a change in just
    // these needs a repaint even if no row changed.
    m_strip->viewport()->update();
    presentPreview(galleryPreviewedMatch(displayed, in.focusedID), player);
    followFocus();
}

void ResultsGalleryView::presentToggles() {
    // A toggle's row keeps its key while the group collapses, so its button
    // stays and only shows the new state; removed rows take theirs along.
    for (const FilmstripEntry& entry : m_entries) {
        if (entry.kind != FilmstripEntry::Kind::groupToggle) continue;
        const QModelIndex index = m_model->indexOf(toQString(entry.id));
        if (!index.isValid()) continue;
        // Null both for a row without a widget and for a widget of another type; either way a new
        // button is put in.
        auto* button = dynamic_cast<FilmstripGroupToggleButton*>(m_strip->indexWidget(index));
        if (!button) {
            button = new FilmstripGroupToggleButton([this](SearchMatchType type) {
                if (m_actions.toggleGroup) m_actions.toggleGroup(type);
            });
            // The strip takes ownership, so the button is not deleted anywhere in this class.
            m_strip->setIndexWidget(index, button);
        }
        // Runs for new and kept buttons alike, so a changed count or collapsed state shows on
        // both.
        button->present(entry);
    }
}

void ResultsGalleryView::presentPreview(const SearchMatch* match, QMediaPlayer* player) {
    // Copied, so a later click does not depend on the caller's pointer still being valid.
    m_previewed = match ? std::optional(*match) : std::nullopt;
    m_media_pages->setVisible(match != nullptr);
    m_title->setVisible(match != nullptr);
    m_subtitle->setVisible(match != nullptr);
    m_button->setVisible(match != nullptr);
    if (!match) {
        // With no match the tags are emptied and the video lets go of its player, so nothing of
        // the last preview keeps running in the hidden page.
        m_tags->setTags({});
        m_video->setPlayer(nullptr);
        return;
    }
    m_media = galleryPreviewMedia(*match, player != nullptr);
    // The player is handed over only when the video page is chosen. For a picture the video gets
    // null, so it holds no player while it is out of sight.
    m_video->setPlayer(m_media == SearchGalleryMedia::player ? player : nullptr);
    m_media_pages->setCurrentWidget(m_media == SearchGalleryMedia::player ? static_cast<QWidget*>(m_video) : m_picture);
    // Two pictures in a row leave the same page current, and that alone would not repaint it for
    // the new match.
    m_picture->update();
    m_title->setText(matchTitle(*match).text);
    m_tags->setTags(matchTags(*match));
    // The 40 taken off are the preview's side margins of 20 each. At a width of 600 the text may
    // use 560; at 60 the remaining 20 is raised to 40. Eliding in the middle keeps both ends of
    // the text readable.
    m_subtitle->setText(m_subtitle->fontMetrics().elidedText(toQString(matchSubtitle(*match)), Qt::ElideMiddle,
                                                             std::max(40, width() - 40)));
    const GalleryPlayLabel label = galleryPlayOrOpenLabel(*match);
    m_button->setText(toQString(label.title));
    m_button->setIcon(symbolIcon(label.symbol, palette().buttonText().color()));
    // A QIcon does not tell which symbol it was made from, so the name is kept as a property
    // beside it.
    m_button->setProperty("tovrinSymbol", toQString(label.symbol));
}

void ResultsGalleryView::followFocus() {
    // A changed focus comes to the middle of the strip.
    if (m_focused == m_followed) return;
    // Remembered before the row is looked up, so each focus is followed once. Presenting again
    // with the same focus leaves the strip where the user scrolled it, also when the row was not
    // in the strip the first time.
    m_followed = m_focused;
    if (!m_focused) return;
    const QModelIndex index = m_model->indexOf(toQString(*m_focused));
    if (!index.isValid()) return;
    // Views put off their layout after a model change; doing it now makes visualRect and the
    // scroll range match the new rows.
    m_strip->doItemsLayout();
    const QRect rect = m_strip->visualRect(index);
    QScrollBar* bar = m_strip->horizontalScrollBar();
    // visualRect is relative to the viewport as scrolled now, so the current value is added back.
    // At value 300, with the cell's centre at 850 in a viewport 800 wide, the new value is 300 +
    // 850 - 400 = 750. The scroll bar clamps it, so cells near either end stay off centre.
    bar->setValue(bar->value() + rect.center().x() - m_strip->viewport()->width() / 2);
}

}  // namespace tovrin

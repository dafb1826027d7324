/*
 * Shows one item as a still image, a video or a kind symbol, with its name and detail text, or an
 * empty page when there is no item. Two stacked layouts do the switching: m_pages picks between
 * the empty and content pages, m_media between the three kinds of media. The image load and the
 * video presenter report through the pane state and the controller's signal, and both end in
 * refresh, which works out the whole display again from m_item and the current media. Showing and
 * hiding the widget starts and ends the load's appearance, and resizing feeds the pane width to
 * the video presenter.
 */
#include "Tovrin/browserui/gallery_preview_pane_widget.h"
#include "Tovrin/browserui/gallery_video_preview.h"

#include "Tovrin/appstate/app_state_areas.h"
#include "Tovrin/appstate/app_state_services.h"
#include "Tovrin/design/design.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/content_unavailable_view.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tovrin {

// The still image fitted inside its area, aspect kept, centred, with
// rounded corners; scaling is drawing only.
class GalleryPreviewPaneWidget::StillImage final : public QWidget {
public:
    explicit StillImage(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        setAutomationIdentifier(this, InteractionID::Browser::galleryPreview);
    }

    void setImage(std::optional<QImage> image) {
        m_image = std::move(image);
        update();
    }
    const std::optional<QImage>& image() const { return m_image; }

    // Where the picture is drawn in this widget; empty without one.
    QRectF pictureRect() const {
        // A widget without area or a null image gives an empty rectangle, which paintEvent also
        // relies on before it dereferences m_image.
        if (!m_image || m_image->isNull() || width() <= 0 || height() <= 0) return {};
        // A 1600 × 800 image in a 400 × 300 widget becomes 400 × 200, drawn at (0, 50). Smaller
        // images are scaled up by the same rule.
        const QSizeF fitted = QSizeF(m_image->size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QRectF target = pictureRect();
        if (target.isEmpty()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(target, kImageRadius, kImageRadius);
        painter.setClipPath(clip);
        painter.drawImage(target, *m_image);
    }

private:
    std::optional<QImage> m_image;
};

GalleryPreviewPaneWidget::GalleryPreviewPaneWidget(AppStateAreas& state, std::shared_ptr<GalleryThumbnailSource> source,
                                                   QWidget* parent)
    : QWidget(parent), m_state(state), m_source(std::move(source)) {
    if (!m_source) m_source = std::make_shared<ThumbnailServiceGallerySource>(m_state.services().thumbnailService());
    // The load holds on to the pane state and works with the source, so both are set up before it.
    m_load = std::make_unique<GalleryPreviewImageLoad>(m_paneState, *m_source);
    tovrinMaterialBackground(this, TovrinMaterialRole::raisedCard, TovrinShape::roundedRectangle(kBackdropRadius));

    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);

    m_empty = new ContentUnavailableView;
    m_empty->present(QStringLiteral("No Selection"), QStringLiteral("rectangle.stack"),
                     QStringLiteral("Choose an item to preview it here."), {});
    m_pages->addWidget(m_empty);

    m_content = new QWidget;
    m_contentRow = new QHBoxLayout(m_content);
    m_contentRow->setContentsMargins(kContentPadding, kContentPadding, kContentPadding, kContentPadding);
    m_contentRow->setSpacing(kSpacing);
    auto* column = new QVBoxLayout;
    column->setSpacing(kSpacing);
    auto* mediaHolder = new QWidget;
    mediaHolder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_media = new QStackedLayout(mediaHolder);
    m_media->setContentsMargins(0, 0, 0, 0);
    m_image = new StillImage(mediaHolder);
    m_symbol = new QLabel(mediaHolder);
    m_symbol->setAlignment(Qt::AlignCenter);
    m_symbol->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_video = new QWidget(mediaHolder);
    m_media->addWidget(m_image);
    m_media->addWidget(m_symbol);
    m_media->addWidget(m_video);
    m_name = new ElidingLabel(QString());
    m_name->setAlignment(Qt::AlignCenter);
    tovrinFont(m_name, TovrinTypographyRole::windowTitle, QFont::DemiBold);
    m_detail = new QLabel;
    m_detail->setAlignment(Qt::AlignCenter);
    m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    tovrinFont(m_detail, TovrinTypographyRole::body);
    tovrinForeground(m_detail, TovrinColorRole::secondaryText);
    column->addWidget(mediaHolder, 1);
    column->addWidget(m_name);
    column->addWidget(m_detail);
    m_contentRow->addLayout(column, 1);
    m_pages->addWidget(m_content);

    m_probe = new Probe(QString::fromUtf8(kMediaProbe), this);
    // Only the image and player keys lead to a refresh; the width changes that resizeEvent causes
    // don't rebuild the display.
    connect(&m_paneState, &ObservableObject::changed, this, [this](PropertyId id) {
        if (id == GalleryPreviewPaneState::previewImageKey || id == GalleryPreviewPaneState::playerKey) refresh();
    });
    // Comes after the pages, media stack and probe exist, because setVideoView works on the media
    // stack and calls refresh, which uses them all.
    mountVideo();
    refresh();
}

// Creates the presenter and puts its frame and sidebar into the two slots. The actions object is
// made first because the presenter is constructed with a reference to it.
void GalleryPreviewPaneWidget::mountVideo() {
    m_videoActions = std::make_unique<AppStateGalleryVideoActions>(m_state);
    m_videoPresenter = new GalleryVideoPresenter(m_state, *m_videoActions, this);
    setVideoView(m_videoPresenter->frame());
    setTrailingView(m_videoPresenter->sidebar());
    connect(&m_videoPresenter->controller(), &GalleryVideoController::changed, this, [this] { refresh(); });
    connect(&m_paneState, &ObservableObject::changed, this, [this](PropertyId id) {
        if (id == GalleryPreviewPaneState::paneWidthKey) m_videoPresenter->setPaneWidth(m_paneState.paneWidth());
    });
}

// Qt deletes child objects in the base class destructor, after this class's members are gone. A
// presenter left to that would outlive m_videoActions and m_paneState, so it is deleted by hand
// here.
GalleryPreviewPaneWidget::~GalleryPreviewPaneWidget() {
    // The load answers into the pane state; it goes first.
    m_load.reset();
    // The video stops while the pane is whole, before its actions go.
    delete m_videoPresenter;
    m_videoPresenter = nullptr;
}

// m_item is stored first, since the load and the presenter can signal while they take the item,
// and the refresh that follows reads m_item. The last call covers an item that causes no signal.
void GalleryPreviewPaneWidget::setItem(const std::optional<FileItem>& item) {
    m_item = item;
    m_load->setItem(item);
    if (m_videoPresenter) m_videoPresenter->setItem(item);
    refresh();
}

// A player counts whether it comes from the pane state or from the video controller;
// galleryPreviewMedia then chooses from the item, that flag and whether a preview image is there.
GalleryPreviewMedia GalleryPreviewPaneWidget::shownMedia() const {
    if (!m_item) return GalleryPreviewMedia::symbol;
    const bool hasPlayer =
        m_paneState.player() != nullptr || (m_videoPresenter && m_videoPresenter->controller().player());
    return galleryPreviewMedia(*m_item, hasPlayer, m_paneState.previewImage().has_value());
}

TovrinShapeStyle GalleryPreviewPaneWidget::backdropStyle() const {
    return shapeStyle(TovrinMaterialRole::raisedCard, tovrinDesign(this).reduceTransparency);
}

// Takes over the view and deletes the one it replaces, so the caller must pass a different widget.
// Null puts a blank page in the slot.
void GalleryPreviewPaneWidget::setVideoView(QWidget* view) {
    // Read before the removal, after which the layout no longer knows the widget's position.
    const int index = m_media->indexOf(m_video);
    m_media->removeWidget(m_video);
    delete m_video;
    m_video = view ? view : new QWidget;
    m_media->insertWidget(index, m_video);
    refresh();
}

void GalleryPreviewPaneWidget::setTrailingView(QWidget* view) {
    // Without this check the same view would be deleted and then added to the row. Null just
    // clears the column.
    if (m_trailing == view) return;
    delete m_trailing;
    m_trailing = view;
    if (view) m_contentRow->addWidget(view);
}

// Can be called at any time once the constructor has built the pages, as it keeps no state of its
// own. The probe text is set in the same branch as the visible page, so the two agree.
void GalleryPreviewPaneWidget::refresh() {
    if (!m_item) {
        m_pages->setCurrentWidget(m_empty);
        m_image->setImage(std::nullopt);
        m_probe->setText(QStringLiteral("empty"));
        return;
    }
    m_pages->setCurrentWidget(m_content);
    m_name->setText(QString::fromStdString(m_item->displayName));
    m_name->setToolTip(QString::fromStdString(m_item->displayName));
    m_detail->setText(QString::fromStdString(galleryPreviewDetailText(*m_item)));
    const GalleryPreviewMedia media = shownMedia();
    // Passing nothing for video and symbol drops the previous picture instead of holding it on a
    // hidden page.
    m_image->setImage(media == GalleryPreviewMedia::image ? m_paneState.previewImage() : std::nullopt);
    switch (media) {
    case GalleryPreviewMedia::video:
        m_media->setCurrentWidget(m_video);
        m_probe->setText(QStringLiteral("video"));
        break;
    case GalleryPreviewMedia::image: {
        m_media->setCurrentWidget(m_image);
        const auto source = m_load->shownSource();
        // Only a finished cached image or a generated one counts as final; any other source is
        // reported as provisional.
        const bool final = source == GalleryPreviewImageLoad::Source::cachedFinal ||
                           source == GalleryPreviewImageLoad::Source::generated;
        m_probe->setText(final ? QStringLiteral("image:final") : QStringLiteral("image:provisional"));
        break;
    }
    case GalleryPreviewMedia::symbol: {
        const GalleryKindSymbol symbol = galleryKindSymbol(m_item->mediaKind);
        // A colour role name that isn't recognized falls back to mediaOther.
        const TovrinColorRole role = colorRoleFromRawValue(symbol.colorRole).value_or(TovrinColorRole::mediaOther);
        m_symbol->setPixmap(symbolPixmap(symbol.symbol, appKitColor(role, tovrinDesign(this)), QSize(kSymbolSize, kSymbolSize),
                                         devicePixelRatioF()));
        m_symbol->setAccessibleName(QString::fromUtf8(symbol.symbol));
        m_media->setCurrentWidget(m_symbol);
        m_probe->setText(QStringLiteral("symbol:") + QString::fromUtf8(symbol.symbol));
        break;
    }
    }
}

void GalleryPreviewPaneWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The pane state announces the new width, and the connection made in mountVideo passes it on
    // to the presenter.
    m_paneState.setPaneWidth(width());
}

void GalleryPreviewPaneWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    // Without an item or a callback, or with another button, the event goes to the base class
    // instead of being accepted here.
    if (event->button() == Qt::LeftButton && m_item && m_onActivate) {
        event->accept();
        m_onActivate();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void GalleryPreviewPaneWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_load->appear();
}

void GalleryPreviewPaneWidget::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_load->disappear();
}

void GalleryPreviewPaneWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The symbol's tint follows the palette the design root applies.
    if (event->type() == QEvent::PaletteChange) refresh();
}

}  // namespace tovrin

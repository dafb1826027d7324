/*
 * Builds the three views that stand over the video picture: a busy indicator, an error view with a
 * message, and a cloud retrieval view with a card over a dimmed preview. The first two lay out
 * their widgets once in the constructor, and later only the error text changes. The cloud view
 * instead compares new content with what it holds and, on a difference, replaces its whole card
 * with a progress or a failure layout. Button clicks leave it through callbacks that its owner
 * sets.
 */
#include "Tovrin/videoviewer/videoviewer_ui/video_state_overlays.h"

#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/design/symbol_icon.h"
#include "Tovrin/uikit/automation.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovrin {

namespace {

const QColor kWhite(255, 255, 255);
// White at alpha 166 of 255, about 65 %, so secondary text and symbols take on some of the colour
// behind them.
const QColor kSecondaryOnDark(255, 255, 255, 166);

// The parent owns the returned label. The colour goes in through the palette's WindowText role,
// which QLabel uses for plain text.
QLabel* label(const QString& text, QWidget* parent, int pointSize, bool bold, const QColor& color) {
    auto* shown = new QLabel(text, parent);
    QFont font = shown->font();
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    shown->setFont(font);
    QPalette palette = shown->palette();
    palette.setColor(QPalette::WindowText, color);
    shown->setPalette(palette);
    shown->setAlignment(Qt::AlignCenter);
    return shown;
}

// A rounded card painted in its own colour, under its children.
class PanelCard final : public QWidget {
public:
    // The fill is fixed at construction; another colour means a new card.
    PanelCard(QColor fill, QWidget* parent) : QWidget(parent), m_fill(fill) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset keeps the 1-wide outline inside the widget. At a width of 100 the
        // path runs from 0.5 to 99.5, so the pen covers 0 to 1 and 99 to 100 instead of being cut
        // in half at the edges.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        painter.fillPath(path, m_fill);
        painter.setPen(QPen(QColor(255, 255, 255, 40), 1));
        painter.drawPath(path);
    }

private:
    QColor m_fill;
};

}  // namespace

VideoLoadingIndicator::VideoLoadingIndicator(QWidget* parent) : QWidget(parent) {
    setAutomationIdentifier(this, InteractionID::Viewer::videoLoading);
    // Mouse events pass through to the widget underneath, so gestures on the picture still work
    // while the indicator is shown.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAccessibleName(QString::fromUtf8(kVideoLoadingTitle));
    auto* column = new QVBoxLayout(this);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(8);
    auto* bar = new QProgressBar(this);
    bar->setRange(0, 0);  // busy
    bar->setTextVisible(false);
    bar->setFixedWidth(160);
    bar->setFixedHeight(6);
    column->addWidget(bar, 0, Qt::AlignHCenter);
    column->addWidget(label(QString::fromUtf8(kVideoLoadingTitle), this, 11, false, kWhite), 0, Qt::AlignHCenter);
}

VideoUnavailableView::VideoUnavailableView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("viewer.video.unavailable"));
    auto* column = new QVBoxLayout(this);
    column->setAlignment(Qt::AlignCenter);
    column->setSpacing(8);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(symbolPixmap(kVideoUnavailableSymbol, kSecondaryOnDark, QSize(44, 44), devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    column->addWidget(label(QString::fromUtf8(kVideoUnavailableTitle), this, 16, true, kWhite), 0, Qt::AlignHCenter);
    // Starts empty and is filled by setMessage. Long text wraps at 460, and the user can select it
    // to copy it.
    m_description = label({}, this, 11, false, kSecondaryOnDark);
    m_description->setWordWrap(true);
    m_description->setMaximumWidth(460);
    m_description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_description, 0, Qt::AlignHCenter);
}

void VideoUnavailableView::setMessage(const QString& message) {
    m_description->setText(message);
    // Heading and message are joined into one accessible name, so assistive tools get the reason
    // together with the state.
    setAccessibleName(QStringLiteral("Video Unavailable. ") + message);
}

QString VideoUnavailableView::message() const { return m_description->text(); }

// The opaque fill covers the full area, so nothing painted beneath shows around the text.
void VideoUnavailableView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Qt::black); }

ViewerCloudRetrievalOverlay::ViewerCloudRetrievalOverlay(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("viewer.cloud-retrieval"));
    // The layout has to exist before rebuild, which fetches it through layout(). Calling rebuild
    // here gives the view a card before the first setContent.
    new QVBoxLayout(this);
    rebuild();
}

void ViewerCloudRetrievalOverlay::setContent(const ViewerRetrievalState& status, const std::string& fileName,
                                             const QImage& preview) {
    // Compared before the fields are overwritten. The image is compared by cache key, not by
    // pixels: copies sharing the same data match, while an equal picture loaded separately counts
    // as new. Skipping the rebuild for equal content matters because it would replace the buttons,
    // and a press already begun on one would be lost.
    const bool same = status == m_status && fileName == m_fileName && preview.cacheKey() == m_preview.cacheKey();
    m_status = status;
    m_fileName = fileName;
    m_preview = preview;
    if (!same) rebuild();
}

// Derives the panel from the stored status and file name, then builds a new card for it. Status
// failed gets the symbol, message and buttons; any other status gets the busy bar and file name.
void ViewerCloudRetrievalOverlay::rebuild() {
    m_panel = cloudRetrievalPanel(m_status, m_fileName);
    // Takes the old labels, buttons and inner layout along and removes the card from the outer
    // layout, so two cards are never laid out together. The deletion is immediate: pointers to the
    // old children are invalid from here on.
    delete m_card;
    const bool failed = m_status.status == ViewerRetrievalState::Status::failed;
    // The failure card is nearly opaque (242 of 255, about 95 %); the progress card lets a little
    // more of the preview through (225 of 255, about 88 %).
    m_card = new PanelCard(failed ? QColor(44, 44, 48, 242) : QColor(34, 34, 38, 225), this);
    setAutomationIdentifier(m_card, QString::fromStdString(m_panel.identifier));
    m_card->setAccessibleName(QString::fromStdString(m_panel.accessibilityText));
    auto* column = new QVBoxLayout(m_card);
    column->setAlignment(Qt::AlignCenter);
    if (!failed) {
        column->setContentsMargins(20, 16, 20, 16);
        column->setSpacing(10);
        auto* bar = new QProgressBar(m_card);
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedSize(140, 6);
        column->addWidget(bar, 0, Qt::AlignHCenter);
        column->addWidget(label(QString::fromStdString(m_panel.title), m_card, 12, true, kWhite), 0, Qt::AlignHCenter);
        auto* name = new ElidingLabel(QString::fromStdString(m_fileName), m_card);
        // Eliding in the middle keeps both the start of a long name and its extension readable.
        name->setElideMode(Qt::ElideMiddle);
        name->setAlignment(Qt::AlignCenter);
        name->setMaximumWidth(360);
        QPalette palette = name->palette();
        palette.setColor(QPalette::WindowText, kSecondaryOnDark);
        name->setPalette(palette);
        column->addWidget(name, 0, Qt::AlignHCenter);
    } else {
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(12);
        auto* symbol = new QLabel(m_card);
        symbol->setPixmap(symbolPixmap(m_panel.symbol, kSecondaryOnDark, QSize(32, 32), devicePixelRatioF()));
        symbol->setAlignment(Qt::AlignCenter);
        column->addWidget(symbol, 0, Qt::AlignHCenter);
        column->addWidget(label(QString::fromStdString(m_panel.title), m_card, 14, true, kWhite), 0, Qt::AlignHCenter);
        auto* message = label(QString::fromStdString(m_panel.message), m_card, 11, false, kSecondaryOnDark);
        message->setWordWrap(true);
        message->setFixedWidth(400);  // a wrapped label measures itself too narrow otherwise
        column->addWidget(message, 0, Qt::AlignHCenter);
        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(10);
        auto* retry = new QPushButton(QStringLiteral("Try Again"), m_card);
        retry->setDefault(true);
        setAutomationIdentifier(retry, "viewer.cloudRetry");
        auto* reveal = new QPushButton(QStringLiteral("Show in File Manager"), m_card);
        // The callback is read from the overlay at click time, so it can be set after the card is
        // built and it outlives rebuilds. An unset one is skipped, since calling an empty
        // std::function throws.
        connect(retry, &QPushButton::clicked, this, [this] {
            if (onRetry) onRetry();
        });
        connect(reveal, &QPushButton::clicked, this, [this] {
            if (onShowInFileManager) onShowInFileManager();
        });
        // Equal stretches on both sides keep the pair of buttons centred.
        buttons->addStretch();
        buttons->addWidget(retry);
        buttons->addWidget(reveal);
        buttons->addStretch();
        column->addLayout(buttons);
    }
    // The cast relies on the constructor having installed a QVBoxLayout; a change of layout type
    // there must be made here too.
    auto* outer = static_cast<QVBoxLayout*>(layout());
    outer->setAlignment(Qt::AlignCenter);
    outer->addWidget(m_card, 0, Qt::AlignCenter);
    // The preview and its opacity are painted by the overlay itself, not by the card, so it needs
    // its own repaint.
    update();
}

void ViewerCloudRetrievalOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(22, 22, 24));  // the recessed background of the dark scheme
    // Without a preview the plain background remains behind the card.
    if (m_preview.isNull()) return;
    // Set after the background fill, so only the picture is dimmed and the background stays
    // opaque.
    painter.setOpacity(m_panel.previewOpacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture is fitted into the area less 16 on each side: an overlay of 832 by 632 leaves
    // 800 by 600.
    painter.drawImage(aspectFitRect(QRectF(rect()).adjusted(16, 16, -16, -16), m_preview.width(), m_preview.height()),
                      m_preview);
}

}  // namespace tovrin

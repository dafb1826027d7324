/*
 * Shows one Moment in detail: a 16:9 media area with either the player or a still, plus its text,
 * times, file and actions. The constructor builds the information column of the wide form and the
 * caption of the narrow form once; present() stores new inputs and fills both, and layOut() then
 * decides which of them is visible. Clicks read the stored inputs and actions when they happen, so
 * they act on the Moment presented last. Nothing is visible until the first present().
 */
#include "Tovrin/momentwatch/momentwatch_ui/moment_detail_view.h"

#include "Tovrin/browser/browser_vocabulary.h"
#include "Tovrin/design/design.h"
#include "Tovrin/design/design_modifiers.h"
#include "Tovrin/design/eliding_widgets.h"
#include "Tovrin/design/symbol_icon.h"
#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/momentwatch/momentwatch_ui/moment_table_view.h"
#include "Tovrin/momentwatch/results/moment_presentation.h"
#include "Tovrin/playback/playback_ui/gallery_video_player_view.h"
#include "Tovrin/searchresults/highlighted_snippet.h"
#include "Tovrin/tags/tags_ui/moment_tag_chips.h"
#include "Tovrin/thumbnails/thumbnails_ui/media_moment_thumbnail_view.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/layout_pieces.h"
#include "Tovrin/uikit/qt_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tovrin {

namespace {

// Widths are in logical pixels. layOut() picks the column width between kInfoMinimumWidth and
// kInfoWidth, so the wider kInfoMaximumWidth set on the widget does not limit that choice.
constexpr int kWideSpacing = 18;
constexpr int kInfoWidth = 280;
constexpr int kInfoMinimumWidth = 230;
constexpr int kInfoMaximumWidth = 340;

QString fileNameOf(const MomentMatch& match) {
    return toQString(std::string(MomentWatchPresentation::fileName(match.mediaPath)));
}

// A Moment without a tag presentation shows its file name; one with a tag presentation shows it
// only when that also has a transcript.
bool showsFileName(const MomentMatch& match) { return !match.tagPresentation || match.tagPresentation->hasTranscript; }

// A highlighted text on at most so many lines, painted as the cards paint it.
class HighlightedText final : public QWidget {
public:
    HighlightedText(TovrinTypographyRole role, std::optional<QFont::Weight> weight, int lines, QWidget* parent,
                    TovrinColorRole textRole = TovrinColorRole::primaryText)
        : QWidget(parent), m_font(tovrin::font(role, weight)), m_lines(lines), m_textRole(textRole) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // sizePolicy() returns a copy, so the height-for-width flag takes effect only once the
        // changed policy is set back.
        QSizePolicy policy = sizePolicy();
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // The height depends on the text, so the layout must be told with updateGeometry() as well as
    // the widget repainted. The plain text doubles as the accessible name, because the painted
    // text is invisible to assistive tools.
    void setText(AttributedText text) {
        m_text = std::move(text);
        setAccessibleName(m_text.text);
        updateGeometry();
        update();
    }
    const AttributedText& text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    // Lays the text out just to measure it. With a limit of 5, a text needing 3 lines gets the
    // height of 3, and one needing 9 stops at 5. The font and line limit are the ones paintEvent()
    // passes on, so change them together.
    int heightForWidth(int width) const override {
        // The lines the text needs at this width, up to the limit.
        QTextLayout layout(m_text.text, m_font);
        QTextOption option;
        // Breaks inside a word when it is wider than the line, so a long unbroken name still wraps
        // instead of running out of the widget.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int lines = 0;
        double height = 0;
        while (lines < m_lines) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            // The width must be set before height() is read, since setting it is what fills the
            // line with text. A width of 0 or less is raised to 1.
            line.setLineWidth(std::max(1, width));
            height += line.height();
            ++lines;
        }
        layout.endLayout();
        // Keeps at least one line's height, and rounds up so that a height such as 40.2 becomes 41
        // and the last line is not cut off.
        return int(std::ceil(std::max(height, QFontMetricsF(m_font).height())));
    }
    // Layouts ask for a hint before a width is known, so the height is worked out for an assumed
    // 200 pixels; heightForWidth() gives the height for the real width.
    QSize sizeHint() const override { return QSize(200, heightForWidth(200)); }
    QSize minimumSizeHint() const override { return QSize(40, int(QFontMetricsF(m_font).height())); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintHighlightedLines(painter, QRectF(rect()), m_text, m_font, tovrinDesign(this), m_lines, m_textRole);
    }

private:
    QFont m_font;
    int m_lines;
    TovrinColorRole m_textRole;
    AttributedText m_text;
};

// The still tile without a thumbnail service: the kind's tint and symbol.
class SymbolTile final : public QWidget {
public:
    explicit SymbolTile(QWidget* parent) : QWidget(parent) {}
    // Stores what to paint and asks for a repaint; the tile keeps no reference to the match.
    void setKind(MediaKind kind, MomentTileContentMode mode) {
        m_kind = kind;
        m_mode = mode;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The null image means there is no picture to draw; the cast gives the null pointer its
        // image type.
        paintMomentTile(painter, QRectF(rect()), m_kind, static_cast<const QImage*>(nullptr), m_mode, true, true,
                        tovrinDesign(this), devicePixelRatioF());
    }

private:
    MediaKind m_kind = MediaKind::other;
    MomentTileContentMode m_mode = MomentTileContentMode::fill;
};

// The narrow caption's background: the badge scrim in a rounded rectangle.
class CaptionBox final : public QWidget {
public:
    explicit CaptionBox(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        TovrinStatusBackgroundModifier{tovrinDesign(this), TovrinColorRole::badgeScrim, 1,
                                       TovrinShape::roundedRectangle(8)}
            .paint(painter, QRectF(rect()));
    }
};

// Largest 16:9 rectangle centred in the area, or an empty one when the area has no width or
// height. It tries the full width first: 400 by 300 gives 400 by 225 with 37 pixels above. When
// that is too tall, as in 400 by 180, the height rules and the result is 320 by 180, starting 40
// pixels from the left.
QRect fitted16by9(const QRect& area) {
    if (area.width() <= 0 || area.height() <= 0) return {};
    int width = area.width();
    int height = int(std::round(width * 9.0 / 16.0));
    if (height > area.height()) {
        height = area.height();
        width = int(std::round(height * 16.0 / 9.0));
    }
    return QRect(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2, width, height);
}

}  // namespace

QString openMomentLabel(const MomentMatch& match) {
    if (!isTimeBased(momentMediaKind(match))) return QStringLiteral("Open");
    return QStringLiteral("Open at ") + toQString(MomentCitation::timestamp(match.interval.startSeconds()));
}

QString momentDetailKindTitle(const MomentMatch& match) {
    // The summary of a Moment that is not time-based is its kind's name.
    return isTimeBased(momentMediaKind(match)) ? QStringLiteral("Moment") : toQString(momentTimeSummary(match));
}

const char* momentDetailKindSymbol(const MomentMatch& match) {
    switch (momentMediaKind(match)) {
    case MediaKind::video:
    case MediaKind::audio: return "sparkles.rectangle.stack";
    case MediaKind::image: return "photo";
    case MediaKind::document: return "doc.text";
    default: return "doc";
    }
}

// Empty for a Moment that is not time-based; present() hides the label in that case.
QString momentDetailTimeLine(const MomentMatch& match) {
    if (!isTimeBased(momentMediaKind(match))) return {};
    return toQString(MomentCitation::timestamp(match.interval.startSeconds())) + QStringLiteral(" \u2013 ") +
           toQString(MomentCitation::timestamp(match.interval.endSeconds())) + QStringLiteral(" \u00B7 ") +
           toQString(momentDurationText(match));
}

// A time-based Moment gets its range followed by the file name, whatever showsFileName() says.
// Others get the file name alone or nothing, and present() hides the label when the result is
// empty.
QString momentDetailCaptionSubtitle(const MomentMatch& match) {
    if (isTimeBased(momentMediaKind(match)))
        return toQString(MomentCitation::timestamp(match.interval.startSeconds())) + QStringLiteral(" \u2013 ") +
               toQString(MomentCitation::timestamp(match.interval.endSeconds())) + QStringLiteral(" \u00B7 ") +
               fileNameOf(match);
    return showsFileName(match) ? fileNameOf(match) : QString();
}

MomentDetailView::MomentDetailView(MomentDetailActions actions, MatchFrameThumbnailService* frames,
                                   ThumbnailService* files, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    // ---- Media area
    m_media = new QWidget(this);
    m_pages = new QStackedWidget(m_media);
    auto* mediaFill = new QVBoxLayout(m_media);
    mediaFill->setContentsMargins(0, 0, 0, 0);
    mediaFill->addWidget(m_pages);
    // Made without a parent; adding it to the stacked widget below hands ownership over.
    m_playerView = new GalleryVideoPlayerView;
    // The action is looked up at the click and may be unset, in which case the click does nothing.
    m_playerView->onSingleClick = [this] {
        if (m_actions.togglePlayback) m_actions.togglePlayback();
    };
    m_playerView->onDoubleClick = [this] { open(); };
    m_pages->addWidget(m_playerView);
    // Needs m_pages and the player page to exist already. It can run before the information column
    // is built only because m_inputs is still empty, so it does not call present(), which would
    // use labels not yet created.
    setThumbnails(frames, files);

    // ---- Information column
    m_info = new QWidget(this);
    m_info->setMinimumWidth(kInfoMinimumWidth);
    m_info->setMaximumWidth(kInfoMaximumWidth);
    auto* column = new QVBoxLayout(m_info);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* kindRow = new QHBoxLayout;
    kindRow->setSpacing(6);
    m_kindIcon = new QLabel(m_info);
    m_kind = new QLabel(m_info);
    tovrinFont(m_kind, TovrinTypographyRole::sectionHeading);
    tovrinForeground(m_kind, TovrinColorRole::accent);
    kindRow->addWidget(m_kindIcon);
    kindRow->addWidget(m_kind, 1);
    column->addLayout(kindRow);
    m_tags = new MomentTagChips(m_info);
    column->addWidget(m_tags);
    m_text = new HighlightedText(TovrinTypographyRole::sectionHeading, std::nullopt, 5, m_info);
    column->addWidget(m_text);
    m_time = new QLabel(m_info);
    m_time->setFont(tovrin::font(TovrinTypographyRole::numericReadout, QFont::DemiBold));
    column->addWidget(m_time);
    m_file = new ElidingLabel(QString(), m_info);
    m_file->setLineLimit(2);
    // Eliding in the middle keeps both the start of the name and its end, where the extension is.
    m_file->setElideMode(Qt::ElideMiddle);
    tovrinFont(m_file, TovrinTypographyRole::body);
    column->addWidget(m_file);
    m_folder = new ElidingLabel(QString(), m_info);
    m_folder->setLineLimit(2);
    m_folder->setElideMode(Qt::ElideMiddle);
    tovrinFont(m_folder, TovrinTypographyRole::metadata);
    tovrinForeground(m_folder, TovrinColorRole::secondaryText);
    column->addWidget(m_folder);
    m_unavailable = new QWidget(m_info);
    {
        auto* row = new QHBoxLayout(m_unavailable);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        const TovrinStatusLabelStyle style{TovrinColorRole::warning, TovrinColorRole::primaryText};
        auto* icon = new QLabel(m_unavailable);
        icon->setPixmap(symbolPixmap(kMomentSourceUnavailableSymbol, style.iconColor(tovrinDesign(this)), QSize(14, 14),
                                     devicePixelRatioF()));
        icon->setAlignment(Qt::AlignTop);
        auto* text = new QLabel(QString::fromUtf8(kMomentSourceUnavailableNote), m_unavailable);
        text->setWordWrap(true);
        text->setObjectName(QStringLiteral("text"));
        tovrinFont(text, TovrinTypographyRole::caption);
        row->addWidget(icon);
        row->addWidget(text, 1);
    }
    column->addWidget(m_unavailable);
    // Open and Show Source side by side when they fit, else stacked.
    m_actionsRow = new FirstFittingRow(m_info);
    // Builds the same two buttons twice, the row first and the column second, so the row is the
    // preferred alternative. Both Open buttons are kept in m_openButtons because present() must
    // update the label and icon of each, whichever alternative is shown.
    for (const bool stacked : {false, true}) {
        auto* alternative = new QWidget;
        // The casts give both branches of the conditional one common type, which it needs to
        // compile.
        QBoxLayout* line = stacked ? static_cast<QBoxLayout*>(new QVBoxLayout(alternative))
                                   : static_cast<QBoxLayout*>(new QHBoxLayout(alternative));
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* openButton = new QPushButton(alternative);
        m_openButtons.push_back(openButton);
        // Both carry it: the shown alternative's is found first.
        setAutomationIdentifier(openButton, kOpenIdentifier);
        connect(openButton, &QPushButton::clicked, this, [this] { open(); });
        auto* reveal = new QPushButton(QStringLiteral("Show Source in File Manager"), alternative);
        reveal->setObjectName(QStringLiteral("reveal"));
        reveal->setIcon(symbolIcon("folder", appKitColor(TovrinColorRole::primaryText, tovrinDesign(this))));
        // Reads the path from m_inputs at the click, so the connection made here stays right when
        // another Moment is presented.
        connect(reveal, &QPushButton::clicked, this, [this] {
            if (m_inputs && m_actions.revealSource) m_actions.revealSource(m_inputs->match.mediaPath);
        });
        line->addWidget(openButton, 0, stacked ? Qt::AlignLeft : Qt::AlignVCenter);
        line->addWidget(reveal, 0, stacked ? Qt::AlignLeft : Qt::AlignVCenter);
        // Takes up the spare width so that the two buttons stay together at the left.
        if (!stacked) line->addStretch(1);
        m_actionsRow->addAlternative(alternative);
    }
    column->addWidget(m_actionsRow);
    // Takes up the spare height, keeping the contents at the top of the column.
    column->addStretch(1);

    // ---- Caption of the narrow form, over the media
    m_caption = new CaptionBox(this);
    auto* captionColumn = new QVBoxLayout(m_caption);
    captionColumn->setContentsMargins(8, 8, 8, 8);
    captionColumn->setSpacing(2);
    m_captionTags = new MomentTagChips(m_caption);
    captionColumn->addWidget(m_captionTags);
    m_captionTitle = new HighlightedText(TovrinTypographyRole::metadata, QFont::DemiBold, 1, m_caption,
                                        TovrinColorRole::badgeForeground);
    captionColumn->addWidget(m_captionTitle);
    m_captionSubtitle = new QLabel(m_caption);
    m_captionSubtitle->setFont(tovrin::font(TovrinTypographyRole::numericReadout));
    tovrinForeground(m_captionSubtitle, TovrinColorRole::badgeForeground);
    captionColumn->addWidget(m_captionSubtitle);
    m_caption->setVisible(false);
    // Without inputs this hides the media, the column and the caption, so a new view starts blank.
    layOut();
}

MomentDetailView::~MomentDetailView() = default;

// Replaces the still page and may be called again at any time. Afterwards exactly one of m_tile
// and m_symbolTile is set: the thumbnail view when there is a frame service, else the symbol tile.
// present() relies on this when it falls back from one to the other.
void MomentDetailView::setThumbnails(MatchFrameThumbnailService* frames, ThumbnailService* files) {
    for (QWidget* old : {static_cast<QWidget*>(m_tile), m_symbolTile}) {
        if (!old) continue;
        // removeWidget() only takes the page out of the stack and does not delete it.
        // deleteLater() puts off the deletion until control returns to the event loop, so a tile
        // still handling an event is not destroyed under it.
        m_pages->removeWidget(old);
        old->deleteLater();
    }
    m_tile = nullptr;
    m_symbolTile = nullptr;
    QWidget* still = nullptr;
    if (frames) {
        m_tile = new MediaMomentThumbnailView(*frames, files, MediaMomentThumbnailView::Content{});
        still = m_tile;
    } else {
        m_symbolTile = new SymbolTile(nullptr);
        still = m_symbolTile;
    }
    // The still has no click callback of its own here, so eventFilter() catches its double clicks.
    // Each new still needs the filter again.
    still->installEventFilter(this);
    m_pages->addWidget(still);
    m_pages->setCurrentWidget(still);
    // Fills the new tile and brings the player page back if the Moment has one, since the line
    // above switched to the still. The inputs are copied into the parameter, so present() can move
    // them into m_inputs without harm.
    if (m_inputs) present(*m_inputs);
}

bool MomentDetailView::showsPlayer() const { return m_pages->currentWidget() == m_playerView; }

// The cast holds because the constructor stores nothing but a HighlightedText in this member; the
// same goes for captionTitle().
QString MomentDetailView::text() const { return static_cast<HighlightedText*>(m_text)->text().text; }
QString MomentDetailView::captionTitle() const { return static_cast<HighlightedText*>(m_captionTitle)->text().text; }
QString MomentDetailView::captionSubtitle() const { return m_captionSubtitle->text(); }

// Takes over the inputs first and then reads everything from the stored copy, so the match
// reference stays valid for the rest of the method. Both the wide and the narrow form are filled,
// which lets setWide() switch between them without presenting again.
void MomentDetailView::present(MomentDetailInputs inputs) {
    m_inputs = std::move(inputs);
    const MomentMatch& match = m_inputs->match;
    const MediaKind kind = momentMediaKind(match);
    const TovrinDesignContext design = tovrinDesign(this);

    // The player only for a video it was made for; else the still at 20 %.
    const bool player = kind == MediaKind::video && m_inputs->player;
    // Passing null for other kinds detaches the player of the Moment shown before.
    m_playerView->setPlayer(player ? m_inputs->player : nullptr);
    // Time-based kinds fill the tile, while the others are fitted into it.
    const MomentTileContentMode mode = isTimeBased(kind) ? MomentTileContentMode::fill : MomentTileContentMode::fit;
    if (m_tile) {
        const double start = match.interval.startSeconds();
        MediaMomentThumbnailView::Content content;
        content.mediaURL = std::filesystem::path(match.mediaPath);
        content.mediaKind = kind;
        // A Moment from 10 to 20 seconds takes its still at 12 seconds; one of no length takes it
        // at its start.
        content.seconds = start + 0.2 * (match.interval.endSeconds() - start);
        content.displaySize = QSizeF(kTileSize);
        content.identity = momentRowKey(match.id()).toStdString();
        content.contentMode = mode;
        content.showsTileBackground = true;
        m_tile->setContent(std::move(content));
    } else {
        static_cast<SymbolTile*>(m_symbolTile)->setKind(kind, mode);
    }
    // The tile was filled above even when the player is chosen, so it already holds this Moment if
    // the page changes later.
    m_pages->setCurrentWidget(player ? static_cast<QWidget*>(m_playerView)
                                     : (m_tile ? static_cast<QWidget*>(m_tile) : m_symbolTile));

    // The column and the caption share this one highlighted excerpt; they differ only in style and
    // in line limit, 5 against 1.
    const AttributedText text = highlightedSnippet(excerptText(match));
    m_kindIcon->setPixmap(symbolPixmap(momentDetailKindSymbol(match), appKitColor(TovrinColorRole::accent, design),
                                       QSize(18, 18), devicePixelRatioF()));
    m_kind->setText(momentDetailKindTitle(match));
    m_tags->setPresentation(match.tagPresentation);
    m_tags->setVisible(!m_tags->isEmpty());
    static_cast<HighlightedText*>(m_text)->setText(text);
    m_time->setText(momentDetailTimeLine(match));
    m_time->setVisible(isTimeBased(kind));
    m_file->setText(fileNameOf(match));
    m_file->setVisible(showsFileName(match));
    m_folder->setText(toQString(match.directoryPath));
    m_unavailable->setVisible(m_inputs->sourceUnavailable);
    for (QPushButton* button : m_openButtons) {
        button->setText(openMomentLabel(match));
        button->setIcon(symbolIcon(isTimeBased(kind) ? "play.fill" : "arrow.up.forward.square",
                                   appKitColor(TovrinColorRole::primaryText, design)));
    }

    m_captionTags->setPresentation(match.tagPresentation);
    m_captionTags->setVisible(!m_captionTags->isEmpty());
    static_cast<HighlightedText*>(m_captionTitle)->setText(text);
    m_captionSubtitle->setText(momentDetailCaptionSubtitle(match));
    m_captionSubtitle->setVisible(!m_captionSubtitle->text().isEmpty());
    // Needed even when the size is unchanged: the first inputs make the parts visible, and the
    // caption's height depends on its new contents.
    layOut();
}

void MomentDetailView::setWide(bool wide) {
    if (wide == m_wide) return;
    m_wide = wide;
    layOut();
}

void MomentDetailView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

// Sets visibility and geometry by hand, as this widget has no layout of its own. It must run after
// each change of size, form or inputs.
void MomentDetailView::layOut() {
    const QRect area = rect();
    m_info->setVisible(m_wide && m_inputs);
    m_caption->setVisible(!m_wide && m_inputs);
    m_media->setVisible(m_inputs.has_value());
    QRect media;
    if (m_wide) {
        // The media grows to what the column leaves; the row is centred.
        const int infoWidth = std::clamp(area.width() / 3, kInfoMinimumWidth, kInfoWidth);
        media = fitted16by9(QRect(0, 0, std::max(0, area.width() - kWideSpacing - infoWidth), area.height()));
        const int rowWidth = media.width() + kWideSpacing + infoWidth;
        // With an area of 1000 by 300, the media is 533 wide and the row 533 + 18 + 280 = 831, so
        // it starts at 84 and the column at 635.
        const int left = (area.width() - rowWidth) / 2;
        media.moveLeft(left);
        // QRect::right() is the last pixel inside the rectangle, hence the 1 added before the gap.
        m_info->setGeometry(media.right() + 1 + kWideSpacing, 0, infoWidth, area.height());
    } else {
        media = fitted16by9(area);
        const QSize hint = m_caption->sizeHint();
        // The caption is at least 120 wide but leaves 8 pixels on either side. In media 400 wide,
        // a hint of 90 becomes 120 and one of 500 becomes 384. The outer limit wins in very narrow
        // media and never goes below 0.
        const int width = std::min(std::max(hint.width(), 120), std::max(0, media.width() - 16));
        // Uses the height for the chosen width where the layout supports it, since the hint's
        // height belongs to the hint's own width.
        const int height = std::min(m_caption->layout()->hasHeightForWidth() ? m_caption->layout()->heightForWidth(width)
                                                                              : hint.height(),
                                    std::max(0, media.height() - 16));
        m_caption->setGeometry(media.left() + 8, media.bottom() + 1 - 8 - height, width, height);
        // The caption and the media area are siblings, so the caption has to be raised to be drawn
        // over the picture.
        m_caption->raise();
    }
    m_media->setGeometry(media);
    // Rounded corners of 14, continuous enough at these sizes.
    if (!media.isEmpty())
        m_media->setMask(QRegion(TovrinShape::roundedRectangle(14).path(QRectF(0, 0, media.width(), media.height()))
                                     .toFillPolygon()
                                     .toPolygon()));
}

bool MomentDetailView::eventFilter(QObject* watched, QEvent* event) {
    // A double click on the still opens the Moment, as one on the player does.
    if (event->type() == QEvent::MouseButtonDblClick && watched != m_playerView) {
        open();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The one way to open a Moment, shared by the Open buttons and by double clicks on the player and
// the still. It does nothing before the first present() or when no open action was given.
void MomentDetailView::open() {
    if (m_inputs && m_actions.open) m_actions.open(m_inputs->match);
}

}  // namespace tovrin

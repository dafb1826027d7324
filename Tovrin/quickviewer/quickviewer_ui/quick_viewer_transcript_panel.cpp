/*
 * Renders a transcript as a clickable list and keeps it in step with the session. Each change
 * signal from the session runs sync, which picks one page of the stack and hands the document to
 * the model only when rows are to be shown, so the model is empty behind the other pages. The
 * model puts an optional notice ahead of the segments, and the delegate reads both kinds of row
 * back through roles. Measuring and painting share fonts and constants, so a row's reserved height
 * fits what is drawn. A click returns through activateRow, which takes the start time from the
 * model and asks the session to seek.
 */
#include "Tovrin/quickviewer/quickviewer_ui/quick_viewer_transcript_panel.h"

#include "Tovrin/design/color_role.h"
#include "Tovrin/design/design_widgets.h"
#include "Tovrin/design/symbol_icon.h"
#include "Tovrin/design/typography_role.h"
#include "Tovrin/momentinterval/moment_interval.h"
#include "Tovrin/uikit/automation.h"
#include "Tovrin/uikit/content_unavailable_view.h"

#include "TovrinInteractionTypes/interaction_id.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovrin {

namespace {

// These paddings and gaps enter both the measured heights and the painted positions, so changing
// one here moves both together.
constexpr int kRowHorizontalPadding = 12;
constexpr int kRowVerticalPadding = 8;
constexpr int kRowSpacing = 10;
constexpr int kNoticePadding = 12;
constexpr int kNoticeSpacing = 5;

QString panelText(const std::string& text) { return QString::fromStdString(text); }

QFont roleFont(const QWidget*, TovrinTypographyRole role) { return font(role); }

// The rectangles are relative to the row's top left corner; paint translates them to where the row
// lies in the viewport.
struct RowGeometry {
    QRect time;
    QRect text;
    int height = 0;
};

// Lays out one segment row for both paint and sizeHint. The time column is as wide as its own
// stamp, so a longer stamp pushes the text right and narrows it: in a row 300 wide, a stamp of 40
// puts the text at 12 + 40 + 10 = 62 and leaves it 300 - 62 - 12 = 226.
RowGeometry rowGeometry(const QFont& timeFont, const QFont& textFont, int width, const QString& stamp,
                        const QString& text) {
    RowGeometry g;
    const QFontMetrics tm(timeFont), bm(textFont);
    const int timeWidth = tm.horizontalAdvance(stamp);
    const int textLeft = kRowHorizontalPadding + timeWidth + kRowSpacing;
    // The floor keeps the wrap width positive in a very narrow row: a width of 60 with a stamp of
    // 40 would give 60 - 62 - 12 = -14, and 20 is used instead.
    const int textWidth = std::max(20, width - textLeft - kRowHorizontalPadding);
    // 100000 is only vertical room to wrap into; the rectangle that comes back has the height the
    // text really takes.
    const QRect textBounds = bm.boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, text);
    // The taller column decides, so a segment with empty text still gets the height of its stamp.
    // A stamp of 16 beside text of 48 gives 48 + 16 = 64.
    g.height = std::max(tm.height(), textBounds.height()) + 2 * kRowVerticalPadding;
    g.time = QRect(kRowHorizontalPadding, kRowVerticalPadding, timeWidth, tm.height());
    g.text = QRect(textLeft, kRowVerticalPadding, textWidth, textBounds.height());
    return g;
}

}  // namespace

QuickViewerTranscriptRows::QuickViewerTranscriptRows(QObject* parent) : QAbstractListModel(parent) {}

// The panel calls this on every session change, also when the transcript is untouched. Returning
// early on an equal document spares the view a reset, which would throw away its layout and
// current index.
void QuickViewerTranscriptRows::setDocument(const std::optional<TranscriptDocument>& document) {
    if (document == m_document) return;
    beginResetModel();
    m_document = document;
    // Derived between begin and end of the reset because rowCount depends on document and notice
    // together; the view must not see one without the other.
    m_notice = document ? quickViewerPartialNotice(*document) : std::nullopt;
    endResetModel();
}

int QuickViewerTranscriptRows::rowCount(const QModelIndex& parent) const {
    // A valid parent asks for the children of a row, and a flat list has none.
    if (parent.isValid() || !m_document) return 0;
    return static_cast<int>(m_document->segments.size()) + (m_notice ? 1 : 0);
}

QVariant QuickViewerTranscriptRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !m_document) return {};
    int row = index.row();
    if (m_notice) {
        if (row == 0) {
            switch (role) {
            case isNoticeRole: return true;
            case Qt::DisplayRole: return panelText(m_notice->sentence);
            case noticeErrorRole: return panelText(m_notice->errorCode);
            // The painted title is not part of DisplayRole, so title, sentence and code are joined
            // here for a screen reader to get the whole notice from one item.
            case Qt::AccessibleTextRole: return panelText("Partial Transcript. " + m_notice->sentence + " " + m_notice->errorCode);
            default: return {};
            }
        }
        // The notice takes row 0 and moves the segments down by one: with a notice view row 3 is
        // segment 2, without one it is segment 3.
        --row;
    }
    if (row < 0 || row >= static_cast<int>(m_document->segments.size())) return {};
    const TranscriptSegment& segment = m_document->segments[static_cast<std::size_t>(row)];
    switch (role) {
    case isNoticeRole: return false;
    case Qt::DisplayRole: return panelText(segment.text);
    case timestampRole: return panelText(MomentCitation::timestamp(segment.startSeconds));
    // The raw number is what activateRow seeks to; timestampRole above is text for display.
    case startSecondsRole: return segment.startSeconds;
    // The segment's own stored index, not its row in the list.
    case segmentIndexRole: return QVariant::fromValue<qlonglong>(segment.index);
    case Qt::AccessibleTextRole: return panelText(MomentCitation::timestamp(segment.startSeconds) + " " + segment.text);
    default: return {};
    }
}

// Paints the whole row without calling the base class, so nothing but the hover fill, icon and
// text below appears. The painter is shared with other rows, which is why both exits restore it.
void QuickViewerTranscriptRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const {
    painter->save();
    const TovrinDesignContext context = tovrinDesign(option.widget);
    const QColor primary = appKitColor(TovrinColorRole::primaryText, context);
    const QColor secondary = appKitColor(TovrinColorRole::secondaryText, context);
    if (option.state & QStyle::State_MouseOver) {
        QColor hover = appKitColor(TovrinColorRole::selection, context);
        hover.setAlphaF(0.12);
        painter->fillRect(option.rect, hover);
    }
    const QRect r = option.rect;
    if (index.data(QuickViewerTranscriptRows::isNoticeRole).toBool()) {
        const QRect inner = r.adjusted(kNoticePadding, kNoticePadding, -kNoticePadding, -kNoticePadding);
        QFont emphasized = roleFont(option.widget, TovrinTypographyRole::bodyEmphasized);
        QFont meta = roleFont(option.widget, TovrinTypographyRole::metadata);
        const QPixmap icon = symbolPixmap("exclamationmark.triangle", appKitColor(TovrinColorRole::warning, context),
                                          QSize(14, 14), painter->device()->devicePixelRatioF());
        const QFontMetrics em(emphasized);
        // Centres the 14-point icon on the title line: a line height of 20 puts it 3 lower. The
        // title starts 20 to the right, leaving a gap of 6 after the icon.
        painter->drawPixmap(inner.left(), inner.top() + (em.height() - 14) / 2, icon);
        painter->setFont(emphasized);
        painter->setPen(primary);
        painter->drawText(QRect(inner.left() + 20, inner.top(), inner.width() - 20, em.height()), Qt::AlignLeft,
                          QStringLiteral("Partial Transcript"));
        painter->setFont(meta);
        painter->setPen(secondary);
        const QFontMetrics mm(meta);
        const QString sentence = index.data(Qt::DisplayRole).toString();
        // Measured with the same font and inner width as in sizeHint, so the error line placed
        // beneath the sentence ends inside the reserved height.
        const QRect sentenceRect = mm.boundingRect(QRect(0, 0, inner.width(), 100000), Qt::TextWordWrap, sentence);
        const int y1 = inner.top() + em.height() + kNoticeSpacing;
        painter->drawText(QRect(inner.left(), y1, inner.width(), sentenceRect.height()), Qt::TextWordWrap, sentence);
        painter->drawText(QRect(inner.left(), y1 + sentenceRect.height() + kNoticeSpacing, inner.width(), mm.height()),
                          Qt::AlignLeft, index.data(QuickViewerTranscriptRows::noticeErrorRole).toString());
        painter->restore();
        return;
    }
    const QFont timeFont = roleFont(option.widget, TovrinTypographyRole::numericReadout);
    const QFont textFont = roleFont(option.widget, TovrinTypographyRole::body);
    const QString stamp = index.data(QuickViewerTranscriptRows::timestampRole).toString();
    const QString text = index.data(Qt::DisplayRole).toString();
    const RowGeometry g = rowGeometry(timeFont, textFont, r.width(), stamp, text);
    painter->setFont(timeFont);
    painter->setPen(secondary);
    painter->drawText(g.time.translated(r.topLeft()), Qt::AlignLeft | Qt::AlignTop, stamp);
    painter->setFont(textFont);
    painter->setPen(primary);
    painter->drawText(g.text.translated(r.topLeft()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    painter->restore();
}

QSize QuickViewerTranscriptRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Text wraps by width, so a height cannot be worked out without one; the panel's ideal width
    // serves when the option carries an empty rectangle.
    const int width = option.rect.width() > 0 ? option.rect.width() : QuickViewerTranscriptPanel::kIdealWidth;
    if (index.data(QuickViewerTranscriptRows::isNoticeRole).toBool()) {
        const QFontMetrics em(roleFont(option.widget, TovrinTypographyRole::bodyEmphasized));
        const QFontMetrics mm(roleFont(option.widget, TovrinTypographyRole::metadata));
        const int inner = width - 2 * kNoticePadding;
        const int sentence =
            mm.boundingRect(QRect(0, 0, inner, 100000), Qt::TextWordWrap, index.data(Qt::DisplayRole).toString()).height();
        // Adds up the stack that paint draws: padding, title, gap, sentence, gap, error code,
        // padding. With line heights of 17, 30 and 13 that is 24 + 17 + 5 + 30 + 5 + 13 = 94.
        return {width, 2 * kNoticePadding + em.height() + kNoticeSpacing + sentence + kNoticeSpacing + mm.height()};
    }
    const RowGeometry g = rowGeometry(roleFont(option.widget, TovrinTypographyRole::numericReadout),
                                      roleFont(option.widget, TovrinTypographyRole::body), width,
                                      index.data(QuickViewerTranscriptRows::timestampRole).toString(),
                                      index.data(Qt::DisplayRole).toString());
    return {width, g.height};
}

// Builds all pages up front and only switches between them later. The sync at the end comes last
// because it uses the stack, the unavailable view and the model.
QuickViewerTranscriptPanel::QuickViewerTranscriptPanel(QuickViewerSession& session, QWidget* parent)
    : QWidget(parent), m_session(&session) {
    setAutomationIdentifier(this, InteractionID::QuickViewer::transcriptPanel);
    setMinimumWidth(kMinimumWidth);
    setMaximumWidth(kMaximumWidth);
    tovrinMaterialBackground(this, TovrinMaterialRole::raisedCard, TovrinShape::rectangle());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 14, 14, 14);
    auto* title = new TovrinStatusLabel(symbolIcon("text.quote", QColor()), QStringLiteral("Transcript"),
                                        TovrinStatusLabelStyle{TovrinColorRole::primaryText, TovrinColorRole::primaryText}, header);
    tovrinFont(title->titleLabel(), TovrinTypographyRole::paneTitle);
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    m_close = new QToolButton(header);
    m_close->setAutoRaise(true);
    m_close->setIcon(symbolIcon("xmark", appKitColor(TovrinColorRole::secondaryText, tovrinDesign(this))));
    m_close->setAccessibleName(QStringLiteral("Close Transcript"));
    m_close->setToolTip(QStringLiteral("Close Transcript"));
    // Only the session's flag changes here; the panel does not hide itself. The pointer is null
    // once the session is destroyed, and the click then does nothing.
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_session) m_session->setTranscriptPresented(false);
    });
    headerRow->addWidget(m_close);
    layout->addWidget(header);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    layout->addWidget(divider);

    m_stack = new QStackedWidget(this);
    m_loading = new QLabel(QStringLiteral("Loading transcript…"), m_stack);
    m_loading->setAlignment(Qt::AlignCenter);
    m_unavailable = new ContentUnavailableView(m_stack);
    m_list = new QListView(m_stack);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Move events arrive with no button held, so the row under the pointer can be followed for the
    // delegate's hover fill.
    m_list->setMouseTracking(true);
    // Row heights depend on the wrap width, so the items must be laid out again when the panel is
    // resized.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setUniformItemSizes(false);
    m_list->setSpacing(2);  // 4 points between rows
    m_list->setContentsMargins(0, 6, 0, 6);
    m_list->viewport()->setAutoFillBackground(false);
    // The list is the parent of model and delegate because setModel and setItemDelegate take no
    // ownership; both are destroyed with it.
    m_rows = new QuickViewerTranscriptRows(m_list);
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new QuickViewerTranscriptRowDelegate(m_list));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { activateRow(index.row()); });
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_unavailable);
    m_stack->addWidget(m_list);
    layout->addWidget(m_stack, 1);

    connect(&session, &ObservableObject::changed, this, &QuickViewerTranscriptPanel::sync);
    sync();
}

void QuickViewerTranscriptPanel::activateRow(int row) {
    if (!m_session) return;
    const QModelIndex index = m_rows->index(row);
    // A row number out of range gives an invalid index and is ignored. The notice must be skipped
    // too: it has no start time, its empty value would convert to 0, and a click would jump to the
    // beginning.
    if (!index.isValid() || index.data(QuickViewerTranscriptRows::isNoticeRole).toBool()) return;
    m_session->seek(index.data(QuickViewerTranscriptRows::startSecondsRole).toDouble());
}

void QuickViewerTranscriptPanel::sync() {
    if (!m_session) return;
    const QuickViewerSession::TranscriptState& state = m_session->transcriptState();
    m_body = chooseQuickViewerTranscriptBody(state);
    switch (m_body) {
    case QuickViewerTranscriptBody::loading: m_stack->setCurrentWidget(m_loading); break;
    // This case and the failed one share a single view, so its text is set anew before the page is
    // shown.
    case QuickViewerTranscriptBody::noTranscript:
        m_unavailable->present(QStringLiteral("No Transcript"), QStringLiteral("text.quote"), {}, {});
        m_stack->setCurrentWidget(m_unavailable);
        break;
    case QuickViewerTranscriptBody::failed:
        m_unavailable->present(QStringLiteral("Transcript Unavailable"), QStringLiteral("exclamationmark.triangle"),
                               panelText(state.message), {});
        m_stack->setCurrentWidget(m_unavailable);
        break;
    case QuickViewerTranscriptBody::rows: m_stack->setCurrentWidget(m_list); break;
    }
    // Any body other than rows empties the model, so segments of an earlier item do not linger
    // behind another page.
    m_rows->setDocument(m_body == QuickViewerTranscriptBody::rows ? state.document : std::nullopt);
}

}  // namespace tovrin

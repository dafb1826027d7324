/*
 * Shows one transcript row as a widget: a time column, the text with its marks, a line of tags and
 * a selection mark. The constructor creates every child once, and rebuild then fills and shows or
 * hides them from the stored content, so the same view can be given another row through
 * setContent. The background tint and the bar of the current row are painted behind the children.
 */
#include "Tovrin/transcriptviews/transcript_row_view.h"

#include "Tovrin/searchresults/searchresults.h"
#include "Tovrin/transcriptviews/symbol_image.h"
#include "Tovrin/transcriptviews/term_highlighting.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QVBoxLayout>

namespace tovrin {

// Selection wins over the current state: a row that is both, in a floating panel, gets the
// selection colour at 0.2. A plain row gets opacity 0, so callers need no special case.
TranscriptRowTint transcriptRowTint(bool isCurrent, bool isSelected, bool isFloating) {
    if (isSelected) return {TovrinColorRole::selection, isFloating ? 0.2 : 0.24};
    if (isCurrent) return {TovrinColorRole::accent, isFloating ? 0.08 : 0.1};
    return {TovrinColorRole::accent, 0};
}

AttributedText TranscriptRowContent::attributedText() const {
    // Any terms take precedence over the decoration, whose snippet marks are then not shown.
    if (!highlightTerms.empty()) return highlightedTerms(segment.text, highlightTerms);
    if (decoration) return highlightedSnippet(decoration->snippet);
    return AttributedText{QString::fromStdString(segment.text), {}};
}

// The time column: the template laid out invisibly for the width, the
// segment's time drawn over it at the leading edge.
class TranscriptTimeColumn : public QWidget {
public:
    explicit TranscriptTimeColumn(QWidget* parent) : QWidget(parent) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        // Fixed in both directions, so the layout keeps the column at its size hint and leaves the
        // spare width to the text.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    void setContent(const TranscriptRowContent& content) {
        m_design = content.design;
        m_time = QString::fromStdString(MomentCitation::timestamp(content.segment.startSeconds));
        m_template = QString::fromStdString(content.timeTemplate);
        m_isCurrent = content.isCurrent;
        m_onWidth = content.onTimeColumnWidth;
        setFont(tovrin::font(TovrinTypographyRole::numericReadout));
        setToolTip(QStringLiteral("Play from ") + m_time);
        setAccessibleName(m_time);
        // A new template or font changes the size hint, which the layout only asks for again after
        // this call.
        updateGeometry();
        update();
    }

    bool isHovering() const { return m_hovering; }
    QString timeText() const { return m_time; }
    QColor timeColor() const {
        return appKitColor(m_isCurrent || m_hovering ? TovrinColorRole::accent : TovrinColorRole::secondaryText,
                           m_design);
    }

    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        // Measures the template rather than the time, so rows sharing a template line up whatever
        // time they show.
        return {metrics.horizontalAdvance(m_template), metrics.height()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void enterEvent(QEnterEvent*) override {
        m_hovering = true;
        update();
    }
    void leaveEvent(QEvent*) override {
        m_hovering = false;
        update();
    }
    void resizeEvent(QResizeEvent*) override {
        // Height changes are not reported. The starting value of -1 makes the first resize count,
        // and storing the width before the call keeps a nested resize to the same width from
        // reporting twice.
        if (width() != m_reportedWidth) {
            m_reportedWidth = width();
            if (m_onWidth) m_onWidth(double(width()));
        }
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Underlines a copy, since changing the widget's own font on hover would also affect the
        // size hint.
        QFont shown = font();
        shown.setUnderline(m_hovering);
        painter.setFont(shown);
        painter.setPen(timeColor());
        painter.drawText(rect(), Qt::AlignLeading | Qt::AlignVCenter, m_time);
    }

private:
    TovrinDesignContext m_design;
    QString m_time;
    QString m_template;
    bool m_isCurrent = false;
    bool m_hovering = false;
    int m_reportedWidth = -1;
    std::function<void(double)> m_onWidth;
};

TranscriptRowView::TranscriptRowView(TranscriptRowContent content, QWidget* parent)
    : QWidget(parent), m_content(std::move(content)) {
    auto* row = new QHBoxLayout(this);
    row->setSpacing(8);
    m_time = new TranscriptTimeColumn(this);
    row->addWidget(m_time, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::RichText);
    m_text->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    column->addWidget(m_text);
    // Starts with no tags; rebuild supplies them.
    m_matched = new MatchedTagLabels({}, this);
    column->addWidget(m_matched);
    m_tagRow = new QWidget(this);
    auto* tagRow = new QHBoxLayout(m_tagRow);
    tagRow->setContentsMargins(0, 0, 0, 0);
    tagRow->setSpacing(4);
    m_tagIcon = new QLabel(m_tagRow);
    tagRow->addWidget(m_tagIcon);
    m_tagLine = new QLabel(m_tagRow);
    m_tagLine->setObjectName(QStringLiteral("transcript.rowTags"));
    tagRow->addWidget(m_tagLine, 1);
    column->addWidget(m_tagRow);
    row->addLayout(column, 1);

    m_selectionMark = new QLabel(this);
    row->addWidget(m_selectionMark, 0, Qt::AlignTop);
    // Comes last because rebuild touches every child and the layout made above.
    rebuild();
}

void TranscriptRowView::setContent(TranscriptRowContent content) {
    // Compared before the move, which overwrites the old content. Equal content skips the rebuild
    // and leaves its count alone.
    const bool changed = !(content == m_content);
    m_content = std::move(content);
    if (changed) rebuild();
}

bool TranscriptRowView::isHoveringTime() const { return m_time->isHovering(); }
QWidget* TranscriptRowView::timeColumn() const { return m_time; }

void TranscriptRowView::rebuild() {
    ++m_rebuilds;
    const TovrinDesignContext& design = m_content.design;
    layout()->setContentsMargins(8, m_content.isFloating ? 5 : 6, 8, m_content.isFloating ? 5 : 6);
    m_time->setContent(m_content);

    // Marks and the bar take the widget palette's highlight colour, not the design's accent role.
    const QColor systemAccent = palette().color(QPalette::Highlight);
    m_text->setFont(tovrin::font(TovrinTypographyRole::body));
    m_text->setStyleSheet(QStringLiteral("color: %1").arg(appKitColor(TovrinColorRole::primaryText, design).name()));
    const AttributedText text = m_content.attributedText();
    m_text->setText(text.toHtml(systemAccent));
    // The label holds HTML, so assistive tools are given the plain text instead.
    m_text->setAccessibleName(text.text);

    // Without a decoration an empty list is passed, which clears tags left by the previous
    // content.
    m_matched->setTags(m_content.decoration ? m_content.decoration->tags : std::vector<std::string>{});

    // The row's own tags show only without a decoration; otherwise the matched tags above stand in
    // their place.
    const bool showTags = !m_content.decoration && !m_content.rowTags.empty();
    m_tagRow->setVisible(showTags);
    if (showTags) {
        QString joined;
        for (const auto& name : m_content.rowTags)
            joined += (joined.isEmpty() ? QString() : QStringLiteral(", ")) + QString::fromStdString(name);
        const QFont metadata = tovrin::font(TovrinTypographyRole::metadata);
        const QColor secondary = appKitColor(TovrinColorRole::secondaryText, design);
        m_tagLine->setFont(metadata);
        m_tagLine->setStyleSheet(QStringLiteral("color: %1").arg(secondary.name()));
        if (auto symbol = loadSymbolImage("tag", {metadata.pointSizeF(), false}))
            m_tagIcon->setPixmap(QPixmap::fromImage(tinted(symbol->image, secondary)));
        const QFontMetrics metrics(metadata);
        // Shortened to the text label's present width, with a floor of 40 px for a label that is
        // still very narrow. The tooltip and accessible name keep the full list.
        m_tagLine->setText(metrics.elidedText(joined, Qt::ElideRight, std::max(40, m_text->width())));
        m_tagLine->setToolTip(joined);
        m_tagLine->setAccessibleName(QStringLiteral("Tags: ") + joined);
    }

    // Hidden rather than removed, so a later selection only has to show it again.
    m_selectionMark->setVisible(m_content.isSelected);
    if (m_content.isSelected) {
        const TovrinHierarchicalSymbolModifier colours{design, TovrinColorRole::badgeForeground, TovrinColorRole::accent};
        const auto mark = loadSymbolImage("checkmark.circle.fill", {13, false},
                                          std::pair{colours.primaryColor(), colours.secondaryColor()});
        if (mark) m_selectionMark->setPixmap(QPixmap::fromImage(mark->image));
        m_selectionMark->setAccessibleName(QStringLiteral("Selected"));
    }
    updateGeometry();
    update();
}

void TranscriptRowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TranscriptRowTint tint = transcriptRowTint(m_content.isCurrent, m_content.isSelected, m_content.isFloating);
    TovrinStatusBackgroundModifier{m_content.design, tint.role, tint.opacity, TovrinShape::roundedRectangle(6)}.paint(
        painter, QRectF(rect()));
    // Drawn apart from the tint, so a row that is both current and selected still shows it is
    // playing. The bar stops 4 px short of the top and bottom: a row 40 high gets one of 32, and a
    // row under 8 gets height 0.
    if (m_content.isCurrent) {
        const QRectF bar(0, 4, 3, std::max(0, height() - 8));
        fillShape(painter, TovrinShape::capsule(), bar, palette().color(QPalette::Highlight));
    }
}

}  // namespace tovrin

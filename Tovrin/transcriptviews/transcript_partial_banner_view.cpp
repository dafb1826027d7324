/*
 * Shows a banner built once in the constructor and then updated along two separate paths:
 * setBanner replaces the texts and the retry callback, and setDesign replaces the colours through
 * restyle. The child widgets are parented to the banner, so Qt deletes them with it.
 */
#include "Tovrin/transcriptviews/transcript_partial_banner_view.h"

#include "Tovrin/design/color_role.h"
#include "Tovrin/design/design.h"
#include "Tovrin/design/symbol_icon.h"
#include "Tovrin/design/typography_role.h"
#include "Tovrin/uikit/automation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovrin {

TranscriptPartialBannerView::TranscriptPartialBannerView(QWidget* parent)
    : QWidget(parent),
      m_symbol(new QLabel(this)),
      m_title(new QLabel(QString::fromUtf8(TranscriptPartialBanner::kTitle), this)),
      m_progress(new QLabel(this)),
      m_code(new QLabel(this)),
      m_retry(new QPushButton(QString::fromUtf8(TranscriptPartialBanner::kRetryTitle), this)) {
    setAutomationIdentifier(this, kTranscriptPanelPartialID);
    setAutomationIdentifier(m_retry, kTranscriptPanelPartialRetryID);
    // One container to accessibility: the title names it.
    setAccessibleName(m_title->text());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(5);
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(6);
    titleRow->addWidget(m_symbol);
    titleRow->addWidget(m_title, 1);
    column->addLayout(titleRow);
    m_title->setFont(tovrin::font(TovrinTypographyRole::bodyEmphasized));
    for (QLabel* line : {m_progress, m_code}) {
        line->setWordWrap(true);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(line);
    }
    m_retry->setFont(tovrin::font(TovrinTypographyRole::caption));
    // The fixed policy and the leading alignment keep the button at its own size instead of
    // stretching it across the column.
    m_retry->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    column->addWidget(m_retry, 0, Qt::AlignLeading);
    // The callback is looked up at click time, so setBanner can swap it without connecting again;
    // an empty one makes the click do nothing.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_onRetry) m_onRetry();
    });
    // The first colours have to be applied here, because setDesign returns early for a design
    // equal to the default one already held.
    restyle();
}

void TranscriptPartialBannerView::setDesign(const TovrinDesignContext& design) {
    if (design == m_design) return;
    m_design = design;
    restyle();
}

void TranscriptPartialBannerView::setBanner(const TranscriptPartialBanner& banner, std::function<void()> onRetry) {
    m_progress->setText(QString::fromStdString(banner.progress));
    m_code->setText(QString::fromStdString(banner.errorCode));
    m_onRetry = std::move(onRetry);
    // Tests the member, not the parameter, which was moved from on the line before. An offer
    // without a callback keeps the button hidden.
    m_retry->setVisible(banner.offersRetry && m_onRetry);
    // Built from the labels, so it must follow both setText calls or it would describe the
    // previous banner.
    setAccessibleDescription(m_progress->text() + QLatin1Char(' ') + m_code->text());
}

void TranscriptPartialBannerView::restyle() {
    const QColor secondary = appKitColor(TovrinColorRole::secondaryText, m_design);
    // The symbol's colour is baked into the pixmap, so a design change needs a new one; the labels
    // below only need their palettes changed.
    m_symbol->setPixmap(symbolPixmap("exclamationmark.triangle", appKitColor(TovrinColorRole::warning, m_design),
                                     QSize(14, 14), devicePixelRatioF()));
    for (QLabel* line : {m_progress, m_code}) {
        // Starts from the label's own palette so that only the text colour changes.
        QPalette palette = line->palette();
        palette.setColor(QPalette::WindowText, secondary);
        line->setPalette(palette);
    }
}

}  // namespace tovrin

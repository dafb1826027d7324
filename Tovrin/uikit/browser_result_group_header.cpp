/*
 * Lays out a result group's heading as a row of optional parts around a title, with a divider
 * below, and exposes it to assistive technology as a heading. The first header built installs an
 * accessibility factory, through which Qt later obtains the interface that reads title and
 * subtitle from the header's content.
 */
#include "Tovrin/uikit/browser_result_group_header.h"

#include "Tovrin/design/design.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tovrin {
namespace {

class HeaderAccessible final : public QAccessibleWidget {
public:
    explicit HeaderAccessible(BrowserResultGroupHeader* header) : QAccessibleWidget(header, QAccessible::Heading) {}
    QString text(QAccessible::Text t) const override {
        // The cast holds because the constructor accepts only this header type.
        const auto* header = static_cast<const BrowserResultGroupHeader*>(object());
        if (t == QAccessible::Name) return header->content().title;
        if (t == QAccessible::Description) return header->content().subtitle.value_or(QString());
        return QAccessibleWidget::text(t);
    }
};

// Qt passes the class name with its namespace, so the literal must follow any rename; null leaves
// other classes to other factories.
QAccessibleInterface* headerAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("tovrin::BrowserResultGroupHeader") && object && object->isWidgetType())
        return new HeaderAccessible(static_cast<BrowserResultGroupHeader*>(object));
    return nullptr;
}

}  // namespace

BrowserResultGroupHeader::BrowserResultGroupHeader(Content content, QWidget* leading, QWidget* trailing,
                                                   QWidget* parent)
    : QWidget(parent), m_content(std::move(content)), m_title(new ElidingLabel(m_content.title)),
      m_divider(new QFrame) {
    // A function-local static runs its initialiser once, so further headers install nothing.
    static const bool installed = [] {
        QAccessible::installFactory(headerAccessible);
        return true;
    }();
    (void)installed;

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Each part is added only when present, so an absent one leaves no 8-pixel gap.
    if (leading) row->addWidget(leading, 0, Qt::AlignVCenter);
    if (m_content.symbol) {
        m_symbol = new TovrinSymbolLabel(m_content.symbol->toStdString(), TovrinColorRole::accent, QSize(16, 16));
        row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    }
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    m_title->setElideMode(Qt::ElideRight);
    tovrinFont(m_title, TovrinTypographyRole::sectionHeading);
    column->addWidget(m_title);
    if (m_content.subtitle) {
        // A folder path keeps its start and end.
        m_subtitle = new ElidingLabel(*m_content.subtitle);
        m_subtitle->setElideMode(Qt::ElideMiddle);
        tovrinFont(m_subtitle, TovrinTypographyRole::caption);
        tovrinForeground(m_subtitle, TovrinColorRole::secondaryText);
        column->addWidget(m_subtitle);
    }
    // The only stretch in the row: the text column takes the spare width, which keeps the count
    // and trailing widget at the far edge.
    row->addLayout(column, 1);
    if (m_content.count) {
        m_count = new QLabel(*m_content.count);
        // Shows the count literally, even if it holds characters that look like markup.
        m_count->setTextFormat(Qt::PlainText);
        tovrinFont(m_count, TovrinTypographyRole::numericReadout);
        tovrinForeground(m_count, TovrinColorRole::secondaryText);
        row->addWidget(m_count, 0, Qt::AlignVCenter);
    }
    if (trailing) row->addWidget(trailing, 0, Qt::AlignVCenter);

    // The initialiser list created this as a QFrame, so the cast is valid.
    auto* divider = static_cast<QFrame*>(m_divider);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    tovrinForeground(divider, TovrinColorRole::separator);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // Joining the header's own layout makes the row's widgets, and those of the nested column,
    // children of the header, which then owns and deletes them, the caller's leading and trailing
    // widgets included.
    stack->addLayout(row);
    stack->addWidget(divider);
    setAccessibleName(m_content.title);
}

}  // namespace tovrin

#include "Tovrin/searchresults/selection_action_bar.h"

#include "Tovrin/design/design.h"
#include "Tovrin/design/eliding_widgets.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tovrin {

SelectionActionBar::SelectionActionBar(const QString& title, const QString& detail,
                                       const std::optional<QString>& destination, SelectionActionBarStyle style,
                                       std::function<void()> onClear, bool titledClear, QWidget* content,
                                       QWidget* parent)
    : QFrame(parent), m_style(style), m_onClear(std::move(onClear)), m_content(content) {
    if (style == SelectionActionBarStyle::floating)
        tovrinMaterialBackground(this, TovrinMaterialRole::floatingChrome, TovrinShape::roundedRectangle(12));

    m_title = new ElidingLabel(QString(), this);
    m_title->setElideMode(Qt::ElideRight);
    tovrinFont(m_title, TovrinTypographyRole::body, QFont::DemiBold);
    m_detail = new ElidingLabel(QString(), this);
    m_detail->setElideMode(Qt::ElideRight);
    tovrinFont(m_detail, TovrinTypographyRole::metadata);
    tovrinForeground(m_detail, TovrinColorRole::secondaryText);
    setTitle(title);
    setDetail(detail);
    m_destination = new ElidingLabel(QString(), this);
    tovrinFont(m_destination, TovrinTypographyRole::metadata);
    tovrinForeground(m_destination, TovrinColorRole::secondaryText);
    setDestination(destination);

    m_clear = new QToolButton(this);
    m_clear->setAutoRaise(true);
    m_clear->setIcon(symbolIcon("xmark.circle.fill", appKitColor(TovrinColorRole::secondaryText, tovrinDesign(this))));
    m_clear->setText(QStringLiteral("Clear"));
    m_clear->setToolButtonStyle(titledClear ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    m_clear->setToolTip(QStringLiteral("Clear"));
    m_clear->setAccessibleName(QStringLiteral("Clear"));
    connect(m_clear, &QToolButton::clicked, this, [this] { if (m_onClear) m_onClear(); });

    auto* names = new QVBoxLayout;
    names->setContentsMargins(0, 0, 0, 0);
    names->setSpacing(1);
    names->addWidget(m_title);
    names->addWidget(m_detail);
    names->addWidget(m_destination);

    auto* row = new QHBoxLayout(this);
    const int inset = style == SelectionActionBarStyle::floating ? 14 : 0;
    row->setContentsMargins(inset, 8, inset / 2, 8);
    row->setSpacing(12);
    row->addLayout(names, 0);
    if (m_content) {
        m_content->setParent(this);
        row->addWidget(m_content, 1);
    } else {
        row->addStretch(1);
    }
    row->addWidget(m_clear, 0, Qt::AlignVCenter);
}

namespace {

// The names keep their width before the actions give up theirs, up to a
// limit past which they elide.
void setKeptText(ElidingLabel* label, const QString& text) {
    label->setText(text);
    label->setMinimumWidth(0);
    label->setMinimumWidth(std::min(label->sizeHint().width(), 220));
}

}  // namespace

void SelectionActionBar::setTitle(const QString& title) { setKeptText(m_title, title); }
void SelectionActionBar::setDetail(const QString& detail) { setKeptText(m_detail, detail); }

void SelectionActionBar::setDestination(const std::optional<QString>& destination) {
    m_destination->setText(destination.value_or(QString()));
    m_destination->setVisible(destination.has_value());
}

QString SelectionActionBar::title() const { return m_title->text(); }
QString SelectionActionBar::detail() const { return m_detail->text(); }

}  // namespace tovrin

#include "Tovrin/tags/tags_ui/user_tag_chip.h"

#include "Tovrin/design/design.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace tovrin {

UserTagChip::UserTagChip(const QString& name, const std::optional<QString>& detail, Emphasis emphasis,
                         const std::optional<QString>& removeLabel, std::function<void()> onRemove, QWidget* parent)
    : QFrame(parent), m_name(name), m_emphasis(emphasis), m_onRemove(std::move(onRemove)) {
    const bool identity = emphasis == Emphasis::identity;
    tovrinStatusBackground(this, identity ? TovrinColorRole::accent : TovrinColorRole::secondaryText,
                           identity ? 0.16 : 0.10, TovrinShape::capsule());
    setAccessibleName(name);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, m_onRemove ? 3 : 8, 2);
    row->setSpacing(4);
    auto* label = new QLabel(name, this);
    tovrinFont(label, TovrinTypographyRole::metadata, QFont::Medium);
    tovrinForeground(label, identity ? TovrinColorRole::accent : TovrinColorRole::primaryText);
    row->addWidget(label);
    if (detail) {
        auto* extra = new QLabel(*detail, this);
        tovrinFont(extra, TovrinTypographyRole::metadata);
        tovrinForeground(extra, TovrinColorRole::secondaryText);
        row->addWidget(extra);
    }
    if (m_onRemove) {
        const QString text = removeLabel.value_or(QStringLiteral("Remove ") + name);
        m_remove = new QToolButton(this);
        m_remove->setAutoRaise(true);
        m_remove->setIcon(symbolIcon("xmark", appKitColor(TovrinColorRole::secondaryText, tovrinDesign(this)), QSize(10, 10)));
        m_remove->setIconSize(QSize(10, 10));
        m_remove->setToolTip(text);
        m_remove->setAccessibleName(text);
        m_remove->setFocusPolicy(Qt::TabFocus);
        connect(m_remove, &QToolButton::clicked, this, [this] { if (m_onRemove) m_onRemove(); });
        row->addWidget(m_remove);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

}  // namespace tovrin

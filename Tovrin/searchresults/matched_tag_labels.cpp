#include "Tovrin/searchresults/matched_tag_labels.h"

#include "Tovrin/design/design.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tovrin {

MatchedTagLabels::MatchedTagLabels(std::vector<std::string> tags, QWidget* parent) : QWidget(parent) {
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    setTags(std::move(tags));
}

void MatchedTagLabels::setTags(std::vector<std::string> tags) {
    if (tags == m_tags && (m_layout->count() > 0 || tags.empty())) {
        setVisible(!m_tags.empty());
        return;
    }
    m_tags = std::move(tags);
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const TovrinDesignContext context = tovrinDesign(this);
    for (const auto& name : m_tags) {
        auto* label = new QLabel(QString::fromStdString(name), this);
        label->setFont(tovrin::font(TovrinTypographyRole::caption));
        const QColor fill = withOpacity(appKitColor(TovrinColorRole::accent, context), 0.15);
        label->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1,%2,%3,%4); border-radius: 4px; padding: 1px 5px; }")
                                 .arg(fill.red()).arg(fill.green()).arg(fill.blue()).arg(fill.alphaF()));
        label->setAccessibleName(QString::fromStdString(name));
        m_layout->addWidget(label);
    }
    m_layout->addStretch(1);
    setVisible(!m_tags.empty());
}

}  // namespace tovrin

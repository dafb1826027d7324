#include "Tovrin/searchresults/search_result_panes.h"

#include "Tovrin/design/design.h"
#include "Tovrin/uikit/automation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovrin {

SearchSelectionHeader::SearchSelectionHeader(std::function<void()> selectAll, QWidget* parent)
    : QWidget(parent), m_text(new QLabel), m_selectAll(new QPushButton(QStringLiteral("Select All Matches"))) {
    tovrinFont(m_text, TovrinTypographyRole::metadata);
    tovrinForeground(m_text, TovrinColorRole::secondaryText);
    m_selectAll->setToolTip(QStringLiteral("Select all returned matches, including offscreen and collapsed results (Ctrl+A)"));
    connect(m_selectAll, &QPushButton::clicked, this, [selectAll = std::move(selectAll)] { if (selectAll) selectAll(); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 16, 6);
    row->addWidget(m_text, 1);
    row->addWidget(m_selectAll);
}

void SearchSelectionHeader::setCounts(std::int64_t count, std::int64_t selectedCount) {
    m_text->setText(QString::number(count) + QStringLiteral(" matches \u00B7 ") + QString::number(selectedCount) +
                    QStringLiteral(" selected"));
    m_selectAll->setEnabled(count > 0);
}

QString SearchSelectionHeader::text() const { return m_text->text(); }

SearchEmptyState::SearchEmptyState(const QString& identifier, QWidget* parent)
    : QWidget(parent), m_view(new ContentUnavailableView) {
    setAutomationIdentifier(this, identifier);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_view);
}

void SearchEmptyState::present(const QString& title, const QString& symbol, const QString& description,
                               std::vector<ContentUnavailableView::Button> buttons) {
    m_view->present(title, symbol, description, std::move(buttons));
}

TranscriptSearchResultsView::TranscriptSearchResultsView(QWidget* parent) : QWidget(parent) {
    setAutomationIdentifier(this, kIdentifier);
    auto* label = new QLabel(QStringLiteral("Search results"));
    label->setAlignment(Qt::AlignCenter);
    tovrinForeground(label, TovrinColorRole::secondaryText);
    auto* column = new QVBoxLayout(this);
    column->addWidget(label);
}

}  // namespace tovrin

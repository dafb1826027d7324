#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_results_view.h"

#include "Tovrin/design/design.h"
#include "Tovrin/uikit/automation.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tovrin {

MomentWatchResultsView::MomentWatchResultsView(QWidget* parent) : QWidget(parent) {
    setAutomationIdentifier(this, kIdentifier);
    auto* label = new QLabel(QStringLiteral("Moment Watch results"));
    label->setAlignment(Qt::AlignCenter);
    tovrinForeground(label, TovrinColorRole::secondaryText);
    auto* column = new QVBoxLayout(this);
    column->addWidget(label);
}

}  // namespace tovrin

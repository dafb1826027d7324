/*
 * Builds a centred column of symbol, title, description and buttons once, then refills it whenever
 * present() is called. The constructor makes the labels and layouts, which stay for the view's
 * lifetime. present() replaces the texts, redraws the symbol when its name differs, and rebuilds
 * the button row when its titles, identifiers or their order differ. Clicks go through m_actions,
 * which is replaced on each call, so a kept button runs the newest action.
 */
#include "Tovrin/uikit/content_unavailable_view.h"

#include "Tovrin/design/design.h"
#include "Tovrin/uikit/automation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovrin {

ContentUnavailableView::ContentUnavailableView(QWidget* parent)
    : QWidget(parent), m_symbol(new QLabel), m_title(new QLabel), m_description(new QLabel), m_buttons(new QHBoxLayout) {
    m_symbol->setAlignment(Qt::AlignCenter);
    // Titles and descriptions quote folder and file names: never markup.
    m_title->setTextFormat(Qt::PlainText);
    m_description->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    tovrinFont(m_title, TovrinTypographyRole::windowTitle, QFont::DemiBold);
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    tovrinForeground(m_description, TovrinColorRole::secondaryText);
    m_buttons->setSpacing(8);

    // Wrapped labels take the inner column's whole width, so their height follows the wrapped text.
    auto* inner = new QWidget(this);
    inner->setMaximumWidth(460);
    inner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(8);
    column->addWidget(m_symbol);
    column->addWidget(m_title);
    column->addWidget(m_description);
    column->addSpacing(4);
    column->addLayout(m_buttons);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // The stretch of 100 against 1 and 1 gives the column nearly the whole width until its cap: a
    // 408-pixel row leaves it about 400. Past 460 the two side stretches share the rest and keep
    // it centred.
    row->addWidget(inner, 100);
    row->addStretch(1);
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
}

void ContentUnavailableView::present(const QString& title, const QString& symbol, const QString& description,
                                  std::vector<Button> buttons) {
    m_title->setText(title);
    m_description->setText(description);
    m_description->setVisible(!description.isEmpty());
    // m_symbolName starts empty, so a first call with an empty name draws nothing and leaves the
    // label without a picture.
    if (symbol != m_symbolName) {
        m_symbolName = symbol;
        m_symbol->setPixmap(symbolPixmap(symbol.toStdString(), appKitColor(TovrinColorRole::secondaryText, tovrinDesign(this)),
                                         QSize(40, 40), devicePixelRatioF()));
    }
    QStringList keys;
    m_actions.clear();
    for (Button& button : buttons) {
        // Title and identifier together name a button: "Retry" without an identifier gives "Retry"
        // and a line break. Changing either one rebuilds the row.
        keys << button.title + QLatin1Char('\n') + button.identifier;
        // Moves the action alone; the title and identifier are still read below.
        m_actions.push_back(std::move(button.action));
    }
    // The same buttons stay (a click may be under way); only their actions change.
    if (keys == m_buttonKeys) return;
    // takeAt hands over the layout item but not its widget, so both are disposed of here. The
    // widget goes through deleteLater because this call may come from that very button's click.
    while (QLayoutItem* item = m_buttons->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    m_buttonKeys = keys;
    // The loop above removed the old stretches along with the buttons, so both are added again.
    m_buttons->addStretch(1);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        auto* push = new QPushButton(buttons[i].title);
        push->setToolTip(buttons[i].title);
        if (!buttons[i].identifier.isEmpty()) setAutomationIdentifier(push, buttons[i].identifier);
        // Captures the position rather than the action, so the lookup at click time finds what the
        // latest call stored. An empty action makes the click do nothing.
        connect(push, &QPushButton::clicked, this, [this, i] {
            if (i < m_actions.size() && m_actions[i]) m_actions[i]();
        });
        m_buttons->addWidget(push);
    }
    m_buttons->addStretch(1);
}

QString ContentUnavailableView::title() const { return m_title->text(); }
QString ContentUnavailableView::description() const { return m_description->text(); }

}  // namespace tovrin

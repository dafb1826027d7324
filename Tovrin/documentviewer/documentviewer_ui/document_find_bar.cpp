/*
 * Mirrors a DocumentFindSession in a row of widgets and sends the user's edits and clicks back to
 * it. Handlers change only the session; its changed signal then runs sync(), which rewrites the
 * query, labels and button states from it. The same widgets serve both layouts: arrange() moves
 * them between two row layouts whenever sync() or a resize finds the bar on the other side of
 * oneRowIdealWidth(). The session is held by QPointer, so a bar that outlives it stops reacting.
 */
#include "Tovrin/documentviewer/documentviewer_ui/document_find_bar.h"

#include "Tovrin/design/color_role.h"
#include "Tovrin/design/design_widgets.h"
#include "Tovrin/design/symbol_icon.h"
#include "Tovrin/design/typography_role.h"
#include "Tovrin/searchresults/native_query_text_field.h"
#include "Tovrin/shell/command_shortcut_policy.h"
#include "Tovrin/shell/shell_ui/command_shortcut_sequences.h"
#include "Tovrin/uikit/automation.h"
#include "TovrinInteractionTypes/interaction_id.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovrin {

namespace {

// The button shows no text, so the accessible name carries the title. The icon is coloured once,
// from the parent's design at creation.
QToolButton* iconButton(QWidget* parent, const QString& title, const char* symbol, const QString& help) {
    auto* button = new QToolButton(parent);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIcon(symbolIcon(symbol, appKitColor(TovrinColorRole::secondaryText, tovrinDesign(parent))));
    button->setAccessibleName(title);
    button->setToolTip(help);
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

// The action text is copied by pointer and length, so it needs no terminating zero. An action
// "Next Match" on Ctrl+G reads "Next Match (Ctrl+G)".
QString stepHelp(const CommandShortcutPolicy::Shortcut& shortcut) {
    return QString::fromUtf8(shortcut.action.data(), qsizetype(shortcut.action.size())) + QStringLiteral(" (") + linuxShortcutText(shortcut) + QStringLiteral(")");
}

}  // namespace

DocumentFindBar::DocumentFindBar(DocumentFindSession& find, QWidget* parent) : QWidget(parent), m_find(&find) {
    m_field = new NativeQueryTextField(this);
    m_field->setPrompt(tr("Find in document"));
    m_field->setCapabilities(CanonicalSearchCapabilities::documentText());
    m_field->setMinimumWidth(kFieldMinimumWidth);
    m_field->setMinimumHeight(kFieldMinimumHeight);
    m_field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAutomationIdentifier(m_field, InteractionID::Viewer::documentFind);

    m_mode = new QLabel(this);
    tovrinFont(m_mode, TovrinTypographyRole::metadata);
    tovrinForeground(m_mode, TovrinColorRole::secondaryText);
    m_mode->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_status = new QLabel(this);
    tovrinFont(m_status, TovrinTypographyRole::metadata);
    m_status->setWordWrap(true);
    m_status->setTextFormat(Qt::PlainText);
    // Caps the wrapped status at two lines: a line spacing of 15 gives 30 pixels. It measures the
    // label's font, so the font role has to be applied first.
    m_status->setMaximumHeight(m_status->fontMetrics().lineSpacing() * 2);
    m_status->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setAutomationIdentifier(m_status, InteractionID::Viewer::documentFindStatus);

    m_buttons = new QWidget(this);
    auto* buttons = new QHBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(kSpacing);
    m_previous = iconButton(m_buttons, tr("Previous Match"), "chevron.up", stepHelp(CommandShortcutPolicy::previousMatch));
    m_next = iconButton(m_buttons, tr("Next Match"), "chevron.down", stepHelp(CommandShortcutPolicy::nextMatch));
    m_close = iconButton(m_buttons, tr("Close Find"), "xmark", tr("Close Find"));
    m_previous->setObjectName(QStringLiteral("previous"));
    m_next->setObjectName(QStringLiteral("next"));
    m_close->setObjectName(QStringLiteral("close"));
    for (QToolButton* button : {m_previous, m_next, m_close}) buttons->addWidget(button);
    m_buttons->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(kHorizontalInset, kVerticalInset, kHorizontalInset, kVerticalInset);
    rows->setSpacing(kRowSpacing);
    m_firstRow = new QHBoxLayout;
    m_secondRow = new QHBoxLayout;
    for (QHBoxLayout* row : {m_firstRow, m_secondRow}) {
        row->setSpacing(kSpacing);
        rows->addLayout(row);
    }
    // Gets past the early return in arrange(), although m_twoRows is already false, because the
    // first row is still empty.
    arrange(false);

    // textEdited fires for typing but not for setText(), so the text that sync() writes does not
    // come back as a new query.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_find) m_find->setQuery(text.toStdString());
    });
    connect(m_previous, &QToolButton::clicked, this, [this] { if (m_find) m_find->step(true); });
    connect(m_next, &QToolButton::clicked, this, [this] { if (m_find) m_find->step(false); });
    connect(m_close, &QToolButton::clicked, this, [this] { if (m_find) m_find->dismiss(true); });
    connect(&find, &DocumentFindSession::changed, this, &DocumentFindBar::sync);
    sync();
}

void DocumentFindBar::sync() {
    if (!m_find) return;
    const QString query = QString::fromStdString(m_find->query());
    // While the user types, the two already match. Setting the text anyway would move the cursor
    // to the end in the middle of an edit.
    if (m_field->text() != query) m_field->setText(query);
    m_field->setLiteral(m_find->isLiteral());
    m_mode->setText(m_find->isLiteral() ? tr("Literal text") : tr("Boolean query, per paragraph"));
    m_status->setText(m_find->statusText());
    tovrinForeground(m_status, m_find->statusIsError() ? TovrinColorRole::error : TovrinColorRole::secondaryText);
    const bool canStep = m_find->canStep();
    m_previous->setEnabled(canStep);
    m_next->setEnabled(canStep);
    // A bar made while the session is presented takes focus too.
    m_field->setFocusRequest(m_find->focusRequest());
    // New mode or status text changes the ideal width, so the row choice is made again without
    // waiting for a resize.
    if (width() > 0) arrange(width() < oneRowIdealWidth());
}

// Measures the status as one unwrapped line, since the label itself may wrap. With a mode label of
// 80, a status of 100 and buttons of 90 the sum is 32 + 300 + 8 + 80 + 8 + 100 + 8 + 90 = 626, so
// a bar 625 wide takes two rows. The result does not depend on the current arrangement, which
// keeps the choice from flipping back and forth.
int DocumentFindBar::oneRowIdealWidth() const {
    const int status = m_status->fontMetrics().horizontalAdvance(m_status->text());
    return 2 * kHorizontalInset + kFieldIdealWidth + kSpacing + m_mode->sizeHint().width() + kSpacing + status +
           kSpacing + m_buttons->sizeHint().width();
}

void DocumentFindBar::arrange(bool twoRows) {
    if (twoRows == m_twoRows && m_firstRow->count() > 0) return;
    m_twoRows = twoRows;
    // Deletes the layout items, not the widgets, which stay children of the bar and are added
    // again below.
    for (QHBoxLayout* row : {m_firstRow, m_secondRow})
        while (QLayoutItem* item = row->takeAt(0)) delete item;
    if (twoRows) {
        m_firstRow->addWidget(m_field, 1, Qt::AlignVCenter);
        m_firstRow->addWidget(m_buttons, 0, Qt::AlignVCenter);
        m_secondRow->addWidget(m_mode, 0, Qt::AlignVCenter);
        m_secondRow->addWidget(m_status, 1, Qt::AlignVCenter);
    } else {
        m_firstRow->addWidget(m_field, 1, Qt::AlignVCenter);
        m_firstRow->addWidget(m_mode, 0, Qt::AlignVCenter);
        m_firstRow->addWidget(m_status, 1, Qt::AlignVCenter);
        m_firstRow->addWidget(m_buttons, 0, Qt::AlignVCenter);
    }
    if (QLayout* rows = layout()) rows->invalidate();
}

// The width asked for is that of one row even while two are shown, so a parent with room can widen
// the bar back to one. With a row height of 24, one row is 16 + 24 = 40 high; labels 16 high make
// two rows 40 + 6 + 16 = 62.
QSize DocumentFindBar::sizeHint() const {
    const int rowHeight = std::max({m_field->sizeHint().height(), kFieldMinimumHeight, m_buttons->sizeHint().height()});
    const int height = 2 * kVerticalInset + rowHeight +
                       (m_twoRows ? kRowSpacing + std::max(m_mode->sizeHint().height(), m_status->sizeHint().height())
                                  : 0);
    return {oneRowIdealWidth(), height};
}

// Leaves the mode and status widths out, so the bar can shrink to the field's minimum plus the
// buttons: 32 + 120 + 8 + 90 = 250 for buttons 90 wide.
QSize DocumentFindBar::minimumSizeHint() const {
    return {2 * kHorizontalInset + kFieldMinimumWidth + kSpacing + m_buttons->sizeHint().width(),
            layout() ? layout()->minimumSize().height() : sizeHint().height()};
}

void DocumentFindBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool twoRows = event->size().width() < oneRowIdealWidth();
    // The two arrangements differ in height, so the parent layout has to ask for the size hints
    // again after a switch.
    if (twoRows != m_twoRows) {
        arrange(twoRows);
        updateGeometry();
    }
}

}  // namespace tovrin

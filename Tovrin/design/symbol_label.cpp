/*
 * Redraws a label's pixmap from its symbol, colour role and design context. The constructor and
 * setSymbol force the redraw, while widget events only ask for one, which restyle skips when the
 * context is unchanged.
 */
#include "Tovrin/design/symbol_label.h"

#include "Tovrin/design/design_widgets.h"
#include "Tovrin/design/symbol_icon.h"

#include <QEvent>

namespace tovrin {
namespace detail {
QEvent::Type designContextChangeEvent();  // design_widgets.cpp
}  // namespace detail

TovrinSymbolLabel::TovrinSymbolLabel(std::string_view symbolName, TovrinColorRole role, QSize size, QWidget* parent)
    : QLabel(parent), m_symbolName(symbolName), m_role(role), m_size(size) {
    setAlignment(Qt::AlignCenter);
    setMinimumSize(size);
    restyle(true);
}

void TovrinSymbolLabel::setSymbol(std::string_view symbolName, TovrinColorRole role) {
    if (symbolName == m_symbolName && role == m_role) return;
    m_symbolName = symbolName;
    m_role = role;
    restyle(true);
}

bool TovrinSymbolLabel::event(QEvent* event) {
    // Showing or reparenting can put the label under another context without a change event, so
    // both are checked here too.
    if (event->type() == detail::designContextChangeEvent() || event->type() == QEvent::ParentChange ||
        event->type() == QEvent::Show)
        restyle(false);
    return QLabel::event(event);
}

void TovrinSymbolLabel::restyle(bool force) {
    const TovrinDesignContext context = tovrinDesign(this);
    // The context knows nothing of symbol or role, so a change of those needs force.
    if (!force && m_styledFor == context) return;
    m_styledFor = context;
    setPixmap(symbolPixmap(m_symbolName, appKitColor(m_role, context), m_size, devicePixelRatioF()));
}

}  // namespace tovrin

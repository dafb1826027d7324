/*
 * A line edit that restyles its text as a query whenever the text, the capabilities, the literal
 * flag or the widget style changes. Each of these ends in refreshPresentation, which rebuilds
 * m_presentation and paints it with a cached design snapshot. Focus requests are kept as numbers,
 * and m_recorded decides whether one is honoured, at once or after the show event. Return and
 * Escape become commands in keyPressEvent and reach the owner through its callbacks.
 */
#include "Tovrin/searchresults/native_query_text_field.h"

#include "Tovrin/design/design.h"
#include "Tovrin/searchresults/query_syntax_painter.h"

#include <QKeyEvent>
#include <QTimer>

namespace tovrin {

NativeQueryTextField::NativeQueryTextField(QWidget* parent) : QLineEdit(parent) {
    setClearButtonEnabled(false);
    setFrame(true);
    setFont(snapshot().font(TovrinTypographyRole::body));
    // textChanged also fires when code sets the text, unlike textEdited, so the styling follows
    // both.
    connect(this, &QLineEdit::textChanged, this, [this] { refreshPresentation(); });
    refreshPresentation();
}

void NativeQueryTextField::setPrompt(const QString& prompt) {
    if (placeholderText() != prompt) setPlaceholderText(prompt);
}

void NativeQueryTextField::setCapabilities(CanonicalSearchCapabilities capabilities) {
    if (capabilities == m_capabilities) return;
    m_capabilities = std::move(capabilities);
    refreshPresentation();
}

void NativeQueryTextField::setLiteral(bool literal) {
    if (literal == m_literal) return;
    m_literal = literal;
    refreshPresentation();
}

void NativeQueryTextField::setBordered(bool bordered) {
    if (bordered == m_bordered) return;
    m_bordered = bordered;
    setFrame(bordered);
    QPalette colours = palette();
    // Base comes from a default palette, because the field's own may still hold the transparent
    // colour from its borderless state.
    colours.setColor(QPalette::Base, bordered ? QPalette().color(QPalette::Base) : QColor(Qt::transparent));
    setPalette(colours);
    setAttribute(Qt::WA_MacShowFocusRect, bordered);
}

const AppKitDesignSnapshot& NativeQueryTextField::snapshot() {
    // Captured on first use and kept until changeEvent drops it.
    if (!m_snapshot) m_snapshot = AppKitDesignSnapshot::capture(tovrinDesign(this));
    return *m_snapshot;
}

void NativeQueryTextField::refreshPresentation() {
    m_presentation = queryFieldPresentation(text().toStdString(), m_capabilities, m_literal);
    paintQuerySyntax(*this, m_presentation, snapshot());
    const QString help = QString::fromStdString(queryFieldHelp(m_literal, m_presentation));
    // This runs on each text change, so the help texts are set only when they differ.
    if (accessibleDescription() != help) setAccessibleDescription(help);
    if (toolTip() != help) setToolTip(help);
}

void NativeQueryTextField::setFocusRequest(std::int64_t request) {
    // Stored even when it cannot be honoured yet, so that the show event can pick it up.
    m_focusRequest = request;
    applyFocusRequest();
}

void NativeQueryTextField::applyFocusRequest() {
    // At once: the find bars ask from their own update, where focus is safe to take.
    if (!m_recorded.honour(m_focusRequest, m_focusRequest, isVisible())) return;
    setFocus(Qt::OtherFocusReason);
    selectAll();
}

bool NativeQueryTextField::event(QEvent* event) {
    // With a cancel action, Escape is the field's: no window shortcut (Back) takes it first.
    if (event->type() == QEvent::ShortcutOverride && onCancel) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            // Accepting runs nothing yet: Qt then delivers the key as an ordinary press, and
            // keyPressEvent handles it.
            event->accept();
            return true;
        }
    }
    const bool handled = QLineEdit::event(event);
    if (event->type() == QEvent::Show) {
        const std::int64_t captured = m_focusRequest;
        // Runs once control is back in the event loop. The request may have changed or the field
        // been hidden by then, so the captured number, the current one and the visibility are all
        // checked. The timer is dropped if the field is destroyed first.
        QTimer::singleShot(0, this, [this, captured] {
            if (m_recorded.honour(captured, m_focusRequest, isVisible())) {
                setFocus(Qt::OtherFocusReason);
                selectAll();
            }
        });
    }
    return handled;
}

void NativeQueryTextField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::StyleChange) {
        // Must precede the refresh, which would otherwise paint with the old style's snapshot.
        m_snapshot.reset();
        refreshPresentation();
    }
}

void NativeQueryTextField::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const QueryFieldKey which = key == Qt::Key_Return || key == Qt::Key_Enter ? QueryFieldKey::returnKey
                                : key == Qt::Key_Escape                      ? QueryFieldKey::escape
                                                                             : QueryFieldKey::other;
    // Told which callbacks exist, since calling an empty std::function throws.
    switch (queryFieldCommand(which, event->modifiers().testFlag(Qt::ShiftModifier), bool(onSubmit), bool(onCancel))) {
    case QueryFieldCommand::submit: onSubmit(false); break;
    case QueryFieldCommand::submitWithShift: onSubmit(true); break;
    case QueryFieldCommand::cancel: onCancel(); break;
    // Returns early so that the line edit's own verdict on the event stands.
    case QueryFieldCommand::notHandled: QLineEdit::keyPressEvent(event); return;
    }
    event->accept();
}

}  // namespace tovrin

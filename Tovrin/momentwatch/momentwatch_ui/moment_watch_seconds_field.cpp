#include "Tovrin/momentwatch/momentwatch_ui/moment_watch_seconds_field.h"

#include "Tovrin/momentwatch/builder/moment_watch_seconds.h"

#include <QEvent>

namespace tovrin {

MomentWatchSecondsField::MomentWatchSecondsField(const QString& title, QWidget* parent) : QLineEdit(parent) {
    setFixedWidth(kWidth);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setAccessibleName(title + QStringLiteral(", seconds"));
    setAccessibleDescription(QStringLiteral("Enter a value from 0 to 30."));
    // No validator: invalid text stays visible and is reported, never written.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!m_replacing) inputChanged();
    });
}

void MomentWatchSecondsField::setValue(double seconds) {
    if (m_value == seconds) return;
    m_value = seconds;
    if (!m_appeared) return;
    replaceText();
    report(true);
    // The shown form may read as another number (three fraction digits shown
    // with two): that one is written in turn, so value and text settle.
    inputChanged();
}

void MomentWatchSecondsField::resetToValue() {
    if (!m_appeared) return;
    replaceText();
    report(true);
}

void MomentWatchSecondsField::replaceText() {
    const QString shown = m_value ? momentWatchSecondsDisplay(*m_value, locale()) : QString();
    if (text() == shown) return;
    m_replacing = true;
    setText(shown);
    m_replacing = false;
}

void MomentWatchSecondsField::inputChanged() {
    if (!m_appeared) return;
    const std::optional<double> parsed = parseMomentWatchSeconds(text(), locale());
    report(parsed.has_value());
    if (!parsed || parsed == m_value) return;
    // The write changes the bound value at once: the text follows it now,
    // not when the sheet's refresh brings the value back, so keys typed in
    // between (a trailing separator) are not replaced.
    m_value = *parsed;
    emit valueEdited(*parsed);
    if (m_value != parsed) return;  // the write brought another value in already
    replaceText();
    report(true);
    inputChanged();
}

void MomentWatchSecondsField::report(bool valid) {
    m_valid = valid;
    emit validityChanged(valid);
}

void MomentWatchSecondsField::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    if (m_appeared) return;
    m_appeared = true;
    // The fill reports like an edit.
    const QString shown = m_value ? momentWatchSecondsDisplay(*m_value, locale()) : QString();
    if (text() == shown)
        inputChanged();
    else
        setText(shown);
}

void MomentWatchSecondsField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() != QEvent::LocaleChange || !m_appeared) return;
    replaceText();
    inputChanged();
}

}  // namespace tovrin

#include "Tovrin/searchresults/native_query_text_field.h"

#include <QKeyEvent>

namespace tovrin {

NativeQueryTextField::NativeQueryTextField(QWidget* parent) : QLineEdit(parent) {
    setClearButtonEnabled(false);
    setFrame(true);
}

void NativeQueryTextField::setFocusRequest(std::int64_t request) {
    if (request == m_focusRequest) return;
    m_focusRequest = request;
    if (request != 0) setFocus(Qt::OtherFocusReason);
}

void NativeQueryTextField::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && onSubmit) {
        onSubmit(event->modifiers().testFlag(Qt::ShiftModifier));
        event->accept();
        return;
    }
    if (key == Qt::Key_Escape && onCancel) {
        onCancel();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace tovrin

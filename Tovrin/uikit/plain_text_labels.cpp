#include "Tovrin/uikit/plain_text_labels.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>

namespace tovrin {

namespace {

class PlainTextLabels final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Polished once, before the label first shows; a format set later is the caller's.
        if (event->type() == QEvent::Polish)
            if (auto* label = qobject_cast<QLabel*>(watched)) showAsPlainText(label);
        return false;
    }
};

constexpr char kFilterName[] = "tovrin.plainTextLabels";

}  // namespace

void showAsPlainText(QLabel* label) {
    if (!label || label->textFormat() != Qt::AutoText) return;
    const bool guessedRich = Qt::mightBeRichText(label->text());
    label->setTextFormat(Qt::PlainText);
    // A tooltip sized itself for the markup it guessed; its characters take more room.
    if (guessedRich && label->isWindow()) label->resize(label->sizeHint() + QSize(1, 0));
}

void showLabelsAsPlainText(QCoreApplication& application) {
    if (application.findChild<QObject*>(QString::fromLatin1(kFilterName), Qt::FindDirectChildrenOnly)) return;
    auto* filter = new PlainTextLabels(&application);
    filter->setObjectName(QString::fromLatin1(kFilterName));
    application.installEventFilter(filter);
}

}  // namespace tovrin
